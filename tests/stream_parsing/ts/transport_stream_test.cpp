// The transport-stream packet layer against FFmpeg's reading of the streams it made (188-, 192- and
// 204-byte units, several programs) and against built streams for continuity, sync, PCRs, the probe and
// detection completeness.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "stream_parsing/ts/ts_stream_descriptor.h"
#include "support/media.h"
#include "support/ts_builder.h"
#include "support/ts_harness.h"

namespace {

using vqtest::Bytes;
using vqtest::RecordingTransportStream;
using vqtest::TsProcessor;

// stream_index -> PID from `ffprobe -show_entries stream=index,id`, whose rows are "index,type,0xPID".
std::map<int, uint16_t> ReadStreamPIDs(const std::filesystem::path& csv) {
  std::map<int, uint16_t> pids;
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(vqtest::ReadFile(csv).data()), vqtest::ReadFile(csv).size()));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string index, type, id;
    if (!std::getline(row, index, ',') || !std::getline(row, type, ',') || !std::getline(row, id, ','))
      continue;
    if (id.rfind("0x", 0) != 0) continue;
    pids.emplace(std::stoi(index), static_cast<uint16_t>(std::stoul(id, nullptr, 16)));
  }
  return pids;
}

struct FileCase {
  const char* media;
  const char* packets;
  const char* streams;
  uint32_t unit;  // 188, 192, or 204 when the 188-byte file is padded here
};

class FFmpegTransportStreams : public ::testing::TestWithParam<FileCase> {};

TEST_P(FFmpegTransportStreams, EveryPesPacketAsFFmpegReadsIt) {
  const FileCase& c = GetParam();
  Bytes file = vqtest::ReadFile(vqtest::Media(c.media));
  if (c.unit == 204) file = vqtest::To204(file);
  const auto probe = vqtest::ReadProbePackets(vqtest::Media(c.packets));
  const auto pids = ReadStreamPIDs(vqtest::Media(c.streams));
  ASSERT_FALSE(pids.empty());

  SPL_TS::TSStreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), static_cast<uint32_t>(std::min<size_t>(file.size(), 65536))));
  ASSERT_EQ(descriptor.GetPacketSize(), c.unit);

  for (const std::vector<uint32_t>& chunks :
       {std::vector<uint32_t>{1u << 30}, std::vector<uint32_t>{1, 187, 4096, 7, 65536, 205},
        std::vector<uint32_t>{3 * 188 + 5}}) {
    auto processor = std::make_unique<TsProcessor>();
    vqtest::SetPacketSize(*processor, static_cast<uint8_t>(c.unit));
    vqtest::FeedInChunks(*processor, file, chunks);
    RecordingTransportStream& ts = processor->GetStream();

    std::map<uint16_t, size_t> next;  // per PID, the next of our PES packets to compare
    size_t compared = 0;
    for (const auto& p : probe) {
      if (p.codecType != "video" && p.codecType != "audio") continue;
      const uint16_t pid = pids.at(p.streamIndex);
      const vqtest::RecordingPIDStream* s = ts.Find(pid);
      ASSERT_NE(s, nullptr) << "PID " << pid << " not detected";
      size_t& i = next[pid];
      ASSERT_LT(i, s->packets.size()) << "PID " << pid;
      const vqtest::PesRecord& ours = s->packets[i++];
      int64_t pos = *p.pos;
      if (c.unit == 192) pos += 4;
      if (c.unit == 204) pos = pos / 188 * 204;
      EXPECT_EQ(ours.position, pos) << "PID " << pid << " packet " << i;
      EXPECT_EQ(ours.pts, p.pts) << "PID " << pid << " at " << pos;
      EXPECT_EQ(ours.payloadSize, p.size) << "PID " << pid << " at " << pos;
      ++compared;
    }
    for (const auto& [pid, s] : ts.streams) {
      EXPECT_EQ(next[pid], s->packets.size()) << "PID " << pid;
    }
    EXPECT_GT(compared, 40u);
    EXPECT_FALSE(ts.pcrs.empty());
    EXPECT_TRUE(ts.IsDetectionComplete(false));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FFmpegTransportStreams,
    ::testing::Values(
        FileCase{"ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv", "ts_mpeg2_mp2.streams.csv", 188},
        FileCase{"ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv", "ts_mpeg2_mp2.streams.csv", 204},
        FileCase{"ts_h264_aac_ac3.ts", "ts_h264_aac_ac3.packets.csv", "ts_h264_aac_ac3.streams.csv", 188},
        FileCase{"ts_h264_ac3.m2ts", "ts_h264_ac3.packets.csv", "ts_h264_ac3.streams.csv", 192},
        FileCase{"ts_programs.ts", "ts_programs.packets.csv", "ts_programs.streams.csv", 188}),
    [](const auto& info) {
      std::string name = info.param.media;
      name = name.substr(0, name.find('.')) + "_" + std::to_string(info.param.unit);
      return name;
    });

