#include "support/engine_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "support/ts_harness.h"

namespace vqtest {

using SPL::RefTime;
using SPL::TIME_NONE;

// The driver of a row, with the row's settings.
std::unique_ptr<EngineDriver> DriverFor(const InputRow& row, bool streamParser) {
  auto driver = std::make_unique<EngineDriver>(streamParser);
  driver->Host().config.SubpictureSupport = row.subpictureSupport;
  return driver;
}

// Rows print as their label.
void PrintTo(const InputRow& row, std::ostream* os) { *os << row.label; }

PlayedInput FromMedia(const std::string& file, const std::string& packets) {
  PlayedInput in;
  in.bytes = ReadFile(Media(file));
  if (!packets.empty()) in.packets = ReadProbePackets(Media(packets));
  return in;
}

// Raw input behind a run of bytes that hold no unit: the output starts at the first unit. An ID3v2 tag in
// front of MPEG audio is not a unit either (its size is a syncsafe integer, ID3v2.4 3.1).
PlayedInput RawBehindGarbage(const Bytes& stream) {
  PlayedInput in;
  in.bytes.assign(37, 0x55);
  in.skip = in.bytes.size();
  if (stream.size() > 10 && stream[0] == 'I' && stream[1] == 'D' && stream[2] == '3') {
    in.skip +=
        10 + ((size_t(stream[6]) << 21) | (size_t(stream[7]) << 14) | (size_t(stream[8]) << 7) | stream[9]);
  }
  Append(in.bytes, stream);
  return in;
}

PlayedInput To204Input(const std::string& file, const std::string& packets) {
  PlayedInput in = FromMedia(file, packets);
  in.bytes = To204(in.bytes);
  for (ProbePacket& p : in.packets) {
    if (p.pos) p.pos = *p.pos / 188 * 204 + *p.pos % 188;
  }
  return in;
}

PlayedInput FromPacked(const PackedInput& packed) {
  PlayedInput in;
  in.bytes = packed.file;
  for (const auto& p : packed.packets) {
    ProbePacket probe;
    probe.streamIndex = p.streamIndex;
    probe.pts = p.pts;
    probe.pos = p.position;
    in.packets.push_back(probe);
  }
  return in;
}

PlayedInput FromRepacked(const PackedInput& packed, const std::string& packets) {
  PlayedInput in;
  in.bytes = packed.file;
  in.packets = ReadProbePackets(Media(packets));
  std::map<int, std::vector<const PackedInput::Packet*>> positions;
  for (const auto& p : packed.packets) positions[p.streamIndex].push_back(&p);
  std::map<int, size_t> next;
  for (ProbePacket& probe : in.packets) {
    const auto& mine = positions[probe.streamIndex];
    const size_t i = next[probe.streamIndex]++;
    EXPECT_LT(i, mine.size()) << "stream " << probe.streamIndex;
    if (i >= mine.size()) break;
    EXPECT_EQ(probe.pts, mine[i]->pts) << "stream " << probe.streamIndex << " packet " << i;
    probe.pos = mine[i]->position;
  }
  for (const auto& [index, mine] : positions) EXPECT_EQ(next[index], mine.size()) << "stream " << index;
  in.pesFormPayloads = packed.wholeHeaderPayloads;
  return in;
}

Bytes TruthOf(const OutputFacts& expected, const PlayedInput& in) {
  if (expected.truth.empty() && in.packed) return *in.packed;
  if (expected.truth.empty()) return Bytes(in.bytes.begin() + long(in.skip), in.bytes.end());
  Bytes ffmpeg = ReadFile(Media(expected.truth));
  if (!expected.truthHeaderPerPacket) return ffmpeg;
  Bytes truth;
  size_t at = 0;
  for (const ProbePacket& p : in.packets) {
    if (p.streamIndex != expected.probeIndex) continue;
    EXPECT_LE(at + p.size, ffmpeg.size());
    if (at + p.size > ffmpeg.size() || p.size < expected.truthHeaderPerPacket) break;
    truth.insert(truth.end(), ffmpeg.begin() + long(at + expected.truthHeaderPerPacket),
                 ffmpeg.begin() + long(at + p.size));
    at += p.size;
  }
  EXPECT_EQ(at, ffmpeg.size());
  return truth;
}

void ExpectOutputsAsTable(EngineDriver& driver, const InputRow& row) {
  ASSERT_EQ(driver.Outputs().size(), row.outputs.size());
  for (const OutputFacts& expected : row.outputs) {
    const DriverOutput* out = driver.Find(expected.name);
    ASSERT_NE(out, nullptr) << "no output " << expected.name;
    EXPECT_EQ(out->codec, expected.codec) << expected.name;
    EXPECT_EQ(out->pinKind, expected.kind) << expected.name;
    EXPECT_EQ(out->substreamHeaderLength, expected.substreamHeaderLength) << expected.name;
    EXPECT_EQ(out->offerPESType, expected.offerPESType) << expected.name;
  }
}

// The first index at which two byte strings differ, for a readable failure.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(diff.first - got.begin());
}

