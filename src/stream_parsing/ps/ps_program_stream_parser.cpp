/*
 * Tries the three header parsers in turn and returns the consumer's own event for the first match,
 * so the caller must use it before the next Consume call refills it.
 */
#include "stream_parsing/ps/ps_program_stream_parser.h"

namespace SPL_PS {

PSProgramStreamParserConsumer::PSProgramStreamParserConsumer() = default;

SPL::BaseEvent* PSProgramStreamParserConsumer::Consume(int64_t position, const uint8_t* data, uint32_t size) {
  SPL::BaseEvent* event = nullptr;
  if (pack_.Parse(data, size))
    event = &packEvent_;
  else if (pes_.Parse(data, size, true) && size >= pes_.GetCompleteLength())
    event = &pesEvent_;
  else if (system_.Parse(data, size))
    event = &systemEvent_;
  if (event) event->Set(position, data, size, 0);
  return event;
}

}  // namespace SPL_PS