TEST(TransportStream, ProgramsOwnTheirPIDs) {
  const Bytes file = vqtest::ReadFile(vqtest::Media("ts_programs.ts"));
  auto processor = std::make_unique<TsProcessor>();
  vqtest::SetPacketSize(*processor, 188);
  vqtest::FeedInChunks(*processor, file, {1u << 30});
  const RecordingTransportStream& ts = processor->GetStream();
  ASSERT_EQ(ts.streams.size(), 4u);
  const std::map<uint16_t, uint16_t> expected{{0x100, 1}, {0x101, 1}, {0x102, 2}, {0x103, 2}};
  for (const auto& [pid, program] : expected) {
    ASSERT_NE(ts.Find(pid), nullptr);
    EXPECT_EQ(ts.Find(pid)->GetProgramNumber(), program);
  }
  EXPECT_EQ(ts.GetPrograms().size(), 2u);
}

// A stream with one program: H.264 on 0x100, the PMT on 0x1000.
vqtest::TsBuilder Program(uint32_t unit = 188) {
  vqtest::TsBuilder ts(unit);
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x100, {}, {{0x1B, 0x100, {}}, {0x06, 0x200, {0x59, 0x00}}}));
  return ts;
}

std::unique_ptr<TsProcessor> Demux(const Bytes& bytes, uint8_t unit = 188) {
  auto processor = std::make_unique<TsProcessor>();
  vqtest::SetPacketSize(*processor, unit);
  vqtest::FeedInChunks(*processor, bytes, {1u << 30});
  return processor;
}

Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST(TransportStream, DuplicatesAndDiscontinuities) {
  vqtest::TsBuilder ts = Program();
  const Bytes pes = vqtest::PesPacket(0xE0, 900, Payload(100, 1));
  ts.Packet(0x100, true, pes.data(), pes.size(), {.counter = 3});
  const Bytes more = Payload(50, 2);
  ts.Packet(0x100, false, more.data(), more.size(), {.counter = 3});  // duplicate: dropped
  ts.Packet(0x100, false, more.data(), more.size(), {.discontinuity = true, .counter = 3});  // kept
  ts.Packet(0x100, false, more.data(), more.size(), {.counter = 9});                         // a gap
  // Counted as duplicates, yet their clocks count: a packet without payload keeps its PID's counter, and a
  // duplicate's PCR is a valid one (ISO/IEC 13818-1, 2.4.3.3).
  ts.Packet(0x100, false, nullptr, 0, {.pcrBase = 12345, .noPayload = true, .counter = 9});
  ts.Packet(0x100, false, nullptr, 0, {.pcrBase = 777, .noPayload = true, .counter = 9});
  ts.Null();
  ts.Null();
  const auto processor = Demux(ts.bytes());
  const auto* s = processor->GetStream().Find(0x100);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->packets.size(), 1u);
  EXPECT_EQ(s->packets[0].bytes.size(), pes.size() + 2 * more.size());
  EXPECT_TRUE(s->packets[0].discontinuity);
  EXPECT_EQ(processor->GetStream().pcrs, (std::vector<uint64_t>{12345, 777}));
}

// A packet that starts a payload unit is told a second time, right after its packet state, to a listener
// that asks for it; one that asks only for those is not called for the others.
TEST(TransportStream, UnitStartsAreToldToTheListenersThatAskForThem) {
  using State = SPL_TS::E_TransportStreamState;
  struct Log : SPL::BaseNotify {
    void OnNotify(SPL::StreamStateHelper* source) override {
      const auto* packet = source->GetEvent() ? source->GetEvent()->As<SPL_TS::TSPacketHdr>() : nullptr;
      if (packet) codes.push_back({source->GetStateCode(), packet->GetPosition()});
    }
    std::vector<std::pair<int32_t, int64_t>> codes;
  };
  vqtest::TsBuilder ts = Program();
  const Bytes pes = vqtest::PesPacket(0xE0, 900, Payload(300, 1));
  ts.Pes(0x100, pes);
  ts.Pes(0x100, pes);
  ts.Null();
  ts.Null();
  Log every, starts;
  auto processor = std::make_unique<TsProcessor>();
  vqtest::SetPacketSize(*processor, 188);
  processor->GetStream().AddListener(&every, 1u << int32_t(State::kPacket));
  processor->GetStream().AddListener(&starts, 1u << int32_t(State::kUnitStart));
  vqtest::FeedInChunks(*processor, ts.bytes(), {1u << 30});

  // The PAT, the PMT and the two PES packets start units; the continuations and the null packets do not.
  const int64_t pesAt = 2 * 188;
  const std::vector<std::pair<int32_t, int64_t>> expected = {{int32_t(State::kUnitStart), 0},
                                                             {int32_t(State::kUnitStart), 188},
                                                             {int32_t(State::kUnitStart), pesAt},
                                                             {int32_t(State::kUnitStart), pesAt + 2 * 188}};
  EXPECT_EQ(starts.codes, expected);
  EXPECT_EQ(every.codes.size(), ts.bytes().size() / 188);
  // Asked for both, a listener hears each unit start right after its packet.
  Log both;
  auto again = std::make_unique<TsProcessor>();
  vqtest::SetPacketSize(*again, 188);
  again->GetStream().AddListener(&both);
  vqtest::FeedInChunks(*again, ts.bytes(), {1u << 30});
  std::vector<std::pair<int32_t, int64_t>> pairs;
  for (size_t i = 0; i < both.codes.size(); ++i) {
    if (both.codes[i].first != int32_t(State::kUnitStart)) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(both.codes[i - 1], std::make_pair(int32_t(State::kPacket), both.codes[i].second));
    pairs.push_back(both.codes[i]);
  }
  EXPECT_EQ(pairs, expected);
}

