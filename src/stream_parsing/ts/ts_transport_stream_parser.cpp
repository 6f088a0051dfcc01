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

const uint8_t* TSTransportStreamParser::FindNext() {
  const uint32_t size = GetSize();
  const uint32_t margin = ScanMargin();
  const uint32_t position = GetPosition();
  // In sync, the scan resumes exactly where the last packet taken ended, and a sync byte there is the next
  // packet: the general search would find it at its first byte and take it on that byte alone.
  if (expected != nullptr && expected == GetData() + position && size > margin && position < size - margin &&
      *expected == kSyncByte) {
    SetPosition(position + GetStartCodeLength());
    return expected;
  }
  // A packet expected in the bytes that the scan leaves for the next range stays expected there.
  const bool expectedInTail =
      expected != nullptr && static_cast<uint32_t>(expected - GetData()) + margin >= size;
  const uint8_t* p = SPL::BaseParserSimple::FindNext();
  if (!p) resumeInSync = expectedInTail;
  if (p != expected) expected = nullptr;
  return p;
}

void TSTransportStreamParser::Skip(uint32_t n) {
  SPL::BaseParserSimple::Skip(n);
  expected = GetData() + GetPosition();
}

bool TSTransportStreamParser::IsStartCode(const uint8_t* p) const {
  if (p[0] != kSyncByte) return false;
  if (p == expected || packetSize == kAnySize) return true;
  const uint8_t* const end = GetData() + GetSize();
  return end - p > packetSize && p[packetSize] == kSyncByte;
}

SPL::BaseEventParser<TSPacketHdr>* TSTransportStreamParserConsumer::Consume(int64_t position,
                                                                            const uint8_t* data,
                                                                            uint32_t size) {
  if (size < kPacketSize || !header.ParseWith(data, size, &field)) return nullptr;
  event.Set(position, data, size, 0);
  return &event;
}

}  // namespace SPL_TS
