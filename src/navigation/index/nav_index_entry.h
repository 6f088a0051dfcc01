// One entry of an outside index as navigation holds it, and a list of entries with the searches that the
// index seek and the reverse-play step run over the neighbourhood of a result. The list keeps the order in
// which the entries were collected; its searches go by picture number.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string_view>

namespace DMX {

// Picture types of an index entry.
enum NavIndexFrameType : uint32_t {
  kIndexFrameOther = 0,
  kIndexFrameI = 1,
  kIndexFrameP = 2,
  kIndexFrameB = 3,
  kIndexFrameIDR = 5,
};

// "I", "P", "B" and "IDR" in any case; everything else is kIndexFrameOther.
NavIndexFrameType ParseIndexFrameType(std::string_view text);

struct NavIndexEntry {
  bool present = false;  // the outside index handed out an entry here; an absent entry is all zeros
  uint32_t index = 0;    // place in the outside index, from 0
  int64_t time = 0;      // media time, 100 ns
  uint32_t number = 0;   // picture number
  int64_t position = 0;  // byte position in the input
  uint32_t frameType = kIndexFrameOther;
};

class NavIndexEntryList : public std::list<NavIndexEntry> {
 public:
  // Of equal numbers the later in list order wins, in both.
  std::optional<NavIndexEntry> LowestNumber() const;
  std::optional<NavIndexEntry> HighestNumber() const;
  // The first entry with that number.
  std::optional<NavIndexEntry> FindNumber(uint32_t number) const;
  // The list position of the first entry with the same number as entry, or end().
  const_iterator FindNode(const NavIndexEntry& entry) const;
  // The entry that holds t (or n): walking the numbers upwards, the last entry whose time (number) does not
  // exceed the target. A target before every entry gives the highest-numbered one.
  std::optional<NavIndexEntry> FindAtOrBeforeTime(int64_t t) const;
  std::optional<NavIndexEntry> FindAtOrBeforeNumber(uint64_t n) const;
  // Drops every entry before the key picture at or before entry (by number); unchanged when the numbers
  // below entry break off before a key picture.
  void TrimToKey(const NavIndexEntry& entry, uint32_t keyType);

 private:
  template <typename Key>
  std::optional<NavIndexEntry> FindAtOrBefore(Key key) const;
};

}  // namespace DMX
