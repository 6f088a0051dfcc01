// The header stage of the AAC pipelines: parses the ADTS header at each syncword the scanner finds and
// hands it on as an event. Owns its header and event, refilled per frame; embedded in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"

namespace SPL_AAC {

class AACParserConsumer : public SPL::BaseParserConsumer {
 public:
  AACParserConsumer() = default;
  AACParserConsumer(const AACParserConsumer&) = delete;
  AACParserConsumer& operator=(const AACParserConsumer&) = delete;

  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override {
    if (!header_.Parse(unit, size)) return nullptr;
    event_.Set(position, unit, size, 0);
    return &event_;
  }

  const AACHdr& GetHeader() const { return header_; }

 private:
  AACHdr header_;
  SPL::BaseEventParser<AACHdr> event_{&header_};
};

}  // namespace SPL_AAC
