#include "stream_parsing/pva/pva_stream_descriptor.h"

#include "stream_parsing/pva/pva_parser.h"

namespace SPL_PVA {

namespace {
constexpr uint32_t kChainedPackets = 5;  // chained packets after the first that make a PVA stream
}

bool PVAStreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  header.Reset();
  PVAParser parser;
  parser.SetData(data, size);
  const uint8_t* previous = nullptr;
  while (const uint8_t* unit = parser.FindNext()) {
    if (header.Parse(unit, parser.GetUnitSize())) {
      previous = unit;
      break;
    }
  }
  if (!previous) return false;

  for (uint32_t count = 0;;) {
    parser.Skip(header.packetLength);
    const uint8_t* unit = parser.FindNext();
    if (!unit || unit != previous + header.packetLength) return false;
    PVAHdr next;
    if (!next.Parse(unit, parser.GetUnitSize())) return false;
    // The run is long enough, or the buffer ends before another two packets of this size could follow.
    if (++count > kChainedPackets ||
        parser.GetUnitSize() - PVAParser::kStartCodeLength < 2 * next.packetLength) {
      SetDetected(true);
      return true;
    }
    header = next;
    previous = unit;
  }
}

}  // namespace SPL_PVA
