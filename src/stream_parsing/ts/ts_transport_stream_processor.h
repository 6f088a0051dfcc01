// The driver of the transport-stream pipeline: the processor's contract over the transport scanner, header
// stage and a transport stream, with a direct loop for the window that playing presents nearly always. Owned
// by whoever builds the pipeline, as any processor.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ts/ts_adaptation_field.h"
#include "stream_parsing/ts/ts_packet_hdr.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace SPL_TS {

template <class Stream>
class TSTransportStreamProcessor final
    : public SPL::ParserProcessor<TSTransportStreamParser, TSTransportStreamParserConsumer, Stream> {
  using Base = SPL::ParserProcessor<TSTransportStreamParser, TSTransportStreamParserConsumer, Stream>;
  // A transport stream takes each packet whole (OnPacket's first step), which the direct loop relies on.
  static_assert(std::is_base_of_v<TSTransportStream, Stream>);

 public:
  // A window that begins where the last packet taken ended and holds a packet every packet size from there,
  // each with a sync byte and an adaptation field that parses, is scanned in sync from packet to packet: the
  // loop takes the same packets, in the same order and with the same flags, and leaves the same state,
  // without the scanner's search machinery per packet. Any other window takes the general scan.
  bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
               uint8_t unitStart) override {
    const uint32_t stride = this->consumer_.GetPacketSize();
    const uint32_t margin = this->parser_.GetMinRemaining();
    if (!InSyncThroughout(data, size, stride, margin))
      return Base::Process(position, data, size, discontinuity, unitStart);
    uint32_t at = 0;
    do {
      // A packet event, as the checks above make sure: straight to the packet's handler.
      SPL::BaseEventParser<TSPacketHdr>* event = this->consumer_.Consume(position + at, data + at, size - at);
      if (discontinuity) {
        event->SetFlag(1);
        discontinuity = 0;
      }
      this->stream_.OnPacket(event, &this->pending_);
      at += stride;
    } while (at + margin < size);
    this->pending_.consumed = 0;
    this->processed_ = at;
    this->carrySkip_ = 0;
    this->parser_.EndInSync(data, size, at);
    return true;
  }
  SPL::ParserProcessorBase* Clone() const override { return new (std::nothrow) TSTransportStreamProcessor(); }

 private:
  bool InSyncThroughout(const uint8_t* data, uint32_t size, uint32_t stride, uint32_t margin) const {
    if (!this->parser_.ResumesInSync() || stride < kPacketSize || size <= margin) return false;
    // Nothing owed and nothing taken: the general scan would begin at the window's first byte.
    if (this->pending_.remaining != 0 || this->pending_.consumed != 0) return false;
    for (uint32_t at = 0; at + margin < size; at += stride) {
      const uint8_t* const packet = data + at;
      if (packet[0] != kSyncByte) return false;
      // adaptation_field_control with a field (ISO/IEC 13818-1, 2.4.3.2), whose length must fit the packet.
      if ((packet[3] & 0x20) != 0 && packet[4] > TSAdaptationField::kMaxLength) return false;
    }
    return true;
  }
};

}  // namespace SPL_TS
