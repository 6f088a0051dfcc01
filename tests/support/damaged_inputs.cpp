/*
 * Supplies undamaged inputs, derives damaged forms of them, plays bytes through the native driver
 * and compares two plays. An input's table function gives its packet positions, which
 * ExpectExactAfterDamage uses to find where each stream must be exact again. Positions in those
 * tables and in Damage::resumeAt belong to the undamaged file; subtracting Damage::shift turns
 * them into positions in the damaged one. ExpectSameBeforeCut looks at the part before a cut
 * instead and needs only the two plays and the cut's offset.
 */
#include "support/damaged_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/engine_inputs.h"
#include "support/ts_harness.h"

namespace vqtest {
namespace {

std::vector<ProbePacket> FromCsv(const DamageInput& input) { return ReadProbePackets(Media(input.packets)); }

std::vector<ProbePacket> Scaled204(const DamageInput& input) {
  std::vector<ProbePacket> packets = FromCsv(input);
  for (ProbePacket& p : packets) {
    // Keeps the offset inside the packet and moves the packet's start: position 380 is byte 4 of
    // packet 2, so it becomes 2 * 204 + 4 = 412.
    if (p.pos) p.pos = *p.pos / 188 * 204 + *p.pos % 188;
  }
  return packets;
}

Bytes PvaFile() { return PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2"))).file; }

// Takes the positions from the packer itself, as there is no CSV for this input. Only the stream
// index and position are filled in, so these rows carry no other packet data.
std::vector<ProbePacket> PvaPackets(const DamageInput&) {
  std::vector<ProbePacket> packets;
  for (const auto& p : PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2"))).packets) {
    ProbePacket probe;
    probe.streamIndex = p.streamIndex;
    probe.pos = p.position;
    packets.push_back(probe);
  }
  return packets;
}

std::function<Bytes()> File(const std::string& name) {
  // The file is read when the returned function is called, not when the table of inputs is built.
  // The name is captured by copy because the function outlives this call.
  return [name] { return ReadFile(Media(name)); };
}

// Where the output holds the payload byte of input position: its offset in the joined bytes, or -1.
int64_t OffsetOf(const PlayedOutput& out, int64_t position) {
  for (const RecordedRange& r : out.ranges) {
    if (r.position <= position && position < r.position + int64_t(r.length))
      return int64_t(r.offset) + (position - r.position);
  }
  return -1;
}

// Unlike OffsetOf, this matches only a range that begins exactly at position, since a range's time
// belongs to its start.
const RecordedRange* RangeAt(const PlayedOutput& out, int64_t position) {
  for (const RecordedRange& r : out.ranges) {
    if (r.position == position) return &r;
  }
  return nullptr;
}

bool SameRange(const PlayedOutput& a, size_t i, const PlayedOutput& b, size_t j) {
  const RecordedRange& x = a.ranges[i];
  const RecordedRange& y = b.ranges[j];
  // The lengths are compared before the bytes, so std::equal, which is given no end for the second
  // sequence, reads no further than range j. Both indices must be valid.
  return x.position == y.position && x.length == y.length && x.time == y.time &&
         std::equal(a.bytes.begin() + long(x.offset), a.bytes.begin() + long(x.offset + x.length),
                    b.bytes.begin() + long(y.offset));
}

}  // namespace

const std::vector<DamageInput>& DamagedContainers() {
  static const std::vector<DamageInput> rows{
      {"ts188_mpeg2_mp2", File("ts_mpeg2_mp2.ts"), false, "ts_mpeg2_mp2.packets.csv", {0, 1}, FromCsv, 188},
      {"ts204_mpeg2_mp2",
       [] { return To204(ReadFile(Media("ts_mpeg2_mp2.ts"))); },
       false,
       "ts_mpeg2_mp2.packets.csv",
       {0, 1},
       Scaled204,
       204},
      {"ts188_h264_aac_ac3",
       File("ts_h264_aac_ac3.ts"),
       false,
       "ts_h264_aac_ac3.packets.csv",
       {0, 1, 2},
       FromCsv,
       188},
      {"m2ts192_h264_ac3", File("ts_h264_ac3.m2ts"), false, "ts_h264_ac3.packets.csv", {0, 1}, FromCsv, 192},
      {"ps_vob_mpeg2_ac3", File("ps_vob.mpg"), false, "ps_vob.packets.csv", {0, 1}, FromCsv},
      {"ps_h264_mp2", File("eng_ps_h264.mpg"), false, "eng_ps_h264.packets.csv", {0, 1}, FromCsv},
      {"ss_mpeg1_mp2", File("ss_mpeg.mpg"), false, "ss_mpeg.packets.csv", {0, 1}, FromCsv},
      {"pva", PvaFile, false, "", {0, 1}, PvaPackets},
  };
  return rows;
}

const std::vector<DamageInput>& DamagedRawStreams() {
  // A raw stream's unit is a picture or an audio frame; a join inside one is behind once that unit is.
  static const std::vector<DamageInput> rows{
      {"es_mpeg2", File("es_mpeg2.m2v"), false, "es_mpeg2.units.csv", {0}, FromCsv, 16384},
      {"es_h264", File("h264_baseline.264"), false, "h264_baseline.units.csv", {0}, FromCsv, 8192},
      {"es_mp2", File("es_mp2.mp2"), true, "es_mp2.units.csv", {0}, FromCsv, 1024},
      {"es_ac3", File("es_ac3_48k.ac3"), true, "es_ac3_48k.units.csv", {0}, FromCsv, 1024},
      {"es_adts", File("adts_48k_2ch.aac"), true, "adts_48k_2ch.units.csv", {0}, FromCsv, 1024},
  };
  return rows;
}

std::vector<Damage> Damages(const DamageInput& input, const Bytes& original) {
  std::vector<Damage> out;
  // Setting the lowest bit makes the offset odd, so it cannot fall on a multiple of an even packet
  // size such as 188. A share of 0.5 of 1000 bytes gives 501.
  const auto at = [&](double share) { return static_cast<size_t>(share * double(original.size())) | 1; };
  for (const double share : {0.013, 0.37, 0.71, 0.999}) {
    Damage d{Damage::Kind::kCut, "cut at " + std::to_string(at(share))};
    d.cut = at(share);
    d.bytes.assign(original.begin(), original.begin() + long(d.cut));
    out.push_back(std::move(d));
  }
  for (const double share : {0.23, 0.5, 0.77}) {
    const size_t from = at(share);
    const size_t to = std::min(original.size(), from + 301);
    Damage d{Damage::Kind::kFlip, "bytes flipped from " + std::to_string(from)};
    d.bytes = original;
    // The mask depends on the position, so the stretch is not changed by one repeated value. As 29
    // is odd, the mask takes every byte value over 256 positions, including one 0 that leaves its
    // byte as it was.
    for (size_t i = from; i < to; ++i) d.bytes[i] ^= static_cast<uint8_t>(0x5A + i * 29);
    d.resumeAt = static_cast<int64_t>(to);
    out.push_back(std::move(d));
  }
  {
    const size_t from = at(0.4);
    const size_t to = std::min(original.size(), from + 70'001);
    Damage d{Damage::Kind::kZeros, "zeros from " + std::to_string(from)};
    d.bytes = original;
    std::fill(d.bytes.begin() + long(from), d.bytes.begin() + long(to), uint8_t{0});
    d.resumeAt = static_cast<int64_t>(to);
    out.push_back(std::move(d));
  }
  // The first third, cut inside a packet, then the file again from inside a packet two thirds in. The packet
  // begun before the join takes what its header declares of the second piece: the damage ends there.
  const size_t joinAt = original.size() / 3 | 1;
  // For 9000 bytes joinAt is 3001 and resumeFrom 6101, so the damaged file holds bytes 0 to 3000
  // followed by 6101 to the end.
  const size_t resumeFrom = original.size() * 2 / 3 + 101;
  Damage d{Damage::Kind::kSplice, "joined at " + std::to_string(joinAt)};
  d.bytes.assign(original.begin(), original.begin() + long(joinAt));
  d.bytes.insert(d.bytes.end(), original.begin() + long(resumeFrom), original.end());
  d.resumeAt = static_cast<int64_t>(resumeFrom) + input.packetLength;
  // With those numbers the shift is 3100: byte 6101 of the original now lies at 3001.
  d.shift = static_cast<int64_t>(resumeFrom - joinAt);
  d.sameTimes = false;
  out.push_back(std::move(d));
  Damage scattered{Damage::Kind::kScatter, "a byte in every 997 flipped"};
  scattered.bytes = original;
  // One bit is flipped at each step. 997 leaves 5 when divided by 8, so eight steps in a row touch
  // all eight bit places.
  for (size_t i = at(0.1); i < at(0.9); i += 997) scattered.bytes[i] ^= static_cast<uint8_t>(0x80 >> (i % 8));
  out.push_back(std::move(scattered));
  return out;
}

NativePlay PlayDamagedNatively(const Bytes& bytes, bool streamParser, uint32_t readSize) {
  NativePlay played;
  MemoryByteSource source(bytes);
  EngineDriver driver(streamParser);
  PlayOptions options;
  options.readSize = readSize;
  played.connected = driver.Connect(source, options);
  // A refused input comes back with its result code, readAll false and no outputs, so callers must
  // look at connected before they compare outputs.
  if (SPL::Failed(played.connected)) return played;
  played.readAll = driver.Play(source, options);
  for (const auto& output : driver.Outputs()) {
    played.outputs.push_back(
        {output->name, output->sink.Ranges(), output->sink.Joined(), output->sink.endOfStreams});
  }
  return played;
}

void ExpectSameBeforeCut(const std::vector<PlayedOutput>& reference,
                         const std::vector<PlayedOutput>& cutShort, size_t cut) {
  // Only outputs present in both plays are compared; a cut file may have given fewer.
  for (size_t k = 0; k < cutShort.size() && k < reference.size(); ++k) {
    const PlayedOutput& out = cutShort[k];
    const PlayedOutput& ref = reference[k];
    size_t same = 0;
    while (same < out.ranges.size() && same < ref.ranges.size() && SameRange(out, same, ref, same)) ++same;
    size_t whole = 0;  // reference ranges that end a full packet before the cut
    // The margin is 8192 bytes: a range at position 1000 with length 500 counts only when the cut
    // lies beyond 9692.
    while (whole < ref.ranges.size() &&
           ref.ranges[whole].position + int64_t(ref.ranges[whole].length) + 0x2000 < int64_t(cut))
      ++whole;
    // The last two of those ranges may differ or be absent: with 10 whole ranges, at least 8 from
    // the start must match.
    EXPECT_GE(same + 2, std::min(whole, ref.ranges.size())) << out.name;
  }
}

void ExpectExactAfterDamage(const std::vector<PlayedOutput>& reference,
                            const std::vector<PlayedOutput>& damaged, const std::vector<ProbePacket>& packets,
                            const std::vector<int>& streamOfOutput, const Damage& damage) {
  // The loop below uses one index for all three lists, so differing sizes must end the check here.
  ASSERT_EQ(damaged.size(), reference.size());
  ASSERT_EQ(streamOfOutput.size(), reference.size());
  for (size_t k = 0; k < reference.size(); ++k) {
    SCOPED_TRACE(reference[k].name);
    const PlayedOutput& ref = reference[k];
    const PlayedOutput& out = damaged[k];
    // The first input position of a packet of the output's stream that begins at or after the damage's end.
    int64_t packet = INT64_MAX;
    for (const ProbePacket& p : packets) {
      // If no packet qualifies, packet stays at INT64_MAX, the search below runs to the end and
      // the output is skipped.
      if (p.streamIndex == streamOfOutput[k] && p.pos && *p.pos >= damage.resumeAt)
        packet = std::min(packet, *p.pos);
    }
    size_t first = 0;  // the reference's first range of that packet or later
    while (first < ref.ranges.size() && ref.ranges[first].position < packet) ++first;
    // No range of the stream begins after the damage: its units are longer than what is left.
    if (first == ref.ranges.size()) continue;
    // OffsetOf also finds a position in the middle of a range, so the damaged play may divide the
    // payload differently. With a shift of 3100, reference position 6400 is looked up at 3300.
    const int64_t at = OffsetOf(out, ref.ranges[first].position - damage.shift);
    ASSERT_GE(at, 0) << "no payload of input position " << ref.ranges[first].position;
    // Both ends are given, so a missing or surplus tail fails as well as a differing byte.
    EXPECT_TRUE(std::equal(out.bytes.begin() + at, out.bytes.end(),
                           ref.bytes.begin() + long(ref.ranges[first].offset), ref.bytes.end()))
        << "the payload differs after input position " << ref.ranges[first].position;
    std::optional<SPL::RefTime> offset;
    int timedAfterJump = 0;
    for (size_t j = first; j < ref.ranges.size(); ++j) {
      if (ref.ranges[j].time == SPL::TIME_NONE) continue;
      // A timed reference range must also begin a range in the damaged play, and that range must
      // be timed. Ranges untimed in the reference were passed over above, whatever the damaged
      // play has there.
      const RecordedRange* r = RangeAt(out, ref.ranges[j].position - damage.shift);
      ASSERT_TRUE(r && r->time != SPL::TIME_NONE) << "untimed at input position " << ref.ranges[j].position;
      // Behind a jump of the clock the first time comes before the program's streams are aligned again.
      if (!damage.sameTimes && !timedAfterJump++) continue;
      // Without a clock jump the offset is 0 and times must be equal. Behind a join the second
      // timed range sets it: reference times 100, 500, 900 against 0, 200, 600 skip the first
      // pair, take -300 from the second and find it again in the third.
      if (!offset) offset = damage.sameTimes ? 0 : r->time - ref.ranges[j].time;
      ASSERT_EQ(r->time - ref.ranges[j].time, *offset) << "at input position " << ref.ranges[j].position;
    }
  }
}

}  // namespace vqtest
