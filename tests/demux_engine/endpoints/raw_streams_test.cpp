// Raw elementary streams made by FFmpeg (and VC-1 written bit by bit) played through the engine as the filter
// plays them: the one output has its name, kind and registry entry, its joined samples equal the stream from
// its first header to its last byte whatever the read size, and only the first sample is timed. After a
// restart inside the stream the first unit found opens the output with the time of the endpoint's clock,
// whatever kind of picture it is, and raw MPEG-4 is cut before every video object layer without losing a
// byte, also when a layer does not parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/endpoints/mpeg4_endpoint.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "support/bytes.h"
#include "support/engine_driver.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/video2_media.h"
#include "support/video2_vc1.h"

namespace {

using DMX::OutputPinKind;
using SPL::RefTime;
using SPL::TIME_NONE;
using vqtest::Bytes;

// --- Inputs

// SMPTE 421M, 6.1.14.4: FRAMERATENR 5 is 60 frames per second, FRAMERATEDR 1 divides by 1000.
constexpr uint32_t kVc1FrameDuration = 166'666;

Bytes Vc1Stream() {
  namespace vc1 = vqtest::vc1;
  Bytes s = vc1::SequenceHeader{.displayExt = true, .framerateFlag = true, .framerateNr = 5, .framerateDr = 1}
                .Build();
  vqtest::Append(s, vc1::EntryPoint{}.Build());
  for (int i = 0; i < 60; ++i) {
    vqtest::Append(s, vc1::Frame(i % 10 == 0 ? vc1::Ptype::kI : vc1::Ptype::kP, false, 0, 500 + 13 * i));
  }
  return s;
}

Bytes Input(const std::string& name) {
  if (name == "vc1") return Vc1Stream();
  return vqtest::ReadFile(vqtest::Media(name));
}

// The first byte of an MPEG audio stream lies past an ID3v2 tag (its size is syncsafe, ID3v2.4 3.1).
uint64_t PastId3Tag(const Bytes& data) {
  if (data.size() < 10 || std::memcmp(data.data(), "ID3", 3) != 0) return 0;
  const uint64_t size = uint64_t{data[6]} << 21 | uint64_t{data[7]} << 14 | uint64_t{data[8]} << 7 | data[9];
  return 10 + size + ((data[5] & 0x10) ? 10 : 0);
}

// ffprobe's frames of a raw video stream in display order: packet position, type and duration, in the
// 1/1200000 time base it gives raw video.
struct ProbeFrame {
  int64_t position = -1;
  char type = '?';
  int64_t duration = 0;
};
std::vector<ProbeFrame> ReadProbeFrames(const std::string& stream) {
  std::ifstream in(vqtest::Media(stream + ".frames.txt"));
  std::vector<ProbeFrame> frames;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    ProbeFrame f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) {
      const auto eq = field.find('=');
      if (eq == std::string::npos || eq + 1 == field.size() || field.substr(eq + 1) == "N/A") continue;
      const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "pkt_pos") f.position = std::stoll(value);
      if (key == "pict_type") f.type = value[0];
      if (key == "pkt_duration") f.duration = std::stoll(value);
    }
    frames.push_back(f);
  }
  return frames;
}
RefTime ProbeTicksToTime(int64_t ticks) { return ticks * 10'000'000 / 1'200'000; }

// ffprobe's frame duration of a raw video stream: from its frame rate for the streams that have a rate
// report, else from its first frame.
RefTime ProbeFrameDuration(const std::string& stream) {
  if (stream.rfind("video2_", 0) == 0)
    return vqtest::video2::ReadVideoFacts(vqtest::Media(stream + ".probe.csv")).frameDuration;
  return ProbeTicksToTime(ReadProbeFrames(stream).front().duration);
}

// The name of ffprobe's stream report of a medium: "es_mp2.mp2" has "es_mp2.streams.txt".
std::string StreamReport(const std::string& medium) {
  return medium.substr(0, medium.rfind('.')) + ".streams.txt";
}

