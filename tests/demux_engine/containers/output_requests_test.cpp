// What the engine asks of its host for each stream found in a container: the pin kind (which cutter), the
// DVD substream header length, whether the MPEG-2 PES form is offered, and the registry entry's declared
// rate; then whole PES packets for outputs connected as MPEG-2 PES, subpictures only with their setting on,
// and navigation's copy of every kind of stream that got an output.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "demux_engine/registry/sr_stream.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/engine_facts.h"
#include "support/media.h"
#include "support/ps_builders.h"

namespace {

using namespace vqtest;
using DMX::OutputPinKind;

struct RequestCase {
  const char* file;
  const char* name;
  OutputPinKind kind;
  uint32_t substreamHeader;
  bool offerPES;
  std::optional<uint32_t> declaredRate;  // none: the stream's own, only checked to be given
  bool declaredByStream;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.file << ": " << c.name; }

class OutputRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(OutputRequestTest, TheHostIsAskedForTheOutputOfTheStreamsKind) {
  const RequestCase& c = GetParam();
  MemoryByteSource source(ReadFile(Media(c.file)));
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  const DriverOutput* output = driver.Find(c.name);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->pinKind, c.kind);
  EXPECT_EQ(output->substreamHeaderLength, c.substreamHeader);
  EXPECT_EQ(output->offerPESType, c.offerPES);
  ASSERT_NE(output->entry, nullptr);
  if (c.declaredRate) {
    EXPECT_EQ(output->entry->DeclaredBitrate, *c.declaredRate);
  } else {
    EXPECT_GT(output->entry->DeclaredBitrate, 0u);
  }
  EXPECT_EQ(output->entry->DeclaredByStream, c.declaredByStream);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OutputRequestTest,
    ::testing::Values(
        // Program streams offer the PES form of every output but H.264's; the substreams name their header.
        RequestCase{"ps_vob.mpg", "Video (ID 224 @ Prog# 0)", OutputPinKind::kVideoMPEG, 0, true,
                    std::nullopt, true},
        RequestCase{"ps_vob.mpg", "AC3 (ID 189/128 @ Prog# 0)", OutputPinKind::kAudioAC3, 4, true,
                    std::nullopt, true},
        RequestCase{"ps_dvd.mpg", "Audio (ID 192 @ Prog# 0)", OutputPinKind::kAudioMPEG, 0, true,
                    std::nullopt, true},
        RequestCase{"ps_lpcm.mpg", "LPCM (ID 189/160 @ Prog# 0)", OutputPinKind::kSimple, 7, true, 1'536'000,
                    true},
        // MPEG-1 system streams offer no PES form.
        RequestCase{"ss_mpeg.mpg", "Video (ID 224 @ Prog# 0)", OutputPinKind::kVideoMPEG, 0, false,
                    std::nullopt, true},
        RequestCase{"ss_mpeg.mpg", "Audio (ID 192 @ Prog# 0)", OutputPinKind::kAudioMPEG, 0, false,
                    std::nullopt, true},
        // x264's parameter sets without HRD declare no rate.
        RequestCase{"ss_h264.mpg", "H264 (ID 226 @ Prog# 0)", OutputPinKind::kVideoH264, 0, false, 0, false},
        // A transport PID's PES layer is a program stream's; AAC's rate is a guess, LATM is not realigned.
        RequestCase{"ts_h264_aac_ac3.ts", "H264 (PID 256 @ Prog# 1)", OutputPinKind::kVideoH264, 0, false, 0,
                    false},
        RequestCase{"ts_h264_aac_ac3.ts", "AAC (PID 257 @ Prog# 1)", OutputPinKind::kAudioAAC, 0, true,
                    64'000, false},
        RequestCase{"ts_h264_aac_ac3.ts", "AC3 (PID 258 @ Prog# 1)", OutputPinKind::kAudioAC3, 0, true,
                    std::nullopt, true},
        RequestCase{"ts_latm_120.ts", "AAC (PID 256 @ Prog# 1)", OutputPinKind::kSimple, 0, true, 64'000,
                    false}));

// The packets of one output connected as MPEG-2 PES: each starts at its start code and runs for its
// PES_packet_length, and their payloads, less the substream header, make the elementary stream.
Bytes PayloadsOfPackets(const Bytes& joined, uint8_t streamId, uint32_t substreamHeader, size_t* packets) {
  Bytes payload;
  size_t at = 0;
  *packets = 0;
  while (at + 9 <= joined.size()) {
    if (joined[at] != 0 || joined[at + 1] != 0 || joined[at + 2] != 1 || joined[at + 3] != streamId)
      return {};
    const size_t end = at + 6 + (size_t{joined[at + 4]} << 8 | joined[at + 5]);
    const size_t data = at + 9 + joined[at + 8] + substreamHeader;
    if (end > joined.size() || data > end) return {};
    payload.insert(payload.end(), joined.begin() + static_cast<ptrdiff_t>(data),
                   joined.begin() + static_cast<ptrdiff_t>(end));
    at = end;
    ++*packets;
  }
  return at == joined.size() ? payload : Bytes{};
}

TEST(PESOutputTest, OutputsConnectedAsPESGetWholePackets) {
  struct Case {
    const char* file;
    const char* name;
    uint8_t streamId;
    uint32_t substreamHeader;
    const char* es;
    const char* packets;
    int streamIndex;
  };
  // The audio clocks follow the frames of whole packets too: two minutes of each keep their PTS.
  for (const Case& c :
       {Case{"ps_vob.mpg", "Video (ID 224 @ Prog# 0)", 0xE0, 0, "ps_vob.0.es", "ps_vob.packets.csv", 0},
        Case{"ps_vob.mpg", "AC3 (ID 189/128 @ Prog# 0)", 0xBD, 4, "ps_vob.1.es", "ps_vob.packets.csv", 1},
        Case{"ts_mpeg2_mp2.ts", "Audio (PID 257 @ Prog# 1)", 0xC0, 0, "ts_mpeg2_mp2.1.es",
             "ts_mpeg2_mp2.packets.csv", 1},
        Case{"ts_audio_120.ts", "Audio (PID 256 @ Prog# 1)", 0xC0, 0, "ts_audio_120.0.es",
             "ts_audio_120.packets.csv", 0},
        Case{"ts_audio_120.ts", "AAC (PID 257 @ Prog# 1)", 0xC0, 0, "ts_audio_120.1.es",
             "ts_audio_120.packets.csv", 1},
        Case{"ps_ac3_120.mpg", "AC3 (ID 189/128 @ Prog# 0)", 0xBD, 4, "ps_ac3_120.0.es",
             "ps_ac3_120.packets.csv", 0}}) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(ReadFile(Media(c.file)));
    EngineDriver driver;
    PlayOptions options;
    options.pesOutputs = true;
    ASSERT_EQ(driver.Connect(source, options), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source, options));
    const DriverOutput* output = driver.Find(c.name);
    ASSERT_NE(output, nullptr);
    size_t packets = 0;
    EXPECT_TRUE(PayloadsOfPackets(output->sink.Joined(), c.streamId, c.substreamHeader, &packets) ==
                ReadFile(Media(c.es)));
    EXPECT_GT(packets, 10u);
    ExpectTimesFollowPts(*output, ProbeTimes(c.packets, c.streamIndex));
    // Every packet starts a sample of its own.
    for (const RecordedRange& r : output->sink.Ranges()) {
      if (r.time != SPL::TIME_NONE) {
        EXPECT_EQ(output->sink.Joined()[r.offset + 3], c.streamId);
      }
    }
  }
}

