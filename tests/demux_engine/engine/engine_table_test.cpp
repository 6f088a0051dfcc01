// The whole engine, played by the native driver as the filter plays it, over a table of inputs that covers
// every container and every codec that gets an output: each output has its name and kind in both modes;
// foreign and unrecognised input is refused; each output's joined bytes equal the elementary stream that
// FFmpeg demultiplexes from the same file, to its last byte, in 64 KB reads, odd reads and from a growing
// source; every time follows the PTS of its packet to within a tick of the 90 kHz clock (also across a 33-bit
// wrap and a splice); an output connected as MPEG-2 PES gets whole PES packets; a read that fails ends the
// play cleanly; and the streaming path allocates nothing per payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "support/allocation_counter.h"
#include "support/engine_driver.h"
#include "support/engine_facts.h"
#include "support/engine_inputs.h"
#include "support/id3_inputs.h"
#include "support/media.h"
#include "support/ts_harness.h"

namespace {

using namespace vqtest;
using DMX::OutputPinKind;
using SPL::RefTime;
using SPL::TIME_NONE;

// --- The table
// --------------------------------------------------------------------------------------------------

PlayedInput PvaRow() {
  return FromPacked(PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2"))));
}

// ps_vob.mpg with a DVD subpicture substream behind it, timed near its last pictures.
PlayedInput VobWithSubpictures() {
  PlayedInput in = FromMedia("ps_vob.mpg", "ps_vob.packets.csv");
  Bytes units;
  const PlayedInput more = FromPacked(AppendSubpictures(in.bytes, 260'000, 5, &units));
  in.bytes = more.bytes;
  in.packets.insert(in.packets.end(), more.packets.begin(), more.packets.end());
  in.packed = units;
  return in;
}

// VC-1, which FFmpeg cannot encode, in a transport stream: stream_type 0xEA told by its registration
// descriptor (format_identifier "VC-1", SMPTE RP 227).
PlayedInput Vc1InTransportStream() {
  const Bytes vc1 = Vc1ElementaryStream();
  PlayedInput in = FromPacked(PackTransportStream(vc1, 0xEA, {0x05, 0x04, 'V', 'C', '-', '1'}));
  in.packed = vc1;
  return in;
}

// FFmpeg's MPEG audio and AC-3 (private_stream_1) with every PES header cut by the transport packet that
// starts it, after 1 to 16 bytes in turn: inside the header, at its end and in the payload.
PlayedInput CutAudioHeaders() {
  return FromRepacked(
      CutPesHeaders(ReadFile(Media("eng_ts_cut_audio.ts")), [](size_t i) { return 1 + i % 16; }),
      "eng_ts_cut_audio.packets.csv");
}

OutputFacts Out(std::string name, std::string codec, OutputPinKind kind, std::string truth, int index,
                uint32_t substream = 0, bool pesType = false, uint32_t truthHeader = 0) {
  return {std::move(name), std::move(codec), kind, substream, pesType, std::move(truth), index, truthHeader};
}
OutputFacts Raw(std::string name, std::string codec, OutputPinKind kind) {
  return {std::move(name), std::move(codec), kind, 0, false, "", -1};
}

const std::vector<InputRow>& Table() {
  static const std::vector<InputRow> rows = [] {
    using K = OutputPinKind;
    std::vector<InputRow> t;
    auto ts = [](const std::string& file, const std::string& stem) {
      return [file, stem] { return FromMedia(file, stem + ".packets.csv"); };
    };
    // Transport streams.
    t.push_back(
        {"ts188_mpeg2_mp2",
         ts("ts_mpeg2_mp2.ts", "ts_mpeg2_mp2"),
         false,
         DMX::ST_TRANSPORT,
         {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "ts_mpeg2_mp2.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "ts_mpeg2_mp2.1.es", 1, 0, true)}});
    t.push_back(
        {"ts204_mpeg2_mp2",
         [] { return To204Input("ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv"); },
         false,
         DMX::ST_TRANSPORT,
         {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "ts_mpeg2_mp2.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "ts_mpeg2_mp2.1.es", 1, 0, true)}});
    t.push_back({"ts188_h264_aac_ac3",
                 ts("ts_h264_aac_ac3.ts", "ts_h264_aac_ac3"),
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("H264 (PID 256 @ Prog# 1)", "H264", K::kVideoH264, "ts_h264_aac_ac3.0.es", 0),
                  Out("AAC (PID 257 @ Prog# 1)", "AAC", K::kAudioAAC, "ts_h264_aac_ac3.1.es", 1, 0, true),
                  Out("AC3 (PID 258 @ Prog# 1)", "AC3", K::kAudioAC3, "ts_h264_aac_ac3.2.es", 2, 0, true)}});
    t.push_back({"m2ts192_h264_ac3",
                 ts("ts_h264_ac3.m2ts", "ts_h264_ac3"),
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("H264 (PID 4113 @ Prog# 1)", "H264", K::kVideoH264, "ts_h264_ac3.0.es", 0),
                  Out("AC3 (PID 4352 @ Prog# 1)", "AC3", K::kAudioAC3, "ts_h264_ac3.1.es", 1, 0, true)}});
    t.push_back(
        {"ts_two_programs",
         ts("ts_programs.ts", "ts_programs"),
         false,
         DMX::ST_TRANSPORT,
         {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "ts_programs.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "ts_programs.1.es", 1, 0, true),
          Out("H264 (PID 258 @ Prog# 2)", "H264", K::kVideoH264, "ts_programs.2.es", 2),
          Out("Audio (PID 259 @ Prog# 2)", "MPEG audio", K::kAudioMPEG, "ts_programs.3.es", 3, 0, true)}});
    t.push_back(
        {"ts_mpeg4_mp2",
         ts("eng_ts_mpeg4.ts", "eng_ts_mpeg4"),
         false,
         DMX::ST_TRANSPORT,
         {Out("MPEG4 (PID 256 @ Prog# 1)", "MPEG4", K::kVideoMPEG4, "eng_ts_mpeg4.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "eng_ts_mpeg4.1.es", 1, 0, true)}});
    t.push_back({"ts_latm",
                 [] { return FromMedia("latm_48k_2ch.ts", "latm_48k_2ch.pes.csv"); },
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("AAC (PID 256 @ Prog# 1)", "AAC", K::kSimple, "latm_48k_2ch.0.es", 0, 0, true)}});
    t.push_back({"ts_smpte302m",
                 [] { return FromMedia("s302m_2ch_16.ts", "s302m_2ch_16.pes.csv"); },
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("AES3 (PID 256 @ Prog# 1)", "AES3", K::kSimple, "s302m_2ch_16.0.es", 0)}});
    t.push_back(
        {"ts_33bit_wrap",
         ts("eng_ts_wrap.ts", "eng_ts_wrap"),
         false,
         DMX::ST_TRANSPORT,
         {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "eng_ts_wrap.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "eng_ts_wrap.1.es", 1, 0, true)}});
    t.push_back({"ts_vc1",
                 Vc1InTransportStream,
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("VC1 (PID 257 @ Prog# 1)", "VC1", K::kVideoVC1, "", 0, 0, true)}});
    // Program streams, DVD style with substreams, and an MPEG-1 system stream.
    t.push_back({"ps_vob_mpeg2_ac3",
                 [] { return FromMedia("ps_vob.mpg", "ps_vob.packets.csv"); },
                 false,
                 DMX::ST_PROGRAM,
                 {Out("Video (ID 224 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "ps_vob.0.es", 0, 0, true),
                  Out("AC3 (ID 189/128 @ Prog# 0)", "AC3", K::kAudioAC3, "ps_vob.1.es", 1, 4, true)}});
    t.push_back({"ps_vob_subpictures",
                 VobWithSubpictures,
                 false,
                 DMX::ST_PROGRAM,
                 {Out("Video (ID 224 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "ps_vob.0.es", 0, 0, true),
                  Out("AC3 (ID 189/128 @ Prog# 0)", "AC3", K::kAudioAC3, "ps_vob.1.es", 1, 4, true),
                  Out("Subpicture (ID 189/32 @ Prog# 0)", "Subpicture", K::kSimple, "", 2, 1, true)},
                 true});
    t.push_back({"ps_dvd_ac3_mp2",
                 [] { return FromMedia("ps_dvd.mpg", "ps_dvd.packets.csv"); },
                 false,
                 DMX::ST_PROGRAM,
                 {Out("Video (ID 224 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "ps_dvd.1.es", 1, 0, true),
                  Out("AC3 (ID 189/128 @ Prog# 0)", "AC3", K::kAudioAC3, "ps_dvd.2.es", 2, 4, true),
                  Out("Audio (ID 192 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "ps_dvd.3.es", 3, 0, true)}});
    t.push_back({"ps_mpeg4_lpcm_ac3",
                 [] { return FromMedia("eng_ps_mix.mpg", "eng_ps_mix.packets.csv"); },
                 false,
                 DMX::ST_PROGRAM,
                 {Out("MPEG4 (ID 224 @ Prog# 0)", "MPEG4", K::kVideoMPEG4, "eng_ps_mix.0.es", 0, 0, true),
                  Out("LPCM (ID 189/160 @ Prog# 0)", "LPCM", K::kSimple, "eng_ps_mix.1.es", 1, 7, true, 3),
                  Out("AC3 (ID 189/128 @ Prog# 0)", "AC3", K::kAudioAC3, "eng_ps_mix.2.es", 2, 4, true)}});
    t.push_back(
        {"ps_h264_mp2",
         [] { return FromMedia("eng_ps_h264.mpg", "eng_ps_h264.packets.csv"); },
         false,
         DMX::ST_PROGRAM,
         {Out("H264 (ID 226 @ Prog# 0)", "H264", K::kVideoH264, "eng_ps_h264.0.es", 0),
          Out("Audio (ID 192 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "eng_ps_h264.1.es", 1, 0, true)}});
    t.push_back({"ss_mpeg1_mp2",
                 [] { return FromMedia("ss_mpeg.mpg", "ss_mpeg.packets.csv"); },
                 false,
                 DMX::ST_SYSTEM,
                 {Out("Video (ID 224 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "ss_mpeg.0.es", 0),
                  Out("Audio (ID 192 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "ss_mpeg.1.es", 1)}});
    t.push_back({"ss_vcd",
                 [] { return FromMedia("ss_vcd.mpg", "ss_vcd.packets.csv"); },
                 false,
                 DMX::ST_SYSTEM,
                 {Out("Video (ID 224 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "ss_vcd.0.es", 0),
                  Out("Audio (ID 192 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "ss_vcd.1.es", 1)}});
    t.push_back({"ss_h264_mp2",
                 [] { return FromMedia("eng_ss_h264.mpg", "eng_ss_h264.packets.csv"); },
                 false,
                 DMX::ST_SYSTEM,
                 {Out("H264 (ID 226 @ Prog# 0)", "H264", K::kVideoH264, "eng_ss_h264.0.es", 0),
                  Out("Audio (ID 192 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "eng_ss_h264.1.es", 1)}});
    t.push_back({"pva",
                 PvaRow,
                 false,
                 DMX::ST_PVA,
                 {Out("Video (ID 1 @ Prog# 0)", "MPEG video", K::kVideoMPEG, "pva_video.m2v", 0),
                  Out("Audio (ID 2 @ Prog# 0)", "MPEG audio", K::kAudioMPEG, "pva_audio.mp2", 1)}});
    // Raw video, in the demultiplexer.
    auto raw = [](const std::string& file) {
      return [file] { return RawBehindGarbage(ReadFile(Media(file))); };
    };
    t.push_back({"es_mpeg1",
                 raw("es_mpeg1.m1v"),
                 false,
                 DMX::ST_MPEG1_VIDEO,
                 {Raw("VES", "MPEG video", K::kVideoMPEG)}});
    t.push_back({"es_mpeg2",
                 raw("es_mpeg2.m2v"),
                 false,
                 DMX::ST_MPEG2_VIDEO,
                 {Raw("VES", "MPEG video", K::kVideoMPEG)}});
    t.push_back({"es_h264",
                 raw("h264_baseline.264"),
                 false,
                 DMX::ST_H264_VIDEO,
                 {Raw("AVC", "H264", K::kVideoH264)}});
    t.push_back({"es_mpeg4",
                 raw("video2_qcif.m4v"),
                 false,
                 DMX::ST_MPEG4_VIDEO,
                 {Raw("MPEG4", "MPEG4", K::kVideoMPEG4)}});
    t.push_back({"es_vc1",
                 [] { return RawBehindGarbage(Vc1ElementaryStream()); },
                 false,
                 DMX::ST_VC1_VIDEO,
                 {Raw("VC1", "VC1", K::kVideoVC1)}});
    t.push_back(
        {"es_h263", raw("video2_qcif.h263"), false, DMX::ST_H263_VIDEO, {Raw("H263", "H263", K::kSimple)}});
    // Raw audio, in the stream parser.
    t.push_back(
        {"es_mp2", raw("es_mp2.mp2"), true, DMX::ST_MPEG2_AUDIO, {Raw("AES", "MPEG audio", K::kAudioMPEG)}});
    t.push_back(
        {"es_mp3", raw("es_mp3.mp3"), true, DMX::ST_MPEG2_AUDIO, {Raw("AES", "MPEG audio", K::kAudioMPEG)}});
    t.push_back({"es_ac3", raw("es_ac3_48k.ac3"), true, DMX::ST_AC3, {Raw("AC3", "AC3", K::kAudioAC3)}});
    t.push_back(
        {"es_aac_adts", raw("adts_48k_2ch.aac"), true, DMX::ST_AAC, {Raw("AAC", "AAC", K::kAudioAAC)}});
    // Raw audio behind ID3v2 tags, in the stream parser: the output is FFmpeg's elementary stream.
    for (const std::string& label : TaggedAudioLabels()) {
      const bool mp3 = label.rfind("mp3", 0) == 0;
      t.push_back({"id3_" + label,
                   [label] {
                     TaggedAudio a = MakeTaggedAudio(label);
                     PlayedInput in;
                     in.bytes = std::move(a.bytes);
                     in.skip = a.tagSize;
                     in.packed = std::move(a.elementary);
                     return in;
                   },
                   true,
                   mp3 ? DMX::ST_MPEG2_AUDIO : DMX::ST_AAC,
                   {mp3 ? Raw("AES", "MPEG audio", K::kAudioMPEG) : Raw("AAC", "AAC", K::kAudioAAC)}});
    }
    // MPEG-2 video at 15 frames a second: frame_rate_code 3 scaled by the sequence extension's 3/5.
    t.push_back({"ts_mpeg2_15fps",
                 ts("navseek_ts_15fps.ts", "navseek_ts_15fps"),
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "navseek_ts_15fps.0.es", 0, 0,
                      true)}});
    t.push_back({"ts_mpeg2_15fps_gop_packets",
                 [] {
                   const Bytes video = ReadFile(Media("navseek_es_15fps_g45.m2v"));
                   // A group of 45 pictures at 15 a second lasts 3 s: 270,000 ticks of 90 kHz.
                   PlayedInput in = FromPacked(PackGopsInTransportStream(video, 3 * 90'000));
                   in.packed = video;
                   return in;
                 },
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("Video (PID 257 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "", 0, 0, true)}});
    t.push_back({"es_mpeg2_15fps",
                 raw("navseek_es_15fps.m2v"),
                 false,
                 DMX::ST_MPEG2_VIDEO,
                 {Raw("VES", "MPEG video", K::kVideoMPEG)}});
    // The 33-bit wrap with pictures out of display order: MPEG-2 with B-pictures, H.264 with a B-pyramid.
    t.push_back(
        {"ts_33bit_wrap_b_pictures",
         ts("eng_wrap_m2v.ts", "eng_wrap_m2v"),
         false,
         DMX::ST_TRANSPORT,
         {Out("Video (PID 256 @ Prog# 1)", "MPEG video", K::kVideoMPEG, "eng_wrap_m2v.0.es", 0, 0, true),
          Out("Audio (PID 257 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "eng_wrap_m2v.1.es", 1, 0, true)}});
    t.push_back({"ts_33bit_wrap_b_pyramid",
                 ts("eng_wrap_h264.ts", "eng_wrap_h264"),
                 false,
                 DMX::ST_TRANSPORT,
                 {Out("H264 (PID 256 @ Prog# 1)", "H264", K::kVideoH264, "eng_wrap_h264.0.es", 0),
                  Out("AAC (PID 257 @ Prog# 1)", "AAC", K::kAudioAAC, "eng_wrap_h264.1.es", 1, 0, true)}});
    t.push_back(
        {"ts_cut_pes_headers",
         CutAudioHeaders,
         false,
         DMX::ST_TRANSPORT,
         {Out("Audio (PID 256 @ Prog# 1)", "MPEG audio", K::kAudioMPEG, "eng_ts_cut_audio.0.es", 0, 0, true),
          Out("AC3 (PID 257 @ Prog# 1)", "AC3", K::kAudioAC3, "eng_ts_cut_audio.1.es", 1, 0, true)}});
    return t;
  }();
  return rows;
}

// --- Checks
// -------------------------------------------------------------------------------------------------------

class EngineTable : public ::testing::TestWithParam<InputRow> {
 protected:
  void SetUp() override { in = GetParam().make(); }
  PlayedInput in;
};

TEST_P(EngineTable, OutputsHaveTheirNamesAndKindsAndJoinToTheElementaryStreams) {
  const InputRow& row = GetParam();
  const auto owned = DriverFor(row, row.streamParser);
  EngineDriver& driver = *owned;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Host().reportedType, row.type);
  EXPECT_EQ(driver.Dispatcher().GetParser()->GetStreamType(), row.type);
  ExpectOutputsAsTable(driver, row);
  ASSERT_TRUE(driver.Play(source));
  ExpectElementaryStreams(driver, row, in);
  ExpectTimesFollowThePts(driver, row, in);
}

TEST_P(EngineTable, TheOtherModeRefusesTheInput) {
  const InputRow& row = GetParam();
  const auto owned = DriverFor(row, !row.streamParser);
  EngineDriver& driver = *owned;
  MemoryByteSource source(in.bytes);
  EXPECT_EQ(driver.Connect(source), SPL::rc::kUnsupportedStream);
}

TEST_P(EngineTable, OddReadsAndAGrowingSourceGiveTheSameOutput) {
  const InputRow& row = GetParam();
  for (const uint32_t readSize : {4099u, 188u * 7 + 1, 65537u}) {
    const auto owned = DriverFor(row, row.streamParser);
    EngineDriver& driver = *owned;
    MemoryByteSource source(in.bytes);
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source, {.readSize = readSize}));
    SCOPED_TRACE(readSize);
    ExpectElementaryStreams(driver, row, in);
  }
  {
    // A source whose reads stop short in the middle of the input, once the input is connected.
    const auto owned = DriverFor(row, row.streamParser);
    EngineDriver& driver = *owned;
    MemoryByteSource source(in.bytes);
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    MemoryByteSource shortReads(in.bytes, {.maxRead = 777});
    ASSERT_TRUE(driver.Play(shortReads));
    SCOPED_TRACE("short reads");
    ExpectElementaryStreams(driver, row, in);
  }
  const auto owned = DriverFor(row, row.streamParser);
  EngineDriver& driver = *owned;
  // At first two thirds of the input are there, and at least a third of what follows a leading tag.
  const int64_t first = std::max(int64_t(in.bytes.size() * 2 / 3), int64_t(in.skip + in.bytes.size() / 3));
  MemoryByteSource growing(in.bytes, {.available = first, .growPerRead = 5000});
  ASSERT_EQ(driver.Connect(growing), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(growing));
  ExpectElementaryStreams(driver, row, in);
}

// The inputs with outputs that offer the MPEG-2 PES type.
class EnginePesTable : public EngineTable {};

TEST_P(EnginePesTable, PesOutputsGetWholePackets) {
  const InputRow& row = GetParam();
  const auto owned = DriverFor(row, row.streamParser);
  EngineDriver& driver = *owned;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source, {.pesOutputs = true}), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(source));
  ExpectWholePesPackets(driver, row, in);
}

TEST_P(EngineTable, AFailingReadEndsThePlayWithAPrefixOfEachStream) {
  const InputRow& row = GetParam();
  const auto owned = DriverFor(row, row.streamParser);
  EngineDriver& driver = *owned;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  MemoryByteSource failing(in.bytes, {.failAt = int64_t(in.bytes.size() / 2)});
  EXPECT_FALSE(driver.Play(failing));
  for (const OutputFacts& expected : row.outputs) {
    const DriverOutput* out = driver.Find(expected.name);
    ASSERT_NE(out, nullptr);
    const Bytes truth = TruthOf(expected, in);
    const Bytes& got = out->sink.Joined();
    ASSERT_LT(got.size(), truth.size()) << expected.name;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), truth.begin())) << expected.name;
    EXPECT_EQ(out->sink.endOfStreams, 1);
  }
}

// Counted over a second pass from the start, once every stream (and every key that gets no output) has been
// met: what is made once per stream is not counted, anything made per payload is.
TEST_P(EngineTable, StreamingAllocatesNothingPerPayload) {
  const InputRow& row = GetParam();
  const auto owned = DriverFor(row, row.streamParser);
  EngineDriver& driver = *owned;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  driver.Play(source, {.readSize = 1024});
  int windows = 0;
  driver.SetAfterParse(
      [](void* context) {
        if (++*static_cast<int*>(context) == 1) StartCountingAllocations();
      },
      &windows);
  driver.Seek(source, {}, {.readSize = 1024});
  StopCountingAllocations();
  ASSERT_GT(windows, 3);
  EXPECT_EQ(AllocationsCounted(), 0);
  ExpectElementaryStreams(driver, row, in);
}

// --- Beyond the table
// ----------------------------------------------------------------------------------------------------

// Two programmes joined where the second one's clock runs 1000 s later: every output joins both halves,
// and its time goes on across the join, following the PTS on each side.
TEST(EngineSplice, TimesRunOnAcrossAJumpOfTheClock) {
  PlayedInput first = FromMedia("ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv");
  const PlayedInput second = FromMedia("eng_ts_later.ts", "eng_ts_later.packets.csv");
  const int64_t join = int64_t(first.bytes.size());
  PlayedInput in = first;
  Append(in.bytes, second.bytes);
  for (ProbePacket p : second.packets) {
    if (p.pos) p.pos = *p.pos + join;
    in.packets.push_back(p);
  }
  EngineDriver driver;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(source));
  for (const auto& [pid, index, stem] : {std::tuple{256u, 0, "0"}, std::tuple{257u, 1, "1"}}) {
    const DriverOutput* out = ByPid(driver, pid);
    ASSERT_NE(out, nullptr);
    Bytes truth = ReadFile(Media(std::string("ts_mpeg2_mp2.") + stem + ".es"));
    Append(truth, ReadFile(Media(std::string("eng_ts_later.") + stem + ".es")));
    EXPECT_TRUE(out->sink.Joined() == truth) << pid << ": " << FirstDifference(out->sink.Joined(), truth);
    // Across the join the output goes on from where it was; then each side keeps one offset between PTS
    // and output time (the first time of each side comes before the program's streams are aligned).
    std::optional<RefTime> offsets[2];
    int timed[2] = {0, 0};
    RefTime lastBefore = TIME_NONE, firstAfter = TIME_NONE;
    for (const RecordedRange& r : out->sink.Ranges()) {
      if (r.time == TIME_NONE) continue;
      const int side = r.position >= join ? 1 : 0;
      if (side == 0) lastBefore = r.time;
      if (side == 1 && firstAfter == TIME_NONE) firstAfter = r.time;
      if (timed[side]++ == 0) continue;
      const ProbePacket* p = PacketAt(in, index, r.position);
      ASSERT_NE(p, nullptr);
      const RefTime offset = SPL::PtsToTime(*p->pts) - r.time;
      if (!offsets[side]) offsets[side] = offset;
      EXPECT_LE(std::abs(offset - *offsets[side]), kPtsTick) << pid << " at " << r.position;
    }
    ASSERT_NE(firstAfter, TIME_NONE);
    EXPECT_GT(firstAfter, lastBefore) << pid;
    EXPECT_LT(firstAfter - lastBefore, SPL::kUnitsPerSecond) << pid;
  }
}

// The end of the input is parsed to its last byte: without the final parse the last transport packet of a
// stream, and the tail of a raw MPEG-4 stream, would stay in the pipeline.
TEST(EngineFinalParse, SendsWhatThePipelineHolds) {
  struct Case {
    const char* file;
    bool transport;
  };
  for (const Case& c : {Case{"ts_mpeg2_mp2.ts", true}, Case{"video2_qcif.m4v", false}}) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFile(Media(c.file));
    Bytes joined[2];
    for (const bool final : {false, true}) {
      EngineDriver driver;
      MemoryByteSource source(bytes);
      ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
      ASSERT_TRUE(driver.Play(source, {.finalParse = final}));
      const DriverOutput* out = c.transport ? ByPid(driver, 257) : driver.Outputs().front().get();
      ASSERT_NE(out, nullptr);
      joined[final] = out->sink.Joined();
    }
    const Bytes truth = c.transport ? ReadFile(Media("ts_mpeg2_mp2.1.es")) : bytes;
    EXPECT_LT(joined[0].size(), truth.size());
    EXPECT_TRUE(joined[1] == truth) << FirstDifference(joined[1], truth);
  }
}

// A seek's anchor pair places the first time of the segment, also in the first segment after connection,
// before the stream was ever timed (a raw stream has no pre-scan that would have timed it).
TEST(EngineSeek, TheAnchorPlacesTheFirstSegmentsFirstTime) {
  const Bytes bytes = ReadFile(Media("es_mpeg2.m2v"));
  EngineDriver driver;
  MemoryByteSource source(bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  // The endpoint's clock starts at 0 after each reset: anchored at 0, the first picture is at 5 s.
  ASSERT_TRUE(driver.Seek(source, {.supervisorTimestamp = 0, .supervisorOutputTime = 50'000'000}));
  const RecordingSink& sink = driver.Outputs().front()->sink;
  ASSERT_FALSE(sink.Ranges().empty());
  EXPECT_EQ(sink.Ranges().front().time, 50'000'000);
  EXPECT_TRUE(sink.Joined() == bytes);
}

// A seek restarts every stream at its start position, with the anchored time, and ends each one at the
// segment's stop time.
TEST(EngineSeek, RestartsAtThePositionWithTheAnchoredTimeAndStopsAtTheStopTime) {
  const PlayedInput in = FromMedia("ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv");
  // The first video packet past the middle of the file is where the stream is wanted again.
  const ProbePacket* restart = nullptr;
  for (const ProbePacket& p : in.packets) {
    if (p.streamIndex == 0 && p.pos && *p.pos > int64_t(in.bytes.size() / 2)) {
      restart = &p;
      break;
    }
  }
  ASSERT_NE(restart, nullptr);
  const RefTime anchor = SPL::PtsToTime(*restart->pts);
  EngineDriver driver;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(source));
  ASSERT_TRUE(driver.Seek(source, {.startPosition = *restart->pos,
                                   .supervisorTimestamp = anchor,
                                   .supervisorOutputTime = 30'000'000,
                                   .segmentStopTime = 30'000'000 + 4'000'000}));
  const DriverOutput* video = ByPid(driver, 256);
  ASSERT_NE(video, nullptr);
  const auto& ranges = video->sink.Ranges();
  ASSERT_FALSE(ranges.empty());
  // The first range is the restart packet's payload.
  EXPECT_GE(ranges.front().position, *restart->pos);
  EXPECT_LT(ranges.front().position, *restart->pos + 188);
  EXPECT_EQ(ranges.front().time, 30'000'000);
  for (const RecordedRange& r : ranges) {
    if (r.time == TIME_NONE) continue;
    const ProbePacket* p = PacketAt(in, 0, r.position);
    ASSERT_NE(p, nullptr);
    EXPECT_LE(std::abs(SPL::PtsToTime(*p->pts) - anchor + 30'000'000 - r.time), kPtsTick);
    EXPECT_LE(r.time, 34'000'000);
  }
  EXPECT_EQ(video->sink.endOfStreams, 1);
  // The stop time came before the end of the input.
  EXPECT_LT(video->sink.Joined().size(), ReadFile(Media("ts_mpeg2_mp2.0.es")).size());
}

// After a seek the video cutters stamp the first pictures with navigation's list, one time per picture
// (an H.264 picture's first slice), from the codec headers the engine gave them at creation; the bytes
// are those of the stream all the same.
TEST(EngineSeek, TheFirstPicturesTakeTheTimesOfTheList) {
  struct Case {
    const char* file;
    uint32_t pid;
    const char* truth;
  };
  for (const Case& c : {Case{"ts_h264_aac_ac3.ts", 256, "ts_h264_aac_ac3.0.es"},
                        Case{"ts_mpeg2_mp2.ts", 256, "ts_mpeg2_mp2.0.es"}}) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFile(Media(c.file));
    EngineDriver driver;
    MemoryByteSource source(bytes);
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    SeekFields seek;
    for (int i = 0; i < 6; ++i) seek.pictureTimes.push_back({7'000'000 + i * 400'000, 0});
    ASSERT_TRUE(driver.Seek(source, seek));
    const DriverOutput* video = ByPid(driver, c.pid);
    ASSERT_NE(video, nullptr);
    // A picture that lies in two payload pieces goes out as two samples of its time.
    std::vector<RefTime> times;
    for (const RecordedRange& r : video->sink.Ranges()) {
      if (r.time == TIME_NONE || (!times.empty() && times.back() == r.time)) continue;
      if (times.size() < 6) times.push_back(r.time);
    }
    EXPECT_EQ(times,
              (std::vector<RefTime>{7'000'000, 7'400'000, 7'800'000, 8'200'000, 8'600'000, 9'000'000}));
    EXPECT_TRUE(video->sink.Joined() == ReadFile(Media(c.truth)));
  }
}

// A reverse-play pass (rate -1) restarts at its start position and ends every output at the stop
// position; its times are not scaled.
TEST(EngineSeek, AReversePassEndsAtTheStopPosition) {
  const PlayedInput in = FromMedia("ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv");
  std::vector<int64_t> videoPackets;
  for (const ProbePacket& p : in.packets) {
    if (p.streamIndex == 0 && p.pos) videoPackets.push_back(*p.pos);
  }
  ASSERT_GT(videoPackets.size(), 20u);
  const int64_t start = videoPackets[10], stop = videoPackets[20];
  EngineDriver driver;
  MemoryByteSource source(in.bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  driver.Host().rate = -1.0f;
  ASSERT_TRUE(driver.Seek(source, {.startPosition = start, .stopPosition = stop}));
  for (const auto& out : driver.Outputs()) {
    SCOPED_TRACE(out->name);
    ASSERT_FALSE(out->sink.Ranges().empty());
    for (const RecordedRange& r : out->sink.Ranges()) EXPECT_LT(r.position, stop);
    EXPECT_EQ(out->sink.Segments().front().rate, 1.0);
    EXPECT_EQ(out->sink.endOfStreams, 1);
  }
  const DriverOutput* video = ByPid(driver, 256);
  ASSERT_NE(video, nullptr);
  EXPECT_GE(video->sink.Ranges().front().position, start);
  // The pass holds the video packets from the start to the stop, whole.
  const Bytes es = ReadFile(Media("ts_mpeg2_mp2.0.es"));
  EXPECT_LT(video->sink.Joined().size(), es.size() / 2);
}

// A second connection starts afresh: the outputs of the first are gone with its disconnection.
TEST(EngineConnection, ASecondConnectionStartsAfresh) {
  EngineDriver driver;
  MemoryByteSource first(ReadFile(Media("ts_h264_aac_ac3.ts")));
  ASSERT_EQ(driver.Connect(first), SPL::rc::kOk);
  EXPECT_EQ(driver.Outputs().size(), 3u);
  driver.Disconnect();
  EXPECT_EQ(driver.Dispatcher().GetParser()->GetStreamType(), DMX::ST_UNKNOWN);
  MemoryByteSource second(ReadFile(Media("ps_vob.mpg")));
  ASSERT_EQ(driver.Connect(second), SPL::rc::kOk);
  ASSERT_EQ(driver.Outputs().size(), 2u);
  ASSERT_TRUE(driver.Play(second));
  EXPECT_TRUE(driver.Find("Video (ID 224 @ Prog# 0)")->sink.Joined() == ReadFile(Media("ps_vob.0.es")));
  EXPECT_EQ(driver.Host().GetSRRoot()->GetStreams().size(), 2u);
}

// Navigation's own processor of a transport stream reads packets of the size that detection found, so
// that it meets every packet of an m2ts; it is given the streams that detection found.
TEST(EngineNavigationProcessor, ReadsEveryPacketOfAnM2ts) {
  class PacketCounter final : public SPL::BaseNotify {
   public:
    void OnNotify(SPL::StreamStateHelper* source) override {
      // The PID streams' program streams tell their PES packets to the same listener.
      if (dynamic_cast<SPL_TS::TSTransportStream*>(source) &&
          source->GetStateCode() == int32_t(SPL_TS::E_TransportStreamState::kPacket)) {
        ++packets;
      }
    }
    int packets = 0;
  };
  const Bytes bytes = ReadFile(Media("ts_h264_ac3.m2ts"));
  EngineDriver driver;
  MemoryByteSource source(bytes);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Dispatcher().GetParser()->GetPacketSize(), 192u);
  PacketCounter counter;
  std::unique_ptr<SPL::ParserProcessorBase> nav =
      driver.Dispatcher().GetParser()->CreateNavProcessor(&counter);
  ASSERT_NE(nav, nullptr);
  FeedInChunks(*nav, bytes, {65536});
  EXPECT_EQ(counter.packets, int(bytes.size() / 192));
}

// The recordings of broadcasts play: their video and audio outputs are made, end their streams, and join
// to what FFmpeg demultiplexes (which leaves out a recording's last PES packet when the recording cuts it;
// the engine sends it); every time follows its packet's PTS.
TEST(EngineRecordings, Play) {
  enum class Bytes : uint8_t { kAsFFmpeg, kFFmpegsAndTheCutLastPacket };
  struct Stream {
    uint32_t pid;
    int probeIndex;
    const char* truth;
    Bytes bytes;
  };
  struct Case {
    const char* name;
    std::vector<Stream> streams;
  };
  const std::vector<Case> cases = {
      {"dvb_mpeg2_mp2", {{0x1000, 0, "v", Bytes::kAsFFmpeg}, {0x1001, 1, "a", Bytes::kAsFFmpeg}}},
      {"h264_aac", {{0x64, 0, "a", Bytes::kFFmpegsAndTheCutLastPacket}}},
      {"dvb_h264_many_pids", {{0x40, 1, "a", Bytes::kAsFFmpeg}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Recording(std::string(c.name) + ".ts");
    if (!path) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
    PlayedInput in;
    in.bytes = ReadFile(*path);
    in.packets = ReadProbePackets(Media(std::string("rec_") + c.name + ".packets.csv"));
    EngineDriver driver;
    MemoryByteSource source(in.bytes);
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    EXPECT_EQ(driver.Host().reportedType, DMX::ST_TRANSPORT);
    ASSERT_TRUE(driver.Play(source, {.readSize = 65536 + 188 * 3}));
    for (const Stream& stream : c.streams) {
      const DriverOutput* out = ByPid(driver, stream.pid);
      ASSERT_NE(out, nullptr) << stream.pid;
      EXPECT_EQ(out->sink.endOfStreams, 1);
      const vqtest::Bytes truth = ReadFile(Media(std::string("rec_") + c.name + "." + stream.truth + ".es"));
      const vqtest::Bytes& got = out->sink.Joined();
      if (stream.bytes == Bytes::kAsFFmpeg) {
        EXPECT_TRUE(got == truth) << out->name << ": " << FirstDifference(got, truth);
      } else {
        ASSERT_GT(got.size(), truth.size()) << out->name;
        EXPECT_TRUE(std::equal(truth.begin(), truth.end(), got.begin())) << out->name;
      }
      const InputRow row{c.name,
                         nullptr,
                         false,
                         DMX::ST_TRANSPORT,
                         {Out(out->name, out->codec, out->pinKind, "", stream.probeIndex)}};
      ExpectTimesFollowThePts(driver, row, in);
    }
  }
}

std::string RowName(const ::testing::TestParamInfo<InputRow>& info) { return info.param.label; }

std::vector<InputRow> RowsWithPesOutputs() {
  std::vector<InputRow> rows;
  for (const InputRow& row : Table()) {
    if (std::any_of(row.outputs.begin(), row.outputs.end(), [](const auto& o) { return o.offerPESType; })) {
      rows.push_back(row);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Inputs, EngineTable, ::testing::ValuesIn(Table()), RowName);
INSTANTIATE_TEST_SUITE_P(Inputs, EnginePesTable, ::testing::ValuesIn(RowsWithPesOutputs()), RowName);

}  // namespace
