// How a codec calculator cuts one group of pictures out of a stream's collection: a backward walk from a
// unit to the GOP's first unit and a forward walk to the first unit after it, each stopped by the codec's
// rules or by a scan gap. The rules types of the codec calculators drive it; a local object of one call.
#pragma once

#include <cstdint>
#include <iterator>

#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/collection/nav_collection_visitor.h"
#include "navigation/gop/nav_gop.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

struct GopCut {
  NavCollectionIterator cur;     // the GOP's first unit
  NavCollectionIterator end;     // the first unit after it, or the end of the collection
  NavCollectionIterator before;  // a unit of the previous GOP, or the first unit of the collection
  NavCollectionIterator after;   // a unit of the next GOP, or the end of the collection
  NavCollectionIterator backwardGap, forwardGap;  // the units that begin a run across the walk's way
  bool hasBackwardGap = false;
  bool hasForwardGap = false;
};

// The header copy of a picture unit of the codec, or null when the unit holds another header.
template <class Header>
const Header* HeaderOf(NavCollectionIterator it) {
  const auto* unit = dynamic_cast<const UnitOf<Header>*>(it->second);
  return unit ? &unit->header : nullptr;
}

// Rules: kForwardGapToFarUnit (a forward gap range always ends just past the unit beyond the gap),
// kForwardFromCur (the forward walk starts at the GOP's first unit rather than after the unit given),
// Backward(unit, isFirst, cut) and Forward(unit, cut): 1 ends the walk (the rule has set cur and before,
// or end and after), 0 walks on, negative fails.
template <class Rules>
SPL::Result CutGop(NavCollection& c, NavCollectionIterator it, Rules& rules, GopCut* cut) {
  if (it == c.end()) return SPL::rc::kFail;
  cut->before = c.begin();
  cut->after = cut->end = c.end();
  for (NavCollectionIterator x = it;; --x) {
    const bool first = x == c.begin();
    // The first unit of the collection has no run to continue: its clear flag is no gap, and the codec's
    // rule decides whether it belongs to the GOP.
    if (!x->second->contiguous && !first) {
      cut->cur = cut->before = x;
      cut->hasBackwardGap = true;
      cut->backwardGap = x;
      break;
    }
    const SPL::Result r = rules.Backward(x, first, cut);
    if (r < 0) return r;
    if (r > 0) break;
    if (first) {
      cut->cur = x;
      break;
    }
  }
  if (cut->cur == c.begin()) {
    cut->before = c.begin();
    cut->hasBackwardGap = false;
  }
  for (NavCollectionIterator y = Rules::kForwardFromCur ? cut->cur : std::next(it); y != c.end(); ++y) {
    if (!y->second->contiguous && !(Rules::kForwardFromCur && y == cut->cur)) {
      cut->hasForwardGap = true;
      cut->forwardGap = y;
      break;
    }
    const SPL::Result r = rules.Forward(y, cut);
    if (r < 0) return r;
    if (r > 0) break;
  }
  return SPL::rc::kOk;
}

// The range to scan when a walk met a scan gap: up to one second of data (reach) beyond the unit on the
// near side, or just past the unit on the far side when that lies closer. The forward gap wins. False
// when there is none.
bool ProposeGapRange(const GopCut& cut, int64_t reach, bool forwardToFarUnit, int64_t* start, int64_t* stop);

// The units of the cut, borrowed by a local collection for the collector.
void BorrowUnits(const GopCut& cut, NavCollection* local);

// The GOP's start and end by the cut: packet positions and keys; at the end of the collection the GOP
// ends at its last unit.
void PlaceGop(NavCollection& c, const GopCut& cut, NavGopBase* gop);

// The steps every codec shares once its rules have cut the GOP: a scan gap proposes a range, otherwise
// the units go to the codec's collector and the GOP gets its positions.
template <class Rules, class Collect>
SPL::Result CollectWith(NavCollection& c, NavCollectionIterator it, Rules& rules, NavGopBase* gop,
                        NavCollectionIterator* before, NavCollectionIterator* after, int64_t reach,
                        int64_t* proposedStart, int64_t* proposedStop, Collect collect) {
  gop->Reset();
  GopCut cut;
  if (const SPL::Result r = CutGop(c, it, rules, &cut); r < 0) return r;
  if (ProposeGapRange(cut, reach, Rules::kForwardGapToFarUnit, proposedStart, proposedStop))
    return kStepProposed;
  NavCollection local;  // borrows the units; never cleared
  BorrowUnits(cut, &local);
  collect(local);
  PlaceGop(c, cut, gop);
  *before = cut.before;
  *after = cut.after;
  return kStepDone;
}

}  // namespace DMX
