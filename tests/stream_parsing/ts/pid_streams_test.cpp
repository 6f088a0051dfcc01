// The library's PID streams: PES packets reassembled from transport packets reach the PID's program-stream
// layer with their PTS and payload as FFmpeg reads them, also when a PES header is cut by a packet's end;
// detectors made after detection are owned; the hints follow the PMT's stream_type.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/ps/ps_pes_stream.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "support/media.h"
#include "support/ts_builder.h"
#include "support/ts_harness.h"

namespace {

using vqtest::Bytes;
using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                       SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

struct Pes {
  std::optional<int64_t> pts;
  uint32_t size = 0;
  bool sized = false;  // seen by its carrier (the first packet of a PID makes the carrier, unobserved)
};

// Listens to every PID stream's program-stream layer, which announces each PES packet before routing it,
// and to the carrier it routes them to, which delimits their payload.
class PesLog : public SPL::BaseNotify {
 public:
  // PID streams are registered as their PMT is accepted: each is joined then.
  void Attach(SPL_TS::TSTransportStream& ts) {
    transport = &ts;
    ts.AddListener(this);
  }
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source == static_cast<SPL::StreamStateHelper*>(transport)) {
      if (source->GetStateCode() != static_cast<int32_t>(SPL_TS::E_TransportStreamState::kStreamRegistered))
        return;
      auto* stream = dynamic_cast<SPL_TS::TSStreamPID*>(transport->GetCurrentStream());
      ASSERT_NE(stream, nullptr);
      SPL_TS::TSProgramStream& ps = stream->GetProgramStream();
      layers[&ps] = {&ps, stream->GetPID()};
      ps.AddListener(this);
      return;
    }
    for (auto& [helper, entry] : layers) {
      if (source != helper) continue;
      auto [layer, pid] = entry;
      if (source->GetStateCode() != static_cast<int32_t>(SPL_PS::E_ProgramStreamState::kPesPacket)) return;
      const auto* header = source->GetEvent()->As<SPL_PS::PSPesPacket>()->header;
      packets[pid].push_back(
          {header->IsPTSValid() ? std::optional<int64_t>(header->GetPTS()) : std::nullopt});
      if (SPL_PS::PSPESStream* current = layer->GetCurrentStream()) {
        if (carriers.emplace(current, pid).second) current->AddListener(this);
      }
      return;
    }
    const auto carrier = carriers.find(static_cast<SPL::StreamState<SPL_PS::E_PESStreamState>*>(source));
    if (carrier == carriers.end()) return;
    auto& list = packets[carrier->second];
    if (list.empty()) return;
    if (source->GetStateCode() == static_cast<int32_t>(SPL_PS::E_PESStreamState::kPesHeader)) {
      list.back().sized = true;
    } else {
      list.back().size += source->GetEvent()->GetSize();
    }
  }
  SPL_TS::TSTransportStream* transport = nullptr;
  std::map<const SPL::StreamStateHelper*, std::pair<SPL_TS::TSProgramStream*, uint16_t>> layers;
  std::map<const SPL::StreamStateHelper*, uint16_t> carriers;
  std::map<uint16_t, std::vector<Pes>> packets;
};

std::unique_ptr<Processor> Demux(const Bytes& file, uint8_t unit, PesLog& log,
                                 const std::vector<uint32_t>& chunks) {
  auto processor = std::make_unique<Processor>();
  processor->GetParser().SetPacketSize(unit);
  processor->GetConsumer().SetPacketSize(unit);
  log.Attach(processor->GetStream());
  vqtest::FeedInChunks(*processor, file, chunks);
  return processor;
}