TEST(TransportStream, StrayAndDamagedSyncBytesGiveNoPackets) {
  vqtest::TsBuilder ts = Program();
  // A payload full of 0x47 that looks like packet headers of the video PID.
  Bytes fake(184, 0x47);
  for (size_t i = 1; i + 3 < fake.size(); i += 4) {
    fake[i] = 0x41, fake[i + 1] = 0x00, fake[i + 2] = 0x10;
  }
  const Bytes pes = vqtest::PesPacket(0xE0, 1800, fake);
  ts.Pes(0x100, pes);
  Bytes bytes = ts.bytes();
  // Damage: 100 bytes from inside that payload, where a sync byte stands every fourth byte but not first,
  // then the stream resumes in step.
  const size_t payloadAt = bytes.size() - 188 * 2 + 4 + 14;
  const Bytes fragment(bytes.begin() + static_cast<std::ptrdiff_t>(payloadAt + 1),
                       bytes.begin() + static_cast<std::ptrdiff_t>(payloadAt + 101));
  vqtest::TsBuilder tail;
  const Bytes second = vqtest::PesPacket(0xE0, 3600, Payload(300, 5));
  tail.Pes(0x100, second);
  // Keep the tail's counters in step with the head's: continue where the video PID stood.
  Bytes tailBytes = tail.bytes();
  for (size_t at = 0; at < tailBytes.size(); at += 188)
    tailBytes[at + 3] = (tailBytes[at + 3] & 0xF0) | ((2 + at / 188) & 0x0F);
  bytes.insert(bytes.end(), fragment.begin(), fragment.end());
  bytes.insert(bytes.end(), tailBytes.begin(), tailBytes.end());
  const auto processor = Demux(bytes);
  const auto* s = processor->GetStream().Find(0x100);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->packets.size(), 2u);
  EXPECT_EQ(s->packets[0].payloadSize, fake.size());
  EXPECT_EQ(s->packets[1].pts, 3600);
  EXPECT_EQ(s->packets[1].payloadSize, 300u);
}

TEST(TransportStream, LastPacketOfTheInputIsParsed) {
  for (uint32_t unit : {188u, 192u, 204u}) {
    vqtest::TsBuilder ts = Program(unit);
    const Bytes pes = vqtest::PesPacket(0xE0, 90, Payload(170, 9));
    ts.Pes(0x100, pes);
    const auto processor = Demux(ts.bytes(), static_cast<uint8_t>(unit));
    const auto* s = processor->GetStream().Find(0x100);
    ASSERT_NE(s, nullptr) << unit;
    ASSERT_EQ(s->packets.size(), 1u) << unit;
    EXPECT_EQ(s->packets[0].payloadSize, 170u) << unit;
  }
}

// Counts the stream-type checks, which classify nothing themselves but show every attempt to make a stream.
struct CountingTransportStream : RecordingTransportStream {
  bool IsSupportedStreamType(uint8_t type, const SPL_TS::TSTablePMTDescriptors& kinds) override {
    ++checks;
    return RecordingTransportStream::IsSupportedStreamType(type, kinds);
  }
  int checks = 0;
};

