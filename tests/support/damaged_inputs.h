// Files damaged as real ones are: cut at an odd point, a stretch of bytes flipped, a hole of zeros, two
// pieces joined mid-packet, and single bytes flipped all over. The inputs they are made from (every container
// and a few raw streams) come with FFmpeg's table of where each stream's packets begin, and with the check
// that an output is exact again once the damage is behind. The engine's table plays them through the native
// driver, the graph's through the module itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace vqtest {

struct DamageInput {
  std::string label;
  std::function<Bytes()> bytes;
  bool streamParser = false;        // raw audio is the stream parser's
  std::string packets;              // FFmpeg's packet table of the file
  std::vector<int> streamOfOutput;  // the packet table's stream index of each output, in output order
  std::vector<ProbePacket> (*table)(const DamageInput&) = nullptr;
  // The most that a packet begun before a join can take of what follows it: a transport packet, a pack, a
  // raw stream's longest unit.
  int64_t packetLength = 2048;
};

// Every container the demultiplexer reads (transport streams of each packet size, program and system
// streams, PVA).
const std::vector<DamageInput>& DamagedContainers();
// Raw video through the demultiplexer and raw audio through the stream parser.
const std::vector<DamageInput>& DamagedRawStreams();

// One damaged form of an input.
struct Damage {
  enum class Kind { kCut, kFlip, kZeros, kSplice, kScatter };
  Kind kind;
  std::string label;
  Bytes bytes;
  size_t cut = 0;         // a cut: the bytes it keeps
  int64_t resumeAt = 0;   // a stretch or a join: where, in the undamaged file, the damage is behind
  int64_t shift = 0;      // a damaged input position plus shift is the undamaged file's
  bool sameTimes = true;  // false: behind a join the clock jumps, so times keep one offset of their own
};

// Cuts at four odd points, three stretches of 301 flipped bytes, a hole of 70,001 zeros (more than an input
// buffer) from 40 % in, the first third joined mid-packet to the last third, and one byte in every 997
// flipped over the middle of the file (no stretch of it is whole: it must only be refused or played to its
// end).
std::vector<Damage> Damages(const DamageInput& input, const Bytes& original);

// One output of a play: its ranges (input position, offset in bytes, length, time) and the bytes they join.
struct PlayedOutput {
  std::string name;
  std::vector<RecordedRange> ranges;
  Bytes bytes;
  int endOfStreams = 0;
};

// The native driver's play of bytes, read in odd sizes so that no damage lines up with a window.
struct NativePlay {
  SPL::Result connected = SPL::rc::kOk;
  bool readAll = false;
  std::vector<PlayedOutput> outputs;
};
NativePlay PlayDamagedNatively(const Bytes& bytes, bool streamParser, uint32_t readSize = 4099);

// Everything up to the last packet that ends before the cut is as in the whole file.
void ExpectSameBeforeCut(const std::vector<PlayedOutput>& reference,
                         const std::vector<PlayedOutput>& cutShort, size_t cut);

// Every output of damaged is exact from the first packet of its stream that begins at or after
// damage.resumeAt in the reference: the payload from there to the end is the reference's, from the same
// input positions (moved by the damage's shift), and every timed range of it comes with the reference's time
// (or, behind a join, with the reference's time moved by one constant offset). How the payload is divided
// into ranges may differ.
void ExpectExactAfterDamage(const std::vector<PlayedOutput>& reference,
                            const std::vector<PlayedOutput>& damaged, const std::vector<ProbePacket>& packets,
                            const std::vector<int>& streamOfOutput, const Damage& damage);

}  // namespace vqtest