TEST(PIDStreams, PesPacketsAsFFmpegReadsThem) {
  struct Case {
    const char* media;
    const char* packets;
    const char* streams;
    uint8_t unit;
  };
  for (const Case& c :
       {Case{"ts_h264_aac_ac3.ts", "ts_h264_aac_ac3.packets.csv", "ts_h264_aac_ac3.streams.csv", 188},
        Case{"ts_h264_ac3.m2ts", "ts_h264_ac3.packets.csv", "ts_h264_ac3.streams.csv", 192},
        Case{"ts_programs.ts", "ts_programs.packets.csv", "ts_programs.streams.csv", 188}}) {
    const Bytes file = vqtest::ReadFile(vqtest::Media(c.media));
    const auto probe = vqtest::ReadProbePackets(vqtest::Media(c.packets));
    for (const std::vector<uint32_t>& chunks :
         {std::vector<uint32_t>{1u << 30}, std::vector<uint32_t>{1, 999, 61}}) {
      PesLog log;
      const auto processor = Demux(file, c.unit, log, chunks);
      std::map<int, std::vector<Pes>> expected;
      for (const auto& p : probe) {
        if (p.codecType == "video" || p.codecType == "audio")
          expected[p.streamIndex].push_back({p.pts, p.size});
      }
      ASSERT_EQ(log.packets.size(), expected.size()) << c.media;
      auto ours = log.packets.begin();
      for (const auto& [index, theirs] : expected) {  // stream indices follow the PIDs upwards here
        ASSERT_EQ(ours->second.size(), theirs.size()) << c.media << " PID " << ours->first;
        for (size_t i = 0; i < theirs.size(); ++i) {
          EXPECT_EQ(ours->second[i].pts, theirs[i].pts) << c.media << " PID " << ours->first << " #" << i;
          if (i > 0) {
            EXPECT_TRUE(ours->second[i].sized) << c.media << " PID " << ours->first << " #" << i;
          }
          if (ours->second[i].sized) {
            EXPECT_EQ(ours->second[i].size, theirs[i].size) << c.media << " PID " << ours->first << " #" << i;
          }
        }
        ++ours;
      }
    }
  }
}

vqtest::TsBuilder OneProgram(uint8_t streamType = 0x1B, Bytes esInfo = {}) {
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x100, {}, {{streamType, 0x100, esInfo}}));
  return ts;
}

Bytes Payload(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x10 + i % 200);
  return b;
}

TEST(PIDStreams, PesHeaderCutByThePacketEndIsCollectedFirst) {
  for (size_t cut : {3u, 8u, 10u, 13u}) {
    vqtest::TsBuilder ts = OneProgram();
    ts.Pes(0x100, vqtest::PesPacket(0xE0, 1000, Payload(30)));  // makes the carrier that the log then joins
    const Bytes pes = vqtest::PesPacket(0xE0, 123456, Payload(400));
    ts.Packet(0x100, true, pes.data(), cut);
    for (size_t at = cut; at < pes.size(); at += 184) {
      ts.Packet(0x100, false, pes.data() + at, std::min<size_t>(184, pes.size() - at));
    }
    const Bytes next = vqtest::PesPacket(0xE0, 130000, Payload(50));
    ts.Pes(0x100, next);
    ts.Null();
    PesLog log;
    Demux(ts.bytes(), 188, log, {1u << 30});
    const auto& list = log.packets[0x100];
    ASSERT_EQ(list.size(), 3u) << cut;
    EXPECT_EQ(list[1].pts, 123456) << cut;
    EXPECT_EQ(list[1].size, 400u) << cut;
    EXPECT_EQ(list[2].pts, 130000) << cut;
    EXPECT_EQ(list[2].size, 50u) << cut;
  }
}

// A PID's PES packet ends at the next unit start: a PES_packet_length that stops short of it (as recorders
// write for video) or that is too short for its own header (a wrapped count) loses no payload.
TEST(PIDStreams, PesPacketRunsToTheNextUnitStartWhateverItsLength) {
  for (const uint16_t length : {uint16_t{0}, uint16_t{8 + 400 - 1}, uint16_t{8 + 400 - 190}, uint16_t{2}}) {
    vqtest::TsBuilder ts = OneProgram();
    ts.Pes(0x100, vqtest::PesPacket(0xE0, 1000, Payload(30)));  // makes the carrier that the log then joins
    Bytes pes = vqtest::PesPacket(0xE0, 123456, Payload(400));
    pes[4] = static_cast<uint8_t>(length >> 8);
    pes[5] = static_cast<uint8_t>(length);
    ts.Pes(0x100, pes);
    ts.Pes(0x100, vqtest::PesPacket(0xE0, 130000, Payload(50)));
    ts.Null();
    PesLog log;
    Demux(ts.bytes(), 188, log, {1u << 30});
    const auto& list = log.packets[0x100];
    ASSERT_EQ(list.size(), 3u) << length;
    EXPECT_EQ(list[1].pts, 123456) << length;
    EXPECT_EQ(list[1].size, 400u) << length;
    EXPECT_EQ(list[2].pts, 130000) << length;
    EXPECT_EQ(list[2].size, 50u) << length;
  }
}