TEST(TransportStream, UnsupportedPIDAndRepeatedTablesCostNoNewAttempts) {
  vqtest::TsBuilder ts = Program();
  const Bytes junk = Payload(184, 3);
  for (int i = 0; i < 50; ++i) {
    ts.Packet(0x200, i % 5 == 0, junk.data(), junk.size());
    if (i % 10 == 0) {
      ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
      ts.Sections(0x1000, vqtest::PmtSection(1, 0x100, {}, {{0x1B, 0x100, {}}, {0x06, 0x200, {0x59, 0x00}}}));
    }
  }
  SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                       CountingTransportStream>
      processor;
  processor.GetParser().SetPacketSize(188);
  processor.GetConsumer().SetPacketSize(188);
  vqtest::FeedInChunks(processor, ts.bytes(), {1u << 30});
  auto& stream = processor.GetStream();
  EXPECT_EQ(stream.created, 1);
  EXPECT_EQ(stream.Find(0x200), nullptr);
  EXPECT_EQ(stream.GetPsiPid(0x1000).count, 6);
  // The first PMT tries both entries once; nothing after it tries again.
  EXPECT_EQ(stream.checks, 2);
}

TEST(TransportStream, ResetForgetsCountersAndKeepsStreams) {
  vqtest::TsBuilder ts = Program();
  const Bytes pes = vqtest::PesPacket(0xE0, 90, Payload(100, 9));
  ts.Packet(0x100, true, pes.data(), pes.size(), {.counter = 4});
  auto processor = Demux(ts.bytes());
  processor->Reset();
  vqtest::TsBuilder again;
  again.Packet(0x100, true, pes.data(), pes.size(), {.counter = 4});  // not a duplicate after the reset
  again.Null();  // after a reset a packet is taken only with the next sync byte a packet further on
  vqtest::FeedInChunks(*processor, again.bytes(), {1u << 30});
  const auto* s = processor->GetStream().Find(0x100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->resets, 1);
  ASSERT_EQ(s->packets.size(), 2u);
  EXPECT_FALSE(s->packets[1].discontinuity);
}

TEST(TransportStream, DetectionWaitsForEveryAnnouncedProgram) {
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}, {2, 0x1001}}));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x100, {}, {{0x02, 0x100, {}}}));
  const Bytes pes = vqtest::PesPacket(0xE0, 90, Payload(100, 9));
  ts.Pes(0x100, pes);
  auto processor = Demux(ts.bytes());
  auto& stream = processor->GetStream();
  EXPECT_FALSE(stream.IsDetectionComplete(false));  // program 2's PMT has not come
  EXPECT_TRUE(stream.IsDetectionComplete(true));
  vqtest::TsBuilder more;
  // The first repeats the counter of the PMT already read and is dropped as a duplicate.
  for (int i = 0; i < 11; ++i) more.Sections(0x1000, vqtest::PmtSection(1, 0x100, {}, {{0x02, 0x100, {}}}));
  vqtest::FeedInChunks(*processor, more.bytes(), {1u << 30});
  EXPECT_TRUE(stream.IsDetectionComplete(false));  // given up after 11 receptions
  stream.FinishDetection();
  EXPECT_EQ(stream.Find(0x100)->finished, 1);
}

TEST(TransportStreamProbe, RunsOfEqualDistances) {
  auto packets = [](uint32_t unit, int count) {
    vqtest::TsBuilder ts(unit);
    for (int i = 0; i < count; ++i) ts.Null();
    return ts.bytes();
  };
  struct Case {
    Bytes bytes;
    bool detected;
    uint32_t size;
  };
  Bytes mixed = packets(188, 3);
  const Bytes wide = packets(192, 5);
  mixed.insert(mixed.end(), wide.begin(), wide.end());
  const Case cases[] = {
      {packets(188, 6), false, 0},  // the sixth sync byte has fewer than 205 bytes behind it
      {packets(188, 7), true, 188}, {packets(192, 7), true, 192},
      {packets(204, 7), true, 204}, {mixed, false, 0},  // 188 then 192: no run of six equal distances
  };
  for (const auto& c : cases) {
    SPL_TS::TSStreamDescriptor d;
    EXPECT_EQ(d.Detect(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.detected);
    EXPECT_EQ(d.IsDetected(), c.detected);
    if (c.detected) {
      EXPECT_EQ(d.GetPacketSize(), c.size);
    }
  }
}

TEST(TransportPacketHeader, AdaptationFieldEdges) {
  Bytes packet(188, 0xFF);
  packet[0] = 0x47, packet[1] = 0x01, packet[2] = 0x00, packet[3] = 0x30;
  packet[4] = 0;  // adaptation_field_length 0; the next byte has the PCR flag's bit
  packet[5] = 0x10;
  SPL_TS::TSPacketHdr h;
  ASSERT_TRUE(h.Parse(packet.data(), 188));
  EXPECT_FALSE(h.HasPCR());
  EXPECT_EQ(h.GetPayloadLength(), 183);
  packet[4] = 183;
  ASSERT_TRUE(h.Parse(packet.data(), 188));
  EXPECT_EQ(h.GetPayloadLength(), 0);
  packet[4] = 184;
  EXPECT_FALSE(h.Parse(packet.data(), 188));
  packet[0] = 0x48;
  EXPECT_FALSE(h.Parse(packet.data(), 188));
}

}  // namespace
