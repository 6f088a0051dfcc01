/*
 * Walks the buffer's units with a local program-stream parser and looks for enough evidence of a
 * system stream, either pack headers counted wherever they occur or packets chained by their
 * lengths. Both probes mark the detector as detected at the moment the evidence suffices, and
 * return false once the units run out.
 */
#include "stream_parsing/system/ss_system_stream_descriptor.h"

#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/system/ss_pack_header.h"
#include "stream_parsing/system/ss_packet_header.h"

namespace SPL_SS {

namespace {
constexpr uint32_t kPacksNeeded = 6;
constexpr uint32_t kChainedPackets = 3;  // chained packets after the first
constexpr uint32_t kNoLengthStep = 4;
}  // namespace

bool SSSystemStreamDescriptor::DetectPacks(const uint8_t* data, uint32_t size) {
  SPL_PS::PSProgramStreamParser parser;
  parser.SetData(data, size);
  SSHdrPack pack;
  uint32_t packs = 0;
  while (const uint8_t* unit = parser.FindNext()) {
    // A unit that fails to parse leaves the count as it is, so other units may lie between the
    // packs.
    if (pack.Parse(unit, parser.GetUnitSize()) && ++packs == kPacksNeeded) {
      SetDetected(true);
      return true;
    }
  }
  return false;
}

bool SSSystemStreamDescriptor::DetectPackets(const uint8_t* data, uint32_t size) {
  SPL_PS::PSProgramStreamParser parser;
  parser.SetData(data, size);
  SSHdrPacket packet;
  const uint8_t* last = nullptr;
  while (const uint8_t* unit = parser.FindNext()) {
    if (packet.Parse(unit, parser.GetUnitSize())) {
      last = unit;
      break;
    }
  }
  if (!last) return false;

  for (uint32_t count = 0;;) {
    const uint32_t length = packet.GetPacketLength();
    // A zero length gives no position for the next packet, so the search moves four bytes on and
    // accepts the next unit that parses, wherever it lies.
    parser.Skip(length ? length : kNoLengthStep);
    const uint8_t* unit = parser.FindNext();
    if (!unit) return false;
    if (length) {
      if (unit != last + length || !packet.Parse(unit, parser.GetUnitSize())) return false;
    } else {
      while (!packet.Parse(unit, parser.GetUnitSize())) {
        parser.Skip(kNoLengthStep);
        unit = parser.FindNext();
        if (!unit) return false;
      }
    }
    // The fourth follower ends the chain: count goes 1, 2, 3, 4 and only 4 exceeds 3.
    if (++count > kChainedPackets) {
      SetDetected(true);
      return true;
    }
    last = unit;
  }
}

}  // namespace SPL_SS