// --- Playing

struct Played {
  vqtest::EngineDriver driver;
  vqtest::MemoryByteSource source;
  vqtest::DriverOutput* output = nullptr;

  Played(const Bytes& data, bool streamParser) : driver(streamParser), source(data) {}
};

// Detection, then one pass from the start in reads of readSize.
void PlayWhole(Played& p, uint32_t readSize) {
  ASSERT_EQ(p.driver.Connect(p.source), SPL::rc::kOk);
  ASSERT_EQ(p.driver.Outputs().size(), 1u);
  p.output = p.driver.Outputs()[0].get();
  vqtest::PlayOptions options;
  options.readSize = readSize;
  ASSERT_TRUE(p.driver.Play(p.source, options));
}

// A restart at position, as navigation makes one for a raw stream: the engine is reset, the input is read
// from there, and the time supervision's anchor maps the endpoint's time 0 to output time 0, so that the
// output times are the endpoint's own.
void PlayFrom(Played& p, int64_t position) {
  vqtest::SeekFields seek;
  seek.startPosition = position;
  seek.supervisorTimestamp = 0;
  seek.supervisorOutputTime = 0;
  ASSERT_TRUE(p.driver.Seek(p.source, seek));
}

// Every range's bytes are the input's at its position, the ranges follow one another without a gap, and
// only the first one is timed.
void ExpectContiguousAndFirstTimed(const vqtest::RecordingSink& sink, const Bytes& input, uint64_t from,
                                   RefTime firstTime) {
  const auto& ranges = sink.Ranges();
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front().position, static_cast<int64_t>(from));
  EXPECT_EQ(ranges.front().time, firstTime);
  EXPECT_TRUE(ranges.front().discontinuity);
  for (size_t i = 1; i < ranges.size(); ++i) {
    EXPECT_EQ(ranges[i].time, TIME_NONE) << "range " << i;
    EXPECT_FALSE(ranges[i].discontinuity) << "range " << i;
  }
  ASSERT_EQ(sink.Joined().size(), input.size() - from);
  EXPECT_TRUE(
      std::equal(sink.Joined().begin(), sink.Joined().end(), input.begin() + static_cast<int64_t>(from)))
      << "the joined samples differ from the stream";
  EXPECT_EQ(sink.endOfStreams, 1);
}

struct Case {
  const char* input;
  bool streamParser;
  DMX::_eStreamType type;
  const char* name;
  OutputPinKind kind;
  const char* codec;
};

const Case kCases[] = {
    {"es_mpeg1.m1v", false, DMX::ST_MPEG1_VIDEO, "VES", OutputPinKind::kVideoMPEG, "MPEG video"},
    {"es_mpeg2.m2v", false, DMX::ST_MPEG2_VIDEO, "VES", OutputPinKind::kVideoMPEG, "MPEG video"},
    {"es_mpeg2_interlaced.m2v", false, DMX::ST_MPEG2_VIDEO, "VES", OutputPinKind::kVideoMPEG, "MPEG video"},
    {"h264_high.264", false, DMX::ST_H264_VIDEO, "AVC", OutputPinKind::kVideoH264, "H264"},
    {"h264_pyramid.264", false, DMX::ST_H264_VIDEO, "AVC", OutputPinKind::kVideoH264, "H264"},
    {"video2_qcif.m4v", false, DMX::ST_MPEG4_VIDEO, "MPEG4", OutputPinKind::kVideoMPEG4, "MPEG4"},
    {"gops_mpeg4_bf3.m4v", false, DMX::ST_MPEG4_VIDEO, "MPEG4", OutputPinKind::kVideoMPEG4, "MPEG4"},
    {"vc1", false, DMX::ST_VC1_VIDEO, "VC1", OutputPinKind::kVideoVC1, "VC1"},
    {"video2_qcif.h263", false, DMX::ST_H263_VIDEO, "H263", OutputPinKind::kSimple, "H263"},
    {"video2_custom15.h263", false, DMX::ST_H263_VIDEO, "H263", OutputPinKind::kSimple, "H263"},
    {"es_mp2.mp2", true, DMX::ST_MPEG2_AUDIO, "AES", OutputPinKind::kAudioMPEG, "MPEG audio"},
    {"es_mp3.mp3", true, DMX::ST_MPEG2_AUDIO, "AES", OutputPinKind::kAudioMPEG, "MPEG audio"},
    {"es_ac3_48k.ac3", true, DMX::ST_AC3, "AC3", OutputPinKind::kAudioAC3, "AC3"},
    {"adts_48k_2ch.aac", true, DMX::ST_AAC, "AAC", OutputPinKind::kAudioAAC, "AAC"},
};

