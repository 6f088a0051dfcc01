// An outside index over a table, as an application would hand one to the filter: entries in index order,
// each with its time, number, position and picture type, and the key of the indexed stream. Calls can be
// made to fail, and the calls are counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "navigation/seams/nav_index_source.h"

namespace vqtest {

class TableIndexSource : public DMX::NavIndexSource {
 public:
  struct Entry {
    int64_t time;
    uint32_t number;
    int64_t position;
    std::string type;
  };

  explicit TableIndexSource(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // A group-of-pictures pattern ("IBBPBBP...") repeated over count pictures, numbered from 1, one frame
  // duration and bytesPerPicture apart; key is the type text of each pattern's first picture.
  static std::vector<Entry> Pattern(const std::string& pattern, uint32_t count, int64_t frameDuration,
                                    int64_t bytesPerPicture, const std::string& key = "I") {
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
      const char c = pattern[i % pattern.size()];
      const std::string type = c == 'I' ? key : std::string(1, c);
      entries.push_back({int64_t{i} * frameDuration, i + 1, int64_t{i} * bytesPerPicture, type});
    }
    return entries;
  }

  SPL::Result HasProgram(bool* has) override { return Answer(&hasProgram, has); }
  SPL::Result GetProgram(uint32_t* v) override { return Answer(&program, v); }
  SPL::Result HasPID(bool* has) override { return Answer(&hasPid, has); }
  SPL::Result GetPID(uint32_t* v) override { return Answer(&pid, v); }
  SPL::Result HasStreamId(bool* has) override { return Answer(&hasStreamId, has); }
  SPL::Result GetStreamId(uint32_t* v) override { return Answer(&streamId, v); }
  SPL::Result GetCount(uint32_t* count) override {
    *count = static_cast<uint32_t>(entries_.size());
    return SPL::rc::kOk;
  }
  bool GetEntry(uint32_t index, DMX::NavIndexSourceEntry* entry) override {
    ++entryReads;
    if (index >= entries_.size()) return false;
    const Entry& e = entries_[index];
    *entry = {e.time, e.number, e.position, e.type};
    return true;
  }

  bool hasProgram = false;
  uint32_t program = 0;
  bool hasPid = false;
  uint32_t pid = 0;
  bool hasStreamId = true;
  uint32_t streamId = 0x1E0;  // only the low 8 bits count
  bool failKeyQueries = false;
  uint64_t entryReads = 0;

 private:
  template <typename T>
  SPL::Result Answer(const T* value, T* out) {
    if (failKeyQueries) return SPL::rc::kFail;
    *out = *value;
    return SPL::rc::kOk;
  }

  std::vector<Entry> entries_;
};

}  // namespace vqtest