void ExpectElementaryStreams(EngineDriver& driver, const InputRow& row, const PlayedInput& in) {
  for (const OutputFacts& expected : row.outputs) {
    const DriverOutput* out = driver.Find(expected.name);
    ASSERT_NE(out, nullptr);
    const Bytes truth = TruthOf(expected, in);
    ASSERT_FALSE(truth.empty());
    EXPECT_TRUE(out->sink.Joined() == truth)
        << expected.name << ": " << FirstDifference(out->sink.Joined(), truth);
    EXPECT_EQ(out->sink.endOfStreams, 1) << expected.name;
    EXPECT_EQ(out->sink.heldNow, 0) << expected.name;
    EXPECT_EQ(out->sink.refusedRetains, 0) << expected.name;
  }
}

// The packet of a stream that a range at position comes from: the last one that starts at or before it,
// within a transport packet or a PES header of it.
const ProbePacket* PacketAt(const PlayedInput& in, int streamIndex, int64_t position) {
  const ProbePacket* best = nullptr;
  for (const ProbePacket& p : in.packets) {
    if (p.streamIndex != streamIndex || !p.pos || *p.pos > position) continue;
    if (!best || *p.pos > *best->pos) best = &p;
  }
  return best && position - *best->pos < 256 ? best : nullptr;
}

// One tick of the 90 kHz system clock in 100 ns units, rounded up.
// Every timed range after the first of its output carries its packet's PTS less one offset, the same for
// every output of a program: the times run with the PTS to within a tick.
void ExpectTimesFollowThePts(EngineDriver& driver, const InputRow& row, const PlayedInput& in) {
  std::map<uint32_t, std::optional<RefTime>> offsetOfProgram;
  for (const OutputFacts& expected : row.outputs) {
    if (expected.probeIndex < 0) continue;
    const DriverOutput* out = driver.Find(expected.name);
    ASSERT_NE(out, nullptr);
    int timed = 0;
    for (const RecordedRange& r : out->sink.Ranges()) {
      if (r.time == TIME_NONE || r.retained || timed++ == 0) continue;
      const ProbePacket* p = PacketAt(in, expected.probeIndex, r.position);
      ASSERT_NE(p, nullptr) << expected.name << ": no packet at " << r.position;
      ASSERT_TRUE(p->pts.has_value());
      const RefTime offset = SPL::PtsToTime(*p->pts) - r.time;
      std::optional<RefTime>& program = offsetOfProgram[out->key.program];
      if (!program) program = offset;
      EXPECT_LE(std::abs(offset - *program), kPtsTick) << expected.name << " at " << r.position;
    }
    EXPECT_GT(timed, 1) << expected.name;
  }
}

// An output connected as MPEG-2 PES gets whole packets: each range that opens a packet starts with its
// start code, and the payloads of the packets, without their headers (and substream headers), join to the
// elementary stream.
void ExpectWholePesPackets(EngineDriver& driver, const InputRow& row, const PlayedInput& in) {
  for (const OutputFacts& expected : row.outputs) {
    if (!expected.offerPESType) continue;
    const DriverOutput* out = driver.Find(expected.name);
    ASSERT_NE(out, nullptr);
    const Bytes& joined = out->sink.Joined();
    ASSERT_GE(joined.size(), 9u) << expected.name;
    const uint8_t streamId = joined[3];  // every packet of the output has the first one's stream_id
    std::vector<uint64_t> starts;
    for (const RecordedRange& r : out->sink.Ranges()) {
      const uint8_t* b = joined.data() + r.offset;
      if (r.length >= 9 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == streamId)
        starts.push_back(r.offset);
    }
    ASSERT_FALSE(starts.empty()) << expected.name;
    ASSERT_EQ(starts.front(), 0u) << expected.name;
    Bytes payloads;
    for (size_t i = 0; i < starts.size(); ++i) {
      const uint64_t end = i + 1 < starts.size() ? starts[i + 1] : joined.size();
      const uint8_t* packet = joined.data() + starts[i];
      const uint32_t declared = (uint32_t(packet[4]) << 8) | packet[5];
      if (declared) {
        EXPECT_EQ(end - starts[i], declared + 6u) << expected.name << " packet " << i;
      }
      const uint64_t header = 9u + packet[8] + expected.substreamHeaderLength;
      ASSERT_LE(header, end - starts[i]);
      payloads.insert(payloads.end(), packet + header, joined.data() + end);
    }
    const auto cut = in.pesFormPayloads.find(expected.probeIndex);
    const Bytes truth = cut != in.pesFormPayloads.end() ? cut->second : TruthOf(expected, in);
    EXPECT_TRUE(payloads == truth) << expected.name << ": " << FirstDifference(payloads, truth);
  }
}

// The output of the named stream (by PID) of a transport stream.
const DriverOutput* ByPid(EngineDriver& driver, uint32_t pid) {
  for (const auto& out : driver.Outputs()) {
    if (out->key.byPid && out->key.PID == pid) return out.get();
  }
  return nullptr;
}

}  // namespace vqtest
