#include "navigation/index/nav_index_entry.h"

#include <cctype>
#include <set>

namespace DMX {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

NavIndexFrameType ParseIndexFrameType(std::string_view text) {
  if (EqualsNoCase(text, "I")) return kIndexFrameI;
  if (EqualsNoCase(text, "P")) return kIndexFrameP;
  if (EqualsNoCase(text, "B")) return kIndexFrameB;
  if (EqualsNoCase(text, "IDR")) return kIndexFrameIDR;
  return kIndexFrameOther;
}

std::optional<NavIndexEntry> NavIndexEntryList::LowestNumber() const {
  std::optional<NavIndexEntry> best;
  for (const NavIndexEntry& e : *this) {
    if (!best || e.number <= best->number) best = e;
  }
  return best;
}

std::optional<NavIndexEntry> NavIndexEntryList::HighestNumber() const {
  std::optional<NavIndexEntry> best;
  for (const NavIndexEntry& e : *this) {
    if (!best || e.number >= best->number) best = e;
  }
  return best;
}

std::optional<NavIndexEntry> NavIndexEntryList::FindNumber(uint32_t number) const {
  for (const NavIndexEntry& e : *this) {
    if (e.number == number) return e;
  }
  return std::nullopt;
}

NavIndexEntryList::const_iterator NavIndexEntryList::FindNode(const NavIndexEntry& entry) const {
  for (auto it = begin(); it != end(); ++it) {
    if (it->number == entry.number) return it;
  }
  return end();
}

// The walk visits the numbers present in the list in ascending order; numbers absent from it are skipped.
template <typename Key>
std::optional<NavIndexEntry> NavIndexEntryList::FindAtOrBefore(Key key) const {
  std::optional<NavIndexEntry> b = LowestNumber();
  if (!b) return std::nullopt;
  // A target at the first entry, or before every entry (an index whose times begin after 0), is the first
  // entry's: the walk below would end on the last one, groups of pictures past the target.
  if (key(*b) >= 0) return b;
  std::set<uint32_t> numbers;
  for (const NavIndexEntry& e : *this) numbers.insert(e.number);
  for (auto m = numbers.upper_bound(b->number); m != numbers.end(); ++m) {
    const std::optional<NavIndexEntry> x = FindNumber(*m);
    // key() < 0: the entry lies before the target, 0 at it, > 0 after it.
    if (key(*b) <= 0 && key(*x) > 0) return b;
    b = x;
  }
  return b;
}

std::optional<NavIndexEntry> NavIndexEntryList::FindAtOrBeforeTime(int64_t t) const {
  return FindAtOrBefore([t](const NavIndexEntry& e) { return e.time < t ? -1 : (e.time == t ? 0 : 1); });
}

std::optional<NavIndexEntry> NavIndexEntryList::FindAtOrBeforeNumber(uint64_t n) const {
  return FindAtOrBefore([n](const NavIndexEntry& e) { return e.number < n ? -1 : (e.number == n ? 0 : 1); });
}

void NavIndexEntryList::TrimToKey(const NavIndexEntry& entry, uint32_t keyType) {
  std::optional<NavIndexEntry> key;
  if (entry.frameType == keyType) key = entry;
  for (uint32_t number = entry.number; !key && number > 0;) {
    --number;
    const std::optional<NavIndexEntry> e = FindNumber(number);
    if (!e) return;
    if (e->frameType == keyType) key = e;
  }
  if (!key) return;
  erase(begin(), FindNode(*key));
}

}  // namespace DMX