TEST(PIDStreams, OneStreamPerPIDWhateverTheStreamId) {
  vqtest::TsBuilder ts = OneProgram();
  ts.Pes(0x100, vqtest::PesPacket(0xE0, 1000, Payload(300)));
  ts.Pes(0x100, vqtest::PesPacket(0xE1, 2000, Payload(200)));
  const Bytes junk{0x00, 0x00, 0x02, 0xE0, 0x00};  // not a PES start: dropped
  ts.Packet(0x100, true, junk.data(), junk.size());
  ts.Null();
  PesLog log;
  Demux(ts.bytes(), 188, log, {1u << 30});
  ASSERT_EQ(log.carriers.size(), 1u);
  ASSERT_EQ(log.packets[0x100].size(), 2u);
  EXPECT_EQ(log.packets[0x100][1].pts, 2000);
}

TEST(PIDStreams, HintsFollowTheStreamType) {
  using SPL::E_ESType;
  struct Case {
    uint8_t type;
    uint32_t override;
    uint8_t streamId;
    E_ESType hint;
  };
  const Case cases[] = {
      {0x02, 0, 0xE0, E_ESType::kMpegVideo}, {0x04, 0, 0xC0, E_ESType::kMpegAudio},
      {0x0F, 0, 0xC0, E_ESType::kAacAdts},   {0x10, 0, 0xE0, E_ESType::kMpeg4Video},
      {0x1B, 0, 0xE0, E_ESType::kH264},      {0x81, 0, 0xBD, E_ESType::kAC3},
      {0xEA, 0, 0xFD, E_ESType::kVC1},       {0x11, 0, 0xC0, E_ESType::kMpegAudio},
      {0x06, 3, 0xBD, E_ESType::kAC3},       {0x06, 13, 0xBD, E_ESType::kAes3},
      {0x06, 0, 0xBD, E_ESType::kAC3},       {0x06, 0, 0xFD, E_ESType::kNone},
  };
  for (const auto& c : cases) {
    SPL_TS::TSProgramStream ps;
    ps.SetStreamInfo(SPL::StreamKey(1, 0, 0, 0x100, 1), c.type, c.override);
    EXPECT_EQ(ps.HintFor(SPL::StreamKey(1, c.streamId, 0, 0x100, 1)), c.hint) << int(c.type);
  }
}

TEST(PIDStreams, DetectorsMadeAfterDetectionAreOwned) {
  vqtest::TsBuilder ts = OneProgram(0x02);
  ts.Pes(0x100, vqtest::PesPacket(0xE0, 1000, Payload(300)));
  ts.Null();
  auto processor = std::make_unique<Processor>();
  processor->GetParser().SetPacketSize(188);
  processor->GetConsumer().SetPacketSize(188);
  vqtest::FeedInChunks(*processor, ts.bytes(), {1u << 30});
  auto& stream = processor->GetStream();
  EXPECT_FALSE(stream.IsDetectionComplete(false));  // random bytes are no MPEG video
  stream.FinishDetection();
  vqtest::TsBuilder more;
  more.Packet(0x100, false, nullptr, 0, {.noPayload = true, .counter = 1});
  more.Pes(0x100, vqtest::PesPacket(0xE0, 2000, Payload(300)));
  more.Null();
  vqtest::FeedInChunks(*processor, more.bytes(), {1u << 30});
  auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(stream.FindPIDStream(0x100));
  ASSERT_NE(pid, nullptr);
  // The new detector is a child of the PID's layer: the leak checker sees it go with the processor.
  EXPECT_EQ(pid->GetProgramStream().GetChildren().size(), 1u);
}

}  // namespace

