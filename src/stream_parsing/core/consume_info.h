// The record by which a stream tells its processor how many bytes of a unit it took, and which consumer is
// owed the payload that follows. The processor owns one, kept from call to call; streams fill it.
#pragma once

#include <cstdint>

namespace SPL {

class BaseEventConsumer;

struct ConsumeInfo {
  // `remaining` value: the payload is owed up to the next start code.
  static constexpr uint32_t kToNextStartCode = 0xFFFFFFFF;

  void Clear() { *this = ConsumeInfo(); }

  uint32_t consumed = 0;   // bytes taken from the start of the event's data (or of the OnData chunk)
  uint32_t remaining = 0;  // payload bytes still owed to target beyond what was presented
  BaseEventConsumer* target = nullptr;  // receives the owed bytes through OnData; null when nothing is owed
};

}  // namespace SPL
