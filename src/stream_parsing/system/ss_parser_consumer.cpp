/*
 * Tries the three headers in turn; the first that parses supplies the event. Headers and events
 * are reused, and null means that none matched.
 */
#include "stream_parsing/system/ss_parser_consumer.h"

namespace SPL_SS {

SPL::BaseEvent* SSParserConsumer::Consume(int64_t position, const uint8_t* data, uint32_t size) {
  SPL::BaseEvent* event = nullptr;
  if (pack_.Parse(data, size))
    event = &packEvent_;
  else if (packet_.Parse(data, size))
    event = &packetEvent_;
  else if (system_.Parse(data, size))
    event = &systemEvent_;
  if (event) event->Set(position, data, size, 0);
  return event;
}

}  // namespace SPL_SS
