// The scanner and header stage of PVA streams: a unit starts at the letters "AV"; the consumer turns it
// into a PVA header event. A processor owns one of each by value; the consumer owns its header and event.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/pva/pva_header.h"

namespace SPL_PVA {

class PVAParser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 4;
  static constexpr uint32_t kMinRemaining = 48;

  PVAParser() : BaseParserSimple(kStartCodeLength, kMinRemaining, 'A', 0, 2) {}
  bool IsStartCode(const uint8_t* p) const override { return p[0] == 'A' && p[1] == 'V'; }
};

class PVAParserConsumer : public SPL::BaseParserConsumer {
 public:
  PVAParserConsumer() = default;
  PVAParserConsumer(const PVAParserConsumer&) = delete;
  PVAParserConsumer& operator=(const PVAParserConsumer&) = delete;

  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override {
    if (!header_.Parse(data, size)) return nullptr;
    event_.Set(position, data, size, 0);
    return &event_;
  }

 private:
  PVAHdr header_;
  SPL::BaseEventParser<PVAHdr> event_{&header_};
};

}  // namespace SPL_PVA
