// An outside index of one elementary stream that the application hands the filter: which stream it
// indexes, and entry by entry a picture's media time, number, byte position and picture type. The filter
// implements it over the application's object (its IIndexConfig edge); tests implement it over a table.
// Every call answers kOk or a failure; navigation takes anything but kOk as failure.
#pragma once

#include <cstdint>
#include <string>

#include "stream_parsing/core/result_codes.h"

namespace DMX {

// One entry as the outside object gives it, in the order the getters are asked: time, number, position,
// picture type. A getter that fails leaves its field at 0 (the text empty).
struct NavIndexSourceEntry {
  int64_t time = 0;  // media time, 100 ns
  uint32_t number = 0;
  int64_t position = 0;   // byte position in the input
  std::string frameType;  // "I", "P", "B", "IDR" or anything else
};

class NavIndexSource {
 public:
  virtual ~NavIndexSource() = default;

  // The indexed stream's key, each part only when the object says it has it.
  virtual SPL::Result HasProgram(bool* has) = 0;
  virtual SPL::Result GetProgram(uint32_t* program) = 0;
  virtual SPL::Result HasPID(bool* has) = 0;
  virtual SPL::Result GetPID(uint32_t* pid) = 0;
  virtual SPL::Result HasStreamId(bool* has) = 0;
  virtual SPL::Result GetStreamId(uint32_t* streamId) = 0;  // the low 8 bits are the stream_id

  virtual SPL::Result GetCount(uint32_t* count) = 0;
  // Fills *entry for the entry at index (from 0); false when the object hands out no entry there.
  virtual bool GetEntry(uint32_t index, NavIndexSourceEntry* entry) = 0;
};

}  // namespace DMX
