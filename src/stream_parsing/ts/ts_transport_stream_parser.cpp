#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace SPL_TS {

// Start-code length 1, minimum remainder 204; in the last pass a sync byte needs one packet behind it.
TSTransportStreamParser::TSTransportStreamParser()
    : SPL::BaseParserSimple(1, kMinRemaining, kSyncByte, 0, kPacketSize) {}

void TSTransportStreamParser::SetData(const uint8_t* data, uint32_t size) {
  SPL::BaseParserSimple::SetData(data, size);
  expected = resumeInSync ? data : nullptr;
  resumeInSync = false;
}

void TSTransportStreamParser::Reset() {
  SPL::BaseParserSimple::Reset();
  expected = nullptr;
  resumeInSync = false;
}

const uint8_t* TSTransportStreamParser::Search() {
  const uint32_t size = GetSize();
  const uint32_t margin = ScanMargin();
  // A packet expected in the bytes that the scan leaves for the next range stays expected there.
  const bool expectedInTail =
      expected != nullptr && static_cast<uint32_t>(expected - GetData()) + margin >= size;
  const uint8_t* p = SPL::BaseParserSimple::FindNext();
  if (!p) resumeInSync = expectedInTail;
  if (p != expected) expected = nullptr;
  return p;
}

bool TSTransportStreamParser::IsStartCode(const uint8_t* p) const {
  if (p[0] != kSyncByte) return false;
  if (p == expected || packetSize == kAnySize) return true;
  const uint8_t* const end = GetData() + GetSize();
  return end - p > packetSize && p[packetSize] == kSyncByte;
}

}  // namespace SPL_TS