// ps_vob.mpg with a DVD subpicture substream (0x20) of private_stream_1 in packs of its own between the
// first ones.
Bytes WithSubpictures(Bytes* subpicturePayload) {
  const Bytes file = ReadFile(Media("ps_vob.mpg"));
  constexpr size_t kPack = 2048;
  Bytes out;
  for (size_t pack = 0; pack * kPack < file.size(); ++pack) {
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(pack * kPack),
               file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), (pack + 1) * kPack)));
    if (pack < 8) {
      AppendPack(out, 1000 + pack * 3600);
      Bytes payload = {0x20};
      const Bytes unit = Filler(100, static_cast<uint8_t>(pack));
      payload.insert(payload.end(), unit.begin(), unit.end());
      subpicturePayload->insert(subpicturePayload->end(), unit.begin(), unit.end());
      AppendPes(out, PesSpec{0xBD, 90'000 + pack * 3600}, payload);
    }
  }
  return out;
}

// A DVD-style program stream whose private_stream_1 headers carry 30 bytes of stuffing (ISO/IEC 13818-1,
// 2.4.3.6, stuffing_byte), so that the window's end, which leaves at least 35 bytes of a packet, can cut
// its PES header or its substream header anywhere. The first packet of each substream keeps its header:
// before its first sync point the audio cutter looks for a whole frame header in each payload, so a frame
// header that a window cuts there is another matter.
Bytes WithHeaderStuffing(const Bytes& ps) {
  constexpr uint8_t kStuffing = 30;
  std::set<uint8_t> seen;
  Bytes out;
  for (size_t at = 0; at < ps.size();) {
    const bool start = at + 9 <= ps.size() && ps[at] == 0 && ps[at + 1] == 0 && ps[at + 2] == 1;
    if (!start || ps[at + 3] == 0xBA || ps[at + 3] == 0xB9) {
      const size_t n = !start ? 1 : ps[at + 3] == 0xB9 ? 4 : 14 + (ps[at + 13] & 7);
      out.insert(out.end(), ps.begin() + long(at), ps.begin() + long(std::min(ps.size(), at + n)));
      at += n;
      continue;
    }
    const size_t length = 6 + (size_t(ps[at + 4]) << 8 | ps[at + 5]);
    Bytes pes(ps.begin() + long(at), ps.begin() + long(std::min(ps.size(), at + length)));
    if (pes[3] == 0xBD && pes.size() > 9u + pes[8] && !seen.insert(pes[9 + pes[8]]).second) {
      pes.insert(pes.begin() + 9 + pes[8], kStuffing, 0xFF);
      pes[8] = uint8_t(pes[8] + kStuffing);
      const size_t declared = pes.size() - 6;
      pes[4] = uint8_t(declared >> 8);
      pes[5] = uint8_t(declared);
    }
    Append(out, pes);
    at += length;
  }
  return out;
}