// The pull pin's 64 KB, and read sizes that cut every unit somewhere, a start code included.
const uint32_t kReadSizes[] = {64 * 1024, 4093, 1000, 189};

TEST(RawStreamEndpoints, OneOutputCarriesTheStreamFromItsFirstHeaderToItsLastByte) {
  for (const Case& c : kCases) {
    const Bytes input = Input(c.input);
    for (const uint32_t readSize : kReadSizes) {
      SCOPED_TRACE(testing::Message() << c.input << ", reads of " << readSize);
      Played p(input, c.streamParser);
      PlayWhole(p, readSize);
      if (!p.output) continue;
      EXPECT_EQ(p.driver.Host().reportedType, c.type);
      EXPECT_EQ(p.output->name, c.name);
      EXPECT_EQ(p.output->pinKind, c.kind);
      EXPECT_EQ(p.output->codec, c.codec);
      EXPECT_EQ(p.output->key, SPL::StreamKey());
      EXPECT_EQ(p.output->substreamHeaderLength, 0u);
      EXPECT_FALSE(p.output->offerPESType);
      ExpectContiguousAndFirstTimed(p.output->sink, input, PastId3Tag(input), 0);
    }
  }
}

// The registry entry: the frame duration ffprobe finds, and a declared rate only where the stream states
// one (the sequence header's, the audio frame header's); for the others a guess that analysis replaces.
TEST(RawStreamEndpoints, RegistryEntryHasTheStreamsFrameDurationAndDeclaredRate) {
  struct Entry {
    const char* input = nullptr;
    bool streamParser = false;
    RefTime frameDuration = 0;             // 0: ffprobe's; -1: the analysis sets it, not the endpoint
    std::optional<uint32_t> declaredRate;  // none: ffprobe's bit_rate
    bool declaredByStream = false;
  };
  const Entry entries[] = {
      {"es_mpeg2.m2v", false, 0, 1'500'000, true},  // -maxrate 1500k, the sequence header's bit_rate
      {"h264_high.264", false, 0, 0, false},        // libx264 writes no HRD
      {"video2_qcif.m4v", false, -1, 1000, false}, {"vc1", false, kVc1FrameDuration, 1000, false},
      {"video2_qcif.h263", false, 0, 1000, false}, {"es_mp2.mp2", true, 0, 192'000, true},
      {"es_ac3_48k.ac3", true, 0, 192'000, true},  {"adts_48k_2ch.aac", true, 0, 0xFFFFFFFF, false},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.input);
    vqtest::EngineDriver driver(e.streamParser);
    vqtest::MemoryByteSource source(Input(e.input));
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    ASSERT_EQ(driver.Outputs().size(), 1u);
    const DMX::SRStream* entry = driver.Outputs()[0]->entry;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKey(), SPL::StreamKey());
    const uint32_t declared = e.declaredRate ? *e.declaredRate
                                             : static_cast<uint32_t>(std::stoul(vqtest::ReadKeyValues(
                                                   vqtest::Media(StreamReport(e.input)))["bit_rate"]));
    EXPECT_EQ(entry->DeclaredBitrate, declared);
    EXPECT_EQ(entry->DeclaredByStream, e.declaredByStream);
    if (e.streamParser || e.frameDuration < 0) continue;
    const RefTime expected = e.frameDuration != 0 ? e.frameDuration : ProbeFrameDuration(e.input);
    EXPECT_EQ(entry->GetFrameDuration(), expected);
  }
}

// A host that makes no output, as when memory runs out or no media type can be built.
class HostWithoutOutputs final : public DMX::EngineHost {
 public:
  bool IsStreamParser() const override { return false; }
  DMX::SRRoot* GetSRRoot() override { return &root_; }
  const DMX::EConfig* GetConfig() const override { return &config_; }
  void SetStreamType(DMX::_eStreamType) override {}
  float GetPlaybackRate() const override { return 1.0f; }
  DMX::OutputStream* AddOutput(const DMX::OutputRequest&, std::unique_ptr<DMX::SRStream>) override {
    ++refused;
    return nullptr;
  }
  int refused = 0;

 private:
  DMX::EConfig config_;
  DMX::SRRoot root_{nullptr};
};

// An endpoint whose output was not made still takes its whole input, span by span.
TEST(RawStreamEndpoints, WithoutAnOutputTheInputIsStillConsumed) {
  for (const char* name : {"es_mpeg2.m2v", "h264_high.264", "video2_qcif.m4v", "vc1", "video2_qcif.h263"}) {
    SCOPED_TRACE(name);
    const Bytes input = Input(name);
    HostWithoutOutputs host;
    DMX::DataDispatcher dispatcher(&host);
    vqtest::MemoryByteSource source(input);
    ASSERT_EQ(dispatcher.Detect(&source, DMX::EConfig::kDefaultInitDataLength), SPL::rc::kOk);
    EXPECT_EQ(host.refused, 1);
    dispatcher.Reset();
    int64_t consumed = 0;
    for (int64_t end = 4096; consumed < static_cast<int64_t>(input.size());) {
      end = std::min<int64_t>(end + 4096, static_cast<int64_t>(input.size()));
      int32_t len = static_cast<int32_t>(end - consumed);
      dispatcher.Parse(consumed, input.data() + consumed, &len);
      ASSERT_GE(len, 0);
      consumed += len;
      if (end == static_cast<int64_t>(input.size())) break;
    }
    // MPEG-4 holds its last bytes back for the final parse.
    EXPECT_GE(consumed, static_cast<int64_t>(input.size()) - DMX::DMPEG4Stream::kHeldBack);
    dispatcher.ParseFinal(consumed, input.data() + consumed, static_cast<int32_t>(input.size() - consumed));
  }
}

// Damage past the probe's reach changes nothing: the stream is claimed from its first unit on, so every
// byte still comes out once, in order, whatever the damaged bytes look like (false start codes included).
TEST(RawStreamEndpoints, DamagedStreamsStillComeOutWhole) {
  std::mt19937 rng(5);
  struct Damaged {
    const char* name;
    bool streamParser;
  };
  for (const auto [name, streamParser] :
       {Damaged{"es_mpeg2.m2v", false}, Damaged{"h264_pyramid.264", false}, Damaged{"video2_qcif.m4v", false},
        Damaged{"vc1", false}, Damaged{"video2_qcif.h263", false}, Damaged{"es_ac3_48k.ac3", true},
        Damaged{"adts_48k_2ch.aac", true}}) {
    const Bytes clean = Input(name);
    for (int round = 0; round < 8; ++round) {
      Bytes input = clean;
      const size_t from = std::min<size_t>(input.size() / 2, 16 * 1024);
      for (int k = 0; k < 60; ++k) {
        const size_t at = from + rng() % (input.size() - from - 4);
        // False start codes as well as plain noise.
        if (k % 3 == 0) {
          input[at] = 0;
          input[at + 1] = 0;
          input[at + 2] = 1;
          input[at + 3] = static_cast<uint8_t>(rng());
        } else {
          input[at] = static_cast<uint8_t>(rng());
        }
      }
      SCOPED_TRACE(testing::Message() << name << ", round " << round);
      Played p(input, streamParser);
      PlayWhole(p, 189 + rng() % 70000);
      if (!p.output) continue;
      ExpectContiguousAndFirstTimed(p.output->sink, input, 0, 0);
    }
  }
}

// --- Restarting inside the stream

// The first byte at or after position where a unit of the given start code begins.
int64_t NextStartCode(const Bytes& data, int64_t position, uint8_t code) {
  for (const uint8_t* p = data.data() + position;
       (p = SPL::BaseParser::FindStartCodePrefix(p, data.data() + data.size())); p += 3) {
    if (p + 3 < data.data() + data.size() && p[3] == code) return p - data.data();
  }
  return -1;
}

// The n-th frame of a type in stream order (ffprobe lists display order; packet positions give the other).
int64_t FramePosition(const std::string& stream, char type, int n) {
  auto frames = ReadProbeFrames(stream);
  std::sort(frames.begin(), frames.end(),
            [](const ProbeFrame& a, const ProbeFrame& b) { return a.position < b.position; });
  for (const ProbeFrame& f : frames) {
    if (f.type == type && n-- == 0) return f.position;
  }
  return -1;
}

// Whatever picture the restart meets first, the output opens with it, timed, also when the input was not
// played before (the header stages start with the probe's parameter sets and layers): a P or B picture one
// frame duration in, an I picture displayed after two B pictures three frame durations in (ISO/IEC
// 13818-2, 6.3.9: temporal_reference 2), a VC-1 picture one frame duration of its sequence layer in. Untimed,
// the output would drop the whole stream.
TEST(RawStreamEndpoints, FirstUnitAfterARestartIsTimedWhateverItIs) {
  struct Restart {
    const char* input;
    char frameType;
    int nth;
    int restartAt;  // the unit's start code at or after the frame where the input restarts; -1: the frame
    int firstUnit;  // the start code of the unit the delivery begins with; -1: where the input restarts
    int frameDurations;
  };
  const Restart restarts[] = {
      {"es_mpeg2.m2v", 'P', 3, -1, 0x00, 1},
      {"gops_mpeg2_bf.m2v", 'I', 1, -1, -1, 0},      // the sequence header in front: time 0
      {"gops_mpeg2_bf.m2v", 'I', 1, 0xB8, 0x00, 3},  // the GOP header is passed over
      {"gops_mpeg2_bf.m2v", 'B', 4, -1, 0x00, 1},
      {"h264_pyramid.264", 'B', 5, -1, -1, 1},
      {"h264_pyramid.264", 'P', 2, -1, -1, 1},
      {"video2_qcif.m4v", 'B', 2, -1, -1, 0},
      {"video2_qcif.m4v", 'P', 1, -1, -1, 0},
      {"video2_qcif.h263", 'P', 3, -1, -1, 0},
  };
  for (const Restart& r : restarts) {
    SCOPED_TRACE(testing::Message() << r.input << ", " << r.frameType << " frame " << r.nth << " at unit "
                                    << r.restartAt);
    const Bytes input = Input(r.input);
    const int64_t frame = FramePosition(r.input, r.frameType, r.nth);
    ASSERT_GT(frame, 0);
    const int64_t restart = r.restartAt < 0 ? frame : NextStartCode(input, frame, uint8_t(r.restartAt));
    const int64_t first = r.firstUnit < 0 ? restart : NextStartCode(input, restart, uint8_t(r.firstUnit));
    ASSERT_GE(first, restart);
    Played p(input, false);
    ASSERT_EQ(p.driver.Connect(p.source), SPL::rc::kOk);
    p.output = p.driver.Outputs()[0].get();
    PlayFrom(p, restart);
    ExpectContiguousAndFirstTimed(p.output->sink, input, static_cast<uint64_t>(first),
                                  r.frameDurations * ProbeFrameDuration(r.input));
  }
}

TEST(RawStreamEndpoints, Vc1PictureAfterARestartTakesTheSequenceLayersFrameDuration) {
  const Bytes input = Vc1Stream();
  Played p(input, false);
  ASSERT_EQ(p.driver.Connect(p.source), SPL::rc::kOk);
  p.output = p.driver.Outputs()[0].get();
  // The third frame's start code (SMPTE 421M, table E.3: 0x0D).
  int64_t frame = NextStartCode(input, 0, 0x0D);
  for (int i = 0; i < 2; ++i) frame = NextStartCode(input, frame + 4, 0x0D);
  ASSERT_GT(frame, 0);
  PlayFrom(p, frame);
  const auto& ranges = p.output->sink.Ranges();
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front().time, kVc1FrameDuration);
  EXPECT_EQ(p.output->sink.Joined().size(), input.size() - static_cast<uint64_t>(frame));
}

