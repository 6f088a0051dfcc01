// The header stage of AC-3: one sync-frame header parse per sync word. Owns the header and its event;
// embedded in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"

namespace SPL_AC3 {

class AC3ParserConsumer : public SPL::BaseParserConsumer {
 public:
  AC3ParserConsumer() : event_(&header) {}

  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override {
    if (!header.Parse(unit, size)) return nullptr;
    event_.Set(position, unit, size, 0);
    return &event_;
  }

  AC3Hdr header;

 private:
  SPL::BaseEventParser<AC3Hdr> event_;
};

}  // namespace SPL_AC3