// The LPCM and AC-3 substreams join to FFmpeg's streams wherever a window ends inside a packet's PES header
// or substream header: what the window holds of neither is passed over in the bytes that follow.
TEST(SubstreamTest, HeadersThatTheWindowCutsAreLeftOutWhereverItCutsThem) {
  PlayedInput in;
  in.bytes = WithHeaderStuffing(ReadFile(Media("eng_ps_cut_dvd.mpg")));
  in.packets = ReadProbePackets(Media("eng_ps_cut_dvd.packets.csv"));
  const OutputFacts lpcm{
      "LPCM (ID 189/160 @ Prog# 0)", "LPCM", OutputPinKind::kSimple, 7, true, "eng_ps_cut_dvd.0.es", 0, 3};
  const OutputFacts ac3{"AC3 (ID 189/128 @ Prog# 0)", "AC3", OutputPinKind::kAudioAC3, 4, true,
                        "eng_ps_cut_dvd.1.es",        1};
  // Windows of about 200 bytes end at every offset of some packet's first 60 bytes.
  for (uint32_t readSize = 189; readSize < 189 + 24; ++readSize) {
    SCOPED_TRACE(readSize);
    MemoryByteSource source(in.bytes);
    EngineDriver driver;
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source, {.readSize = readSize}));
    for (const OutputFacts& expected : {lpcm, ac3}) {
      const DriverOutput* output = driver.Find(expected.name);
      ASSERT_NE(output, nullptr) << expected.name;
      EXPECT_EQ(output->substreamHeaderLength, expected.substreamHeaderLength);
      const Bytes truth = TruthOf(expected, in);
      EXPECT_TRUE(output->sink.Joined() == truth)
          << expected.name << ": " << FirstDifference(output->sink.Joined(), truth);
    }
  }
}

