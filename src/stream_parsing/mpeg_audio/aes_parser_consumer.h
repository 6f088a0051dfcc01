// The header stage of MPEG audio: one frame-header parse per sync word. Owns the header and its event;
// embedded in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace SPL_AES {

class AESParserConsumer : public SPL::BaseParserConsumer {
 public:
  AESParserConsumer() : event_(&header) {}

  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override {
    if (!header.Parse(unit, size)) return nullptr;
    event_.Set(position, unit, size, 0);
    return &event_;
  }

  AESHdr header;

 private:
  SPL::BaseEventParser<AESHdr> event_;
};

}  // namespace SPL_AES
