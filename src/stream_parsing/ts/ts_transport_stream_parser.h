// The scanner and header stage of the transport-stream pipeline: one packet event per transport packet of
// 188 bytes, alone or in 192-byte (4-byte prefix) or 204-byte (16 parity bytes) units.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/ts/ts_adaptation_field.h"
#include "stream_parsing/ts/ts_packet_hdr.h"

namespace SPL_TS {

// Finds sync bytes. Where the last packet taken says the next one begins, one sync byte is enough; anywhere
// else (the start, after a seek or damage) a second one must follow a packet further on, so that a stray
// 0x47 in a payload does not pass for a packet.
class TSTransportStreamParser final : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kMinRemaining = 204;
  // A packet size of 0 takes every sync byte alone: the probe measures the distances itself.
  static constexpr uint8_t kAnySize = 0;

  TSTransportStreamParser();

  void SetPacketSize(uint8_t size) { packetSize = size; }
  uint8_t GetPacketSize() const { return packetSize; }

  void SetData(const uint8_t* data, uint32_t size) override;
  void Reset() override;
  // In sync, the scan resumes exactly where the last packet taken ended, and a sync byte there is the next
  // packet: the general search would find it at its first byte and take it on that byte alone. Inline, as
  // is Skip: they run once per packet.
  const uint8_t* FindNext() override {
    const uint32_t size = GetSize();
    const uint32_t position = GetPosition();
    if (expected != nullptr && expected == GetData() + position && position + ScanMargin() < size &&
        *expected == kSyncByte) {
      SetPosition(position + GetStartCodeLength());
      return expected;
    }
    return Search();
  }
  // Inline for the same reason; the bytes from the unit's first byte to the end of the range.
  uint32_t GetUnitSize() const override {
    const uint32_t position = GetPosition();
    return position != 0 ? GetSize() - position + GetStartCodeLength() : GetSize();
  }
  void Skip(uint32_t n) override {
    SPL::BaseParserSimple::Skip(n);
    expected = GetData() + GetPosition();
  }
  bool IsStartCode(const uint8_t* p) const override;

  // Whether the next range presented begins where the last packet taken ended.
  bool ResumesInSync() const { return resumeInSync; }
  // Leaves the parser as a scan of [data, data + size) does that took every packet in sync and stopped at
  // position, the first byte of the next packet, with too few bytes behind it: the next range resumes there.
  void EndInSync(const uint8_t* data, uint32_t size, uint32_t position) {
    SPL::BaseParserSimple::SetData(data, size);
    SetPosition(position);
    expected = nullptr;
    resumeInSync = true;
  }

 private:
  // The general search, out of sync.
  const uint8_t* Search();

  uint8_t packetSize = 204;
  const uint8_t* expected = nullptr;  // where the packet after the last one taken begins
  bool resumeInSync = false;          // the next range begins where the last packet taken ended
};

class TSTransportStreamParserConsumer : public SPL::BaseParserConsumer {
 public:
  TSTransportStreamParserConsumer() : event(&header) {}
  TSTransportStreamParserConsumer(const TSTransportStreamParserConsumer&) = delete;
  TSTransportStreamParserConsumer& operator=(const TSTransportStreamParserConsumer&) = delete;

  // size: the bytes from the sync byte to the end of the scanned window.
  SPL::BaseEventParser<TSPacketHdr>* Consume(int64_t position, const uint8_t* data, uint32_t size) override {
    if (size < kPacketSize || !header.ParseWith(data, size, &field)) return nullptr;
    event.Set(position, data, size, 0);
    return &event;
  }
  void SetPacketSize(uint8_t size) { header.packetSize = size; }
  uint8_t GetPacketSize() const { return header.packetSize; }

 private:
  TSPacketHdr header;
  SPL::BaseEventParser<TSPacketHdr> event;
  TSAdaptationField field;
};

}  // namespace SPL_TS
