// Files of every container damaged as real ones are: cut at an odd point, a stretch of bytes flipped, two
// pieces joined mid-packet, and a file of zeros. Each is either refused as unsupported or played to its end
// on every output; and once the damage is behind, each output is exact again from the first packet of its
// stream that FFmpeg finds beginning after the damage: from there to the end its ranges are those of the
// undamaged file, byte for byte, at the same input positions (shifted by the splice) and with the same times.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_driver.h"
#include "support/engine_inputs.h"
#include "support/media.h"
#include "support/ts_harness.h"

namespace {

using namespace vqtest;

struct Container {
  std::string label;
  std::function<Bytes()> bytes;
  std::string packets;              // FFmpeg's packet table of the file
  std::vector<int> streamOfOutput;  // the packet table's stream index of each output, in output order
  std::vector<ProbePacket> (*table)(const Container&) = nullptr;
  // The most that a packet begun before a join can take of what follows it: a transport packet, a pack.
  int64_t packetLength = 2048;
};

std::vector<ProbePacket> FromCsv(const Container& c) { return ReadProbePackets(Media(c.packets)); }

std::vector<ProbePacket> Scaled204(const Container& c) {
  std::vector<ProbePacket> packets = FromCsv(c);
  for (ProbePacket& p : packets) {
    if (p.pos) p.pos = *p.pos / 188 * 204 + *p.pos % 188;
  }
  return packets;
}

std::vector<ProbePacket> PvaPackets(const Container&) {
  std::vector<ProbePacket> packets;
  for (const auto& p : PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2"))).packets) {
    ProbePacket probe;
    probe.streamIndex = p.streamIndex;
    probe.pos = p.position;
    packets.push_back(probe);
  }
  return packets;
}

const std::vector<Container>& Containers() {
  static const std::vector<Container> rows = [] {
    auto file = [](const std::string& name) { return [name] { return ReadFile(Media(name)); }; };
    return std::vector<Container>{
        {"ts188_mpeg2_mp2", file("ts_mpeg2_mp2.ts"), "ts_mpeg2_mp2.packets.csv", {0, 1}, FromCsv, 188},
        {"ts204_mpeg2_mp2",
         [] { return To204(ReadFile(Media("ts_mpeg2_mp2.ts"))); },
         "ts_mpeg2_mp2.packets.csv",
         {0, 1},
         Scaled204,
         204},
        {"ts188_h264_aac_ac3",
         file("ts_h264_aac_ac3.ts"),
         "ts_h264_aac_ac3.packets.csv",
         {0, 1, 2},
         FromCsv,
         188},
        {"m2ts192_h264_ac3", file("ts_h264_ac3.m2ts"), "ts_h264_ac3.packets.csv", {0, 1}, FromCsv, 192},
        {"ps_vob_mpeg2_ac3", file("ps_vob.mpg"), "ps_vob.packets.csv", {0, 1}, FromCsv},
        {"ps_h264_mp2", file("eng_ps_h264.mpg"), "eng_ps_h264.packets.csv", {0, 1}, FromCsv},
        {"ss_mpeg1_mp2", file("ss_mpeg.mpg"), "ss_mpeg.packets.csv", {0, 1}, FromCsv},
        {"pva",
         [] { return PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2"))).file; },
         "",
         {0, 1},
         PvaPackets},
    };
  }();
  return rows;
}

void PrintTo(const Container& c, std::ostream* os) { *os << c.label; }

// What one play gave: the connection's result and every output's ranges with their bytes.
struct Played {
  SPL::Result connected = SPL::rc::kOk;
  bool readAll = false;
  struct Output {
    std::string name;
    std::vector<RecordedRange> ranges;
    Bytes bytes;
    int endOfStreams = 0;
  };
  std::vector<Output> outputs;
};

Played Play(const Bytes& bytes) {
  Played played;
  MemoryByteSource source(bytes);
  EngineDriver driver;
  PlayOptions options;
  options.readSize = 4099;  // odd reads, so that no damage lines up with a window
  played.connected = driver.Connect(source, options);
  if (SPL::Failed(played.connected)) return played;
  played.readAll = driver.Play(source, options);
  for (const auto& output : driver.Outputs()) {
    played.outputs.push_back(
        {output->name, output->sink.Ranges(), output->sink.Joined(), output->sink.endOfStreams});
  }
  return played;
}

// Refused as unsupported, or played to the end with end of stream on every output.
void ExpectRefusedOrPlayed(const Played& played) {
  if (SPL::Failed(played.connected)) {
    EXPECT_EQ(played.connected, SPL::rc::kUnsupportedStream);
    return;
  }
  EXPECT_TRUE(played.readAll);
  for (const auto& output : played.outputs) EXPECT_EQ(output.endOfStreams, 1) << output.name;
}

bool SameRange(const Played::Output& a, size_t i, const Played::Output& b, size_t j) {
  const RecordedRange& x = a.ranges[i];
  const RecordedRange& y = b.ranges[j];
  return x.position == y.position && x.length == y.length && x.time == y.time &&
         std::equal(a.bytes.begin() + long(x.offset), a.bytes.begin() + long(x.offset + x.length),
                    b.bytes.begin() + long(y.offset));
}

// Where the output holds the payload byte of input position: its offset in the joined bytes, or -1.
int64_t OffsetOf(const Played::Output& out, int64_t position) {
  for (const RecordedRange& r : out.ranges) {
    if (r.position <= position && position < r.position + int64_t(r.length))
      return int64_t(r.offset) + (position - r.position);
  }
  return -1;
}

const RecordedRange* RangeAt(const Played::Output& out, int64_t position) {
  for (const RecordedRange& r : out.ranges) {
    if (r.position == position) return &r;
  }
  return nullptr;
}

class DamagedFiles : public ::testing::TestWithParam<Container> {
 protected:
  void SetUp() override {
    original = GetParam().bytes();
    packets = GetParam().table(GetParam());
    reference = Play(original);
    ASSERT_EQ(reference.connected, SPL::rc::kOk);
    ASSERT_EQ(reference.outputs.size(), GetParam().streamOfOutput.size());
  }

  // The first input position of a packet of the output's stream that begins at or after position.
  int64_t NextPacketStart(size_t output, int64_t position) const {
    int64_t next = INT64_MAX;
    for (const ProbePacket& p : packets) {
      if (p.streamIndex == GetParam().streamOfOutput[output] && p.pos && *p.pos >= position)
        next = std::min(next, *p.pos);
    }
    return next;
  }

  // Every output of damaged is exact from the first packet of its stream that begins at or after resumeAt in
  // the reference (a damaged input position plus shift is the reference's): the payload from there to the
  // end is the reference's, from the same input positions, and every timed range of it comes with the
  // reference's time (times) or with the reference's time moved by one constant offset (a clock that jumped).
  // How the payload is divided into ranges may differ.
  void ExpectExactFrom(const Played& damaged, int64_t resumeAt, int64_t shift, bool times) const {
    ASSERT_EQ(damaged.connected, SPL::rc::kOk);
    ASSERT_EQ(damaged.outputs.size(), reference.outputs.size());
    for (size_t k = 0; k < reference.outputs.size(); ++k) {
      SCOPED_TRACE(reference.outputs[k].name);
      const Played::Output& ref = reference.outputs[k];
      const Played::Output& out = damaged.outputs[k];
      const int64_t packet = NextPacketStart(k, resumeAt);
      size_t first = 0;  // the reference's first range of that packet or later
      while (first < ref.ranges.size() && ref.ranges[first].position < packet) ++first;
      // No range of the stream begins after the damage: its units are longer than what is left.
      if (first == ref.ranges.size()) continue;
      const int64_t at = OffsetOf(out, ref.ranges[first].position - shift);
      ASSERT_GE(at, 0) << "no payload of input position " << ref.ranges[first].position;
      EXPECT_TRUE(std::equal(out.bytes.begin() + at, out.bytes.end(),
                             ref.bytes.begin() + long(ref.ranges[first].offset), ref.bytes.end()))
          << "the payload differs after input position " << ref.ranges[first].position;
      std::optional<SPL::RefTime> offset;
      int timedAfterJump = 0;
      for (size_t j = first; j < ref.ranges.size(); ++j) {
        if (ref.ranges[j].time == SPL::TIME_NONE) continue;
        const RecordedRange* r = RangeAt(out, ref.ranges[j].position - shift);
        ASSERT_TRUE(r && r->time != SPL::TIME_NONE) << "untimed at input position " << ref.ranges[j].position;
        // Behind a jump of the clock the first time comes before the program's streams are aligned again.
        if (!times && !timedAfterJump++) continue;
        if (!offset) offset = times ? 0 : r->time - ref.ranges[j].time;
        ASSERT_EQ(r->time - ref.ranges[j].time, *offset) << "at input position " << ref.ranges[j].position;
      }
    }
  }

  Bytes original;
  std::vector<ProbePacket> packets;
  Played reference;
};

TEST_P(DamagedFiles, CutAtOddPointsPlayToTheirEndAndKeepWhatCameBefore) {
  for (const double share : {0.013, 0.37, 0.71, 0.999}) {
    const size_t cut = static_cast<size_t>(share * static_cast<double>(original.size())) | 1;
    SCOPED_TRACE(cut);
    const Played cutShort = Play(Bytes(original.begin(), original.begin() + long(cut)));
    ExpectRefusedOrPlayed(cutShort);
    if (SPL::Failed(cutShort.connected)) continue;
    // Everything up to the last packet that ends before the cut is as in the whole file.
    for (size_t k = 0; k < cutShort.outputs.size() && k < reference.outputs.size(); ++k) {
      const Played::Output& out = cutShort.outputs[k];
      const Played::Output& ref = reference.outputs[k];
      size_t same = 0;
      while (same < out.ranges.size() && same < ref.ranges.size() && SameRange(out, same, ref, same)) ++same;
      size_t whole = 0;  // reference ranges that end a full packet before the cut
      while (whole < ref.ranges.size() &&
             ref.ranges[whole].position + int64_t(ref.ranges[whole].length) + 0x2000 < int64_t(cut))
        ++whole;
      EXPECT_GE(same + 2, std::min(whole, ref.ranges.size())) << out.name;
    }
  }
}

TEST_P(DamagedFiles, AfterFlippedBytesTheOutputIsExactFromTheNextPacket) {
  for (const double share : {0.23, 0.5, 0.77}) {
    Bytes damaged = original;
    const size_t from = static_cast<size_t>(share * static_cast<double>(original.size())) | 1;
    const size_t to = std::min(damaged.size(), from + 301);
    SCOPED_TRACE(from);
    for (size_t i = from; i < to; ++i) damaged[i] ^= static_cast<uint8_t>(0x5A + i * 29);
    const Played played = Play(damaged);
    ExpectRefusedOrPlayed(played);
    ExpectExactFrom(played, static_cast<int64_t>(to), 0, true);
  }
}

TEST_P(DamagedFiles, PiecesJoinedMidPacketAreExactFromTheSecondPiecesNextPacket) {
  // The first third, cut inside a packet, then the file again from inside a packet two thirds in.
  const size_t joinAt = original.size() / 3 | 1;
  const size_t resumeFrom = original.size() * 2 / 3 + 101;
  Bytes spliced(original.begin(), original.begin() + long(joinAt));
  spliced.insert(spliced.end(), original.begin() + long(resumeFrom), original.end());
  const Played played = Play(spliced);
  ExpectRefusedOrPlayed(played);
  // The packet begun before the join takes what its header declares of the second piece: the damage ends
  // there. The clock jumps at the join, so times keep one offset of their own behind it.
  ExpectExactFrom(played, static_cast<int64_t>(resumeFrom) + GetParam().packetLength,
                  static_cast<int64_t>(resumeFrom - joinAt), false);
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedFiles, ::testing::ValuesIn(Containers()),
                         [](const auto& info) { return info.param.label; });

TEST(DamagedFilesZeros, AFileOfZerosIsRefusedInEitherMode) {
  for (const bool streamParser : {false, true}) {
    MemoryByteSource source(Bytes(3 << 20, 0));
    EngineDriver driver(streamParser);
    EXPECT_EQ(driver.Connect(source), SPL::rc::kUnsupportedStream) << streamParser;
  }
}

}  // namespace
