// The receiving side of a processor: what a stream implements to take header events and routed payload.
// In a stream class it is the second base, after BaseStream (or BaseRelation).
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/consume_info.h"

namespace SPL {

class BaseEventConsumer {
 public:
  virtual ~BaseEventConsumer() = default;

  // A unit recognised by a parser consumer. The receiver tests the event's kind (BaseEvent::As) against
  // the headers it handles in its format's fixed order and runs the first match; it sets info->consumed.
  virtual bool OnEvent(BaseEvent* event, ConsumeInfo* info) = 0;
  // Bytes routed here because this consumer is the pending target; it writes consumed, remaining, target.
  virtual bool OnData(int64_t position, const uint8_t* data, uint32_t size, ConsumeInfo* info,
                      uint8_t flag) = 0;
  // Bytes in which a processor call found no unit; ignored.
  virtual bool OnUnparsedData(int64_t /*position*/, const uint8_t* /*data*/, uint32_t /*size*/) {
    return true;
  }
  // Forgets the per-stream parse state.
  virtual void Reset() = 0;
};

}  // namespace SPL