namespace {

// The pre-scan as the engine runs it: data until the transport stream reports detection complete, then
// every PID's detector builds its typed stream.
struct Detected {
  std::map<uint16_t, const SPL::BaseStreamDetector*> descriptors;  // by PID, of the one typed stream
  bool complete = false;
};

template <class Probe>
bool Is(const SPL::BaseStreamDetector* d) {
  return dynamic_cast<const Probe*>(d) != nullptr;
}

TEST(PIDStreams, DetectionBuildsTypedStreams) {
  struct Case {
    const char* file;
    bool recording;
    std::map<uint16_t, int> kinds;  // 1 MPEG video, 2 MPEG audio, 3 AC-3, 4 H.264, 5 AAC
  };
  const Case cases[] = {
      {"ts_mpeg2_mp2.ts", false, {{0x100, 1}, {0x101, 2}}},
      {"ts_h264_aac_ac3.ts", false, {{0x100, 4}, {0x101, 5}, {0x102, 3}}},
      {"ts_programs.ts", false, {{0x100, 1}, {0x101, 2}, {0x102, 4}, {0x103, 2}}},
      {"dvb_mpeg2_mp2.ts", true, {{0x1000, 1}, {0x1001, 2}}},
      {"h264_aac.ts", true, {{0x64, 5}, {0x65, 4}}},
  };
  for (const auto& c : cases) {
    Bytes file;
    if (c.recording) {
      const auto path = vqtest::Recording(c.file);
      if (!path) continue;
      file = vqtest::ReadFile(*path);
    } else {
      file = vqtest::ReadFile(vqtest::Media(c.file));
    }
    auto processor = std::make_unique<Processor>();
    processor->GetParser().SetPacketSize(188);
    processor->GetConsumer().SetPacketSize(188);
    auto& ts = processor->GetStream();
    size_t at = 0;
    bool complete = false;
    while (at < file.size() && !complete) {
      const size_t n = std::min<size_t>(64 * 1024, file.size() - at);
      processor->Process(static_cast<int64_t>(at), file.data() + at, static_cast<uint32_t>(n), 0, 0);
      if (processor->GetProcessed() == 0) break;  // the last bytes wait for the final pass
      at += processor->GetProcessed();
      complete = ts.IsDetectionComplete(false);
    }
    EXPECT_TRUE(complete) << c.file;
    EXPECT_TRUE(ts.IsDetectionComplete(true)) << c.file;
    ts.FinishDetection();
    for (const auto& [pid, kind] : c.kinds) {
      auto* stream = dynamic_cast<SPL_TS::TSStreamPID*>(ts.FindPIDStream(pid));
      ASSERT_NE(stream, nullptr) << c.file << " PID " << pid;
      const auto& streams = stream->GetProgramStream().GetStreams();
      ASSERT_EQ(streams.size(), 1u) << c.file << " PID " << pid;
      const SPL::BaseStreamDetector* d = streams.begin()->second->GetDescriptor();
      EXPECT_EQ(streams.begin()->first.PID, pid);
      const bool right = kind == 1   ? Is<SPL_VES::VESStreamDetector>(d)
                         : kind == 2 ? Is<SPL_AES::AESStreamDescriptor>(d)
                         : kind == 3 ? Is<SPL_AC3::AC3StreamDescriptor>(d)
                         : kind == 4 ? Is<SPL_H264::H264StreamDescriptor>(d)
                                     : Is<SPL_AAC::AACStreamDescriptor>(d);
      EXPECT_TRUE(right) << c.file << " PID " << pid;
    }
    // The rest of the input flows through the typed streams.
    processor->ProcessFinal(static_cast<int64_t>(at), file.data() + at,
                            static_cast<uint32_t>(file.size() - at), 0);
  }
}

}  // namespace
