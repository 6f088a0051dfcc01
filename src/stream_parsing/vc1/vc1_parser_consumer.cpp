#include "stream_parsing/vc1/vc1_parser_consumer.h"

namespace SPL_VC1 {

// Field pictures, slices, user data, end-of-sequence units, skipped frames and everything before the first
// good sequence layer yield no event.
SPL::BaseEvent* VC1ParserConsumer::Consume(int64_t position, const uint8_t* data, uint32_t size) {
  SPL::BaseEvent* event = nullptr;
  if (sequence_.IsValid()) {
    if (picture_.Parse(data, size, sequence_))
      event = &pictureEvent_;
    else if (entryPoint_.Parse(data, size, sequence_))
      event = &entryPointEvent_;
  }
  if (!event && scratchSequence_.Parse(data, size)) {
    sequence_ = scratchSequence_;
    event = &sequenceEvent_;
  }
  if (event) event->Set(position, data, size, 0);
  return event;
}

}  // namespace SPL_VC1
