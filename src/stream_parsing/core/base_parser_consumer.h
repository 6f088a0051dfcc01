// The header stage of a pipeline: tries the format's header classes on a unit in a fixed order and returns
// the filled event of the first that parses. It owns its header records and one event per header class,
// refilled in place; records it keeps between units survive Reset.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"

namespace SPL {

class BaseParserConsumer {
 public:
  virtual ~BaseParserConsumer() = default;
  // size runs from the unit's first byte to the end of the scanned range. Null when no header parses.
  virtual BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) = 0;
  virtual void Reset() {}
};

}  // namespace SPL
