#include "stream_parsing/ts/ts_stream_descriptor.h"

#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace SPL_TS {

namespace {

bool IsUnitSize(int64_t d) { return d == 188 || d == 192 || d == 204; }

}  // namespace

// Six sync bytes whose packet headers parse, each at the same distance from the one before. A break starts
// a new run at the sync byte that broke it, uncounted.
bool TSStreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  TSTransportStreamParser parser;
  parser.SetPacketSize(TSTransportStreamParser::kAnySize);
  parser.SetData(data, size);
  uint32_t run = 0;
  const uint8_t* previous = nullptr;
  int64_t distance = 0;
  bool haveDistance = false;  // measured in the current run
  while (const uint8_t* p = parser.FindNext()) {
    if (!header.Parse(p, static_cast<uint32_t>(data + size - p))) {
      run = 0;
      haveDistance = false;
      continue;
    }
    parser.Skip(kPacketSize);
    if (previous) {
      const int64_t d = p - previous;
      if (!IsUnitSize(d) || (haveDistance && d != distance)) {
        run = 0;
        haveDistance = false;
        previous = p;
        continue;
      }
      distance = d;
      haveDistance = true;
    }
    ++run;
    previous = p;
    if (run >= kRunLength) {
      packetSize = static_cast<uint32_t>(distance);
      SetDetected(true);
      return true;
    }
  }
  return false;
}

}  // namespace SPL_TS
