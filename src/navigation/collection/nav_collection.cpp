/*
 * Stores units by key and searches them within runs of contiguous units. A unit's flag describes
 * its link to the unit before it, so forward searches test the flag of the unit they move onto,
 * while backward searches test the flag of the unit they are about to leave. A failed search still
 * leaves a meaningful iterator in *out, which callers use to decide where to read next.
 */
#include "navigation/collection/nav_collection.h"

#include "navigation/collection/nav_collection_visitor.h"

namespace DMX {

namespace {
constexpr SPL::Result kFound = SPL::rc::kOk;
constexpr SPL::Result kNotFound = SPL::rc::kFalse;
constexpr bool IsData(uint32_t kind) { return kind != kUnitScanMarker; }
}  // namespace

void NavCollectionUnit::Accept(int64_t key, NavCollectionVisitor* visitor) { visitor->VisitUnit(key, this); }

void NavCollection::AddUnit(int64_t key, std::unique_ptr<NavCollectionUnit> unit, bool contiguous) {
  unit->contiguous = contiguous;
  auto [it, inserted] = try_emplace(key, nullptr);  // may throw; the unit is still held
  if (!inserted) {
    // A unit reached by a parse from 0 keeps its link when a later range starts at the same key;
    // otherwise the new parse would split a run already known to be whole.
    if (it->second->contiguous) unit->contiguous = true;
    // Iterators to this key stay valid after a replacement, but pointers to the old unit do not.
    delete it->second;
  }
  it->second = unit.release();
}

void NavCollection::Clear() {
  for (auto& [key, unit] : *this) delete unit;
  clear();
}

template <typename Match>
SPL::Result NavCollection::SearchForward(NavCollectionIterator from, NavCollectionIterator* out, bool advance,
                                         Match match) {
  *out = from;
  if (from == end()) return kNotFound;
  bool moved = false;
  if (advance) {
    ++*out;
    moved = true;
  }
  for (; *out != end(); ++*out, moved = true) {
    // The flag of the starting unit is not tested, as its link backwards does not matter here.
    // With units 10, 20 (flag set) and 30 (flag clear), a search from 10 without a match ends on
    // 20.
    if (moved && !(*out)->second->contiguous) {
      --*out;  // the last unit of the run
      return kNotFound;
    }
    if (match((*out)->second->kind)) return kFound;
  }
  return kNotFound;
}

SPL::Result NavCollection::FindNextOfKind(NavCollectionIterator from, NavCollectionIterator* out,
                                          uint32_t kind, bool advance) {
  return SearchForward(from, out, advance, [kind](uint32_t k) { return KindMatches(k, kind); });
}

SPL::Result NavCollection::NextDataUnit(NavCollectionIterator from, NavCollectionIterator* out,
                                        bool advance) {
  return SearchForward(from, out, advance, IsData);
}

SPL::Result NavCollection::FindPrevOfKind(NavCollectionIterator from, NavCollectionIterator* out,
                                          uint32_t kind, bool advance) {
  *out = from;
  if (empty() || (from == begin() && advance) || (from == end() && !advance)) return kNotFound;
  for (;;) {
    // The first step does not test the flag of from, so a search with advance can cross from the
    // first unit of a run into the run before it.
    if (advance) --*out;
    const NavCollectionUnit* unit = (*out)->second;
    if (KindMatches(unit->kind, kind)) return kFound;
    if (!unit->contiguous) return kNotFound;  // the first unit of its run
    advance = true;
    if (*out == begin()) return kNotFound;
  }
}

SPL::Result NavCollection::PrevDataUnit(NavCollectionIterator from, NavCollectionIterator* out,
                                        bool advance) {
  *out = from;
  if (empty()) return kNotFound;
  if (from == begin()) {
    if (advance) return kNotFound;
    return IsData(from->second->kind) ? kFound : kNotFound;
  }
  if (from == end() && !advance) return kNotFound;
  for (;;) {
    if (advance) {
      // Unlike the kind search, this one refuses to step back out of a unit that begins a run.
      if (*out != end() && !(*out)->second->contiguous) return kNotFound;
      --*out;
    }
    const NavCollectionUnit* unit = (*out)->second;
    if (IsData(unit->kind)) return kFound;
    if (!unit->contiguous) return kNotFound;
    if (*out == begin()) return kNotFound;
    advance = true;
  }
}

SPL::Result NavCollection::NextTimedUnit(NavCollectionIterator from, NavCollectionIterator* out,
                                         bool advance) {
  *out = from;
  for (;;) {
    if (NextDataUnit(*out, out, advance) != kFound) return kNotFound;
    // Later rounds must move on, or the same untimed unit would be found again without end.
    advance = true;
    if ((*out)->second->time != SPL::TIME_NONE) return kFound;
  }
}

SPL::Result NavCollection::PrevTimedUnit(NavCollectionIterator from, NavCollectionIterator* out,
                                         bool advance) {
  *out = from;
  for (;;) {
    if (PrevDataUnit(*out, out, advance) != kFound) return kNotFound;
    advance = true;
    if ((*out)->second->time != SPL::TIME_NONE) return kFound;
  }
}

bool NavCollection::IsContiguous(NavCollectionIterator first, NavCollectionIterator last) {
  // An empty range counts as contiguous, and reaching end() before last also ends the test with
  // true.
  for (auto it = first; it != last && it != end(); ++it) {
    if (!it->second->contiguous) return false;
  }
  return true;
}

NavCollectionIterator NavCollection::UnitAfter(int64_t key, bool* contiguous) {
  *contiguous = false;
  auto it = lower_bound(key);
  if (it == end()) return it;
  // Skips a unit exactly at key. With units at 100 and 200, the keys 100 and 150 both give 200,
  // while 200 gives end() with the flag false.
  if (it->first == key && ++it == end()) return it;
  *contiguous = it->second->contiguous;
  return it;
}

}  // namespace DMX