// --- MPEG-4 Part 2 layers

// The video object layer unit of an FFmpeg stream: from its start code to the next start code.
Bytes LayerUnit(const Bytes& data) {
  for (const uint8_t* p = data.data();
       (p = SPL::BaseParser::FindStartCodePrefix(p, data.data() + data.size())); p += 3) {
    if (!SPL_MPEG4::MPEG4HdrVidObjLayer::IsStartCode(p)) continue;
    const uint8_t* end = SPL::BaseParser::FindStartCodePrefix(p + 3, data.data() + data.size());
    return Bytes(p, end ? end : data.data() + data.size());
  }
  return {};
}

// A second layer in the middle of the stream, before the 20th plane; one that parses, and one that does
// not (a layer start code followed by zeros: aspect_ratio_info 0 is forbidden, ISO/IEC 14496-2, 6.3.3).
// Either way a sample begins at the layer and every byte comes out.
TEST(RawStreamEndpoints, Mpeg4IsCutBeforeEveryLayerAndLosesNoByteOfOne) {
  const Bytes stream = Input("video2_qcif.m4v");
  const Bytes goodLayer = LayerUnit(stream);
  ASSERT_FALSE(goodLayer.empty());
  const Bytes badLayer = {0x00, 0x00, 0x01, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  {
    SPL_MPEG4::MPEG4HdrVidObjLayer layer;
    ASSERT_FALSE(layer.Parse(badLayer.data(), static_cast<uint32_t>(badLayer.size()), nullptr));
    ASSERT_TRUE(layer.Parse(goodLayer.data(), static_cast<uint32_t>(goodLayer.size()), nullptr));
  }
  int64_t at = 0;
  for (int i = 0; i < 20; ++i) at = NextStartCode(stream, at + 4, 0xB6);
  ASSERT_GT(at, 0);
  for (const Bytes* layer : {&goodLayer, &badLayer}) {
    Bytes input(stream.begin(), stream.begin() + at);
    vqtest::Append(input, *layer);
    input.insert(input.end(), stream.begin() + at, stream.end());
    for (const uint32_t readSize : kReadSizes) {
      SCOPED_TRACE(testing::Message()
                   << (layer == &goodLayer ? "good" : "bad") << " layer, reads of " << readSize);
      Played p(input, false);
      PlayWhole(p, readSize);
      ExpectContiguousAndFirstTimed(p.output->sink, input, 0, 0);
      const auto& ranges = p.output->sink.Ranges();
      EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const vqtest::RecordedRange& r) {
        return r.position == at && r.offset == static_cast<uint64_t>(at);
      })) << "no sample begins at the layer";
    }
  }
}

// What stands in front of the first parameter set (an access unit delimiter, bytes of a cut unit) is not
// delivered.
TEST(RawStreamEndpoints, H264DeliveryBeginsAtTheFirstParameterSet) {
  const Bytes stream = Input("h264_high.264");
  Bytes input = {0x47, 0x11, 0x00, 0x00, 0x00, 0x01, 0x09, 0x10};  // tail of a unit, then a delimiter
  const uint64_t lead = input.size();
  vqtest::Append(input, stream);
  Played p(input, false);
  PlayWhole(p, 64 * 1024);
  ExpectContiguousAndFirstTimed(p.output->sink, input, lead, 0);
}

}  // namespace
