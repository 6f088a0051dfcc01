/*
 * Turns a finished cut into its results: a byte range to scan if a walk met a gap, otherwise the
 * borrowed units and the GOP's bounds.
 */
#include "navigation/calculators/video/gop_cut.h"

#include "navigation/calculators/video/nav_scaner_calculator_video_base.h"

namespace DMX {

namespace {
constexpr int64_t kGapMargin = 100;
}  // namespace

bool ProposeGapRange(const GopCut& cut, int64_t reach, bool forwardToFarUnit, int64_t* start, int64_t* stop) {
  if (cut.hasForwardGap) {
    const NavCollectionIterator g = cut.forwardGap;
    // A forward gap is never the collection's first unit, so a predecessor exists.
    const NavCollectionIterator p = std::prev(g);
    *start = WrapSub(p->second->position, kGapMargin);
    // Distance is measured between keys: with keys 1,000 and 5,000 and a reach of 500 the range
    // stops at 1,500, unless forwardToFarUnit is set.
    const bool far = WrapSub(g->first, p->first) > reach;
    *stop = far && !forwardToFarUnit ? WrapAdd(p->first, reach) : WrapAdd(g->second->position, kGapMargin);
    return true;
  }
  if (cut.hasBackwardGap) {
    const NavCollectionIterator g = cut.backwardGap;
    const NavCollectionIterator p = std::prev(g);
    // Here the reach counts back from the gap unit: the same numbers start the range at 4,500.
    const bool far = WrapSub(g->first, p->first) > reach;
    *start = far ? WrapSub(g->first, reach) : WrapSub(p->second->position, kGapMargin);
    *stop = WrapAdd(g->second->position, kGapMargin);
    return true;
  }
  return false;
}

void BorrowUnits(const GopCut& cut, NavCollection* local) {
  // Inserted as they are: AddUnit would rewrite the borrowed units' contiguous flags.
  for (NavCollectionIterator it = cut.cur; it != cut.end; ++it) local->emplace(it->first, it->second);
}

void PlaceGop(NavCollection& c, const GopCut& cut, NavGopBase* gop) {
  gop->SetStartPosition(cut.cur->second->position);
  if (cut.end != c.end()) {
    gop->SetEndPosition(cut.end->second->position);
    gop->SetKeys(cut.cur->first, cut.end->first);
  } else {
    // Without a following unit the end key stays TIME_NONE, which ReverseStop turns into an open
    // stop.
    gop->SetEndPosition(std::prev(c.end())->second->position);
    gop->SetKeys(cut.cur->first, SPL::TIME_NONE);
  }
}

}  // namespace DMX