TEST(SubpictureTest, ASubpictureSubstreamGetsAnOutputOnlyWithItsSettingOn) {
  Bytes subpictures;
  const Bytes file = WithSubpictures(&subpictures);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    MemoryByteSource source(file);
    EngineDriver driver;
    driver.Host().config.SubpictureSupport = on;
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source));
    ASSERT_EQ(driver.Outputs().size(), on ? 3u : 2u);
    // The other streams carry on whole either way.
    EXPECT_TRUE(driver.Find("AC3 (ID 189/128 @ Prog# 0)")->sink.Joined() == ReadFile(Media("ps_vob.1.es")));
    EXPECT_TRUE(driver.Find("Video (ID 224 @ Prog# 0)")->sink.Joined() == ReadFile(Media("ps_vob.0.es")));
    if (!on) continue;
    const DriverOutput* output = driver.Find("Subpicture (ID 189/32 @ Prog# 0)");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->codec, "Subpicture");
    EXPECT_EQ(output->substreamHeaderLength, 1u);
    EXPECT_TRUE(output->offerPESType);
    EXPECT_EQ(output->pinKind, OutputPinKind::kSimple);
    EXPECT_TRUE(output->sink.Joined() == subpictures);
  }
}

// ps_vob.mpg, then padding packs beyond a small pre-scan, then an MPEG audio stream that begins only there.
Bytes WithLateAudio() {
  Bytes out = ReadFile(Media("ps_vob.mpg"));
  const Bytes padding(2000, 0xFF);
  for (int i = 0; i < 200; ++i) {
    AppendPack(out, 900'000 + i * 100);
    AppendPes(out, PesSpec{0xBE, std::nullopt}, padding);
  }
  const Bytes audio = ReadFile(Media("pva_audio.mp2"));
  for (size_t at = 0; at < audio.size(); at += 1152) {
    AppendPack(out, 1'000'000 + at);
    const Bytes piece(audio.begin() + static_cast<ptrdiff_t>(at),
                      audio.begin() + static_cast<ptrdiff_t>(std::min(audio.size(), at + 1152)));
    AppendPes(out, PesSpec{0xC1, 1'000'000 + at * 4}, piece);
  }
  return out;
}

// The outputs exist from the connection on: a stream first seen after the pre-scan gets none, and the
// others play on.
TEST(LateStreamTest, AStreamFirstSeenAfterThePreScanGetsNoOutput) {
  const Bytes file = WithLateAudio();
  ASSERT_GT(file.size(), 400'000u);
  MemoryByteSource source(file);
  EngineDriver driver;
  PlayOptions options;
  options.scanLimit = 0;  // the first read and one block: 320 KB
  ASSERT_EQ(driver.Connect(source, options), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(source, options));
  ASSERT_EQ(driver.Outputs().size(), 2u);
  EXPECT_TRUE(driver.Find("Video (ID 224 @ Prog# 0)")->sink.Joined() == ReadFile(Media("ps_vob.0.es")));
  EXPECT_TRUE(driver.Find("AC3 (ID 189/128 @ Prog# 0)")->sink.Joined() == ReadFile(Media("ps_vob.1.es")));

  // Scanned far enough, the same stream has its output.
  MemoryByteSource again(file);
  EngineDriver whole;
  ASSERT_EQ(whole.Connect(again), SPL::rc::kOk);
  EXPECT_NE(whole.Find("Audio (ID 193 @ Prog# 0)"), nullptr);
}

class NoListener final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper*) override {}
};

// Navigation analyses each output it connects: H.264 of an MPEG-1 system stream must be there too.
TEST(NavigationCopyTest, ASystemStreamCopiesEveryStreamThatGotAnOutput) {
  MemoryByteSource source(ReadFile(Media("ss_h264.mpg")));
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  NoListener listener;
  std::unique_ptr<SPL::ParserProcessorBase> nav =
      driver.Dispatcher().GetParser()->CreateNavProcessor(&listener);
  ASSERT_NE(nav, nullptr);
  using NavSystem =
      SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
  const auto& streams = static_cast<NavSystem*>(nav.get())->GetStream().GetStreams();
  std::vector<uint8_t> ids;
  for (const auto& [key, stream] : streams) ids.push_back(key.stream_id);
  EXPECT_EQ(ids, (std::vector<uint8_t>{0xC0, 0xE2}));
}

}  // namespace
