// The outside index that the application handed the filter, as navigation reads it: the indexed stream's
// key, the duration and last picture number it implies, and the searches over its entries. Entries are read
// from the outside object at every access; nothing is cached. Owned by the index processor.
#pragma once

#include <cstdint>
#include <memory>

#include "navigation/index/nav_index_entry.h"
#include "navigation/seams/nav_index_source.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

class NavIndex {
 public:
  NavIndex() = default;
  NavIndex(const NavIndex&) = delete;
  NavIndex& operator=(const NavIndex&) = delete;
  virtual ~NavIndex() = default;

  // Installs source (null clears the index). False when the object fails a stream-key query; the object is
  // then not held (no index is in force), and the key stays as it was.
  bool SetIndex(std::unique_ptr<NavIndexSource> source);
  void Release() { source_.reset(); }
  bool HasIndex() const { return source_ != nullptr; }

  const SPL::StreamKey& GetKey() const { return key_; }
  int64_t GetDuration() const { return duration_; }
  uint64_t GetLastNumber() const { return lastNumber_; }
  uint64_t GetCount() const { return count_; }

  // An absent entry at or beyond the count, or where the object hands out none.
  NavIndexEntry GetEntry(uint64_t index) const;
  // Interpolation searches: an entry at or near the last one whose time (number) does not exceed the
  // target; absent when the index has no searchable entries.
  NavIndexEntry FindByTime(int64_t time) const;
  NavIndexEntry FindByNumber(uint64_t number) const;
  static uint32_t Interpolate(uint64_t target, uint64_t lowKey, uint32_t lowIndex, uint64_t highKey,
                              uint32_t highIndex);
  // The neighbourhood of a search result: back to the key picture before the one that opens start's own
  // group, forward to the third "I" entry from start. Returns the list's size.
  uint32_t CollectNearby(const NavIndexEntry& start, NavIndexEntryList* list, uint32_t keyType) const;
  // The group of pictures that holds entry and the one after it, delimited by key pictures; the last entry
  // of the index only marks the end of the last group.
  bool CollectGopPair(const NavIndexEntry& entry, NavIndexEntryList* gop, NavIndexEntryList* nextGop,
                      uint32_t keyType) const;

 private:
  // The indexed stream's key from the object's queries; false when one of them fails.
  bool ReadStreamKey(SPL::StreamKey* key) const;
  template <typename KeyOf>
  NavIndexEntry Find(uint64_t target, uint64_t highKey, KeyOf keyOf) const;
  // The first index above from whose entry has the key type; the last index (count - 1) when none does,
  // the count when from is the last index.
  uint32_t NextKey(uint32_t from, uint32_t keyType) const;

  SPL::StreamKey key_{};
  std::unique_ptr<NavIndexSource> source_;
  int64_t duration_ = 0;
  uint64_t lastNumber_ = 0;
  uint64_t count_ = 0;
};

}  // namespace DMX
