#include "stream_parsing/ps/detect_pes.h"

#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

namespace {
// A packet needs this many bytes behind its end before the unit that follows it can be judged.
constexpr uint32_t kFollowMargin = 32;
// Where a packet gives no length, the next search starts this far behind its start code.
constexpr uint32_t kNoLengthStep = 4;
// Chained packets after the first that make a run of PES packets.
constexpr uint32_t kChainedPackets = 3;
}  // namespace

bool DetectPES::DetectProgramStream(const uint8_t* data, uint32_t size) {
  PSProgramStreamParser parser;
  parser.SetData(data, size);
  PSPackHeader pack;
  PSPesPacket pes;
  bool packSeen = false;
  bool pesSeen = false;
  while (const uint8_t* unit = parser.FindNext()) {
    if (pack.Parse(unit, parser.GetUnitSize())) {
      if (pesSeen) return true;
      packSeen = true;
      continue;
    }
    if (!pes.Parse(unit, parser.GetUnitSize(), true)) continue;
    const uint32_t length = pes.GetPacketLength();
    if (length == 0) {
      pesSeen = true;
      continue;
    }
    if (parser.GetUnitSize() <= length + kFollowMargin) continue;
    parser.Skip(length);
    const uint8_t* next = parser.FindNext();
    if (!next) break;
    if (pack.Parse(next, parser.GetUnitSize())) return true;
    if (pes.Parse(next, parser.GetUnitSize(), true)) {
      pesSeen = true;
      if (packSeen) return true;
    }
  }
  return false;
}

bool DetectPES::DetectPESStream(const uint8_t* data, uint32_t size) {
  PSProgramStreamParser parser;
  parser.SetData(data, size);
  PSPesPacket pes;
  const uint8_t* last = nullptr;
  while (const uint8_t* unit = parser.FindNext()) {
    if (pes.Parse(unit, parser.GetUnitSize(), true)) {
      last = unit;
      break;
    }
  }
  if (!last || pes.streamId == static_cast<uint8_t>(StreamId::kPadding)) return false;

  for (uint32_t count = 0;;) {
    const uint32_t length = pes.GetPacketLength();
    parser.Skip(length ? length : kNoLengthStep);
    const uint8_t* unit = parser.FindNext();
    if (!unit) return false;
    if (length) {
      if (unit != last + length || !pes.Parse(unit, parser.GetUnitSize(), true)) return false;
    } else {
      while (!pes.Parse(unit, parser.GetUnitSize(), true)) {
        parser.Skip(kNoLengthStep);
        unit = parser.FindNext();
        if (!unit) return false;
      }
    }
    if (++count > kChainedPackets) return true;
    last = unit;
  }
}

}  // namespace SPL_PS
