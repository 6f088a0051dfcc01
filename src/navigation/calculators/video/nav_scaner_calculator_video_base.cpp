#include "navigation/calculators/video/nav_scaner_calculator_video_base.h"

#include <iterator>
#include <utility>

#include "demux_engine/registry/sr_program.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream.h"

namespace DMX {

using SPL::RefTime;
using SPL::TIME_NONE;
namespace rc = SPL::rc;

namespace {

// A bisection halves a key span of at most 2^64 per step; more steps than this mean the units do not
// order as the search expects, and it settles where it stands.
constexpr int kMaxBisectionSteps = 130;

}  // namespace

// --- The contract
// -------------------------------------------------------------------------------------------

template <class Gop>
void NavScanerCalculatorVideoBase<Gop>::Init(const NavSeekPosition& request) {
  request_.kind = request.kind;
  request_.bytePosition = request.bytePosition;
  request_.time = request.time;
  request_.frame = request.frame;
  request_.bytesPerFrame = request.bytesPerFrame;
  // A request without a time (the reverse step's) stays without one.
  if (request_.time != TIME_NONE) request_.time = WrapAdd(request_.time, BaseTime());
}

template <class Gop>
void NavScanerCalculatorVideoBase<Gop>::Reset() {
  reverseCursor_ = reverseStart_ = TIME_NONE;
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::Calculate(int64_t* start, int64_t* stop) {
  SPL::Result r;
  if (InPreviousGopMode()) {
    r = FindPreviousGop();
  } else {
    const bool byTime = ByTime();
    // A request without its target (a reverse step of a stream that no search has placed) finds nothing.
    if ((byTime ? request_.time : request_.bytePosition) == TIME_NONE) return rc::kFail;
    NavCollectionIterator unit;
    r = byTime ? FindUnitByTime(&unit) : FindUnitByPosition(&unit);
    if (r == kStepDone) r = byTime ? FindGopByTime(unit) : FindGopByPosition(unit);
  }
  return Answer(r, start, stop);
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::CalculateFrom(int64_t* start, int64_t* stop,
                                                             int64_t anchorPosition, RefTime) {
  request_.kind = kSeekByByte;
  request_.bytePosition = anchorPosition;
  return Calculate(start, stop);
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::CheckTimeOrder(NavCollectionIterator*,
                                                              NavCollectionIterator*) {
  return rc::kNotImplemented;
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::CollectGop(NavCollectionIterator, Gop*, NavCollectionIterator*,
                                                          NavCollectionIterator*) {
  return rc::kNotImplemented;
}

template <class Gop>
bool NavScanerCalculatorVideoBase<Gop>::IsGopStartUsable(Gop*) {
  return true;
}

// --- Helpers
// ------------------------------------------------------------------------------------------------

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::Answer(SPL::Result step, int64_t* start, int64_t* stop) const {
  if (step < 0) return step;
  if (step != kStepProposed) return kCalcFinished;
  *start = proposedStart_;
  *stop = proposedStop_;
  return kCalcScanRange;
}

template <class Gop>
SRRoot* NavScanerCalculatorVideoBase<Gop>::Root() const {
  return owner_->GetRoot();
}

template <class Gop>
bool NavScanerCalculatorVideoBase<Gop>::InPreviousGopMode() const {
  return owner_->GopStartPosition != TIME_NONE && Root()->PreviousGopMode;
}

template <class Gop>
bool NavScanerCalculatorVideoBase<Gop>::ByTime() const {
  return Root()->TimeSource != NTS_NONE && request_.kind != kSeekByByte;
}

template <class Gop>
RefTime NavScanerCalculatorVideoBase<Gop>::BaseTime() const {
  const SRProgram* program = owner_->GetProgram();
  // An input without timestamps has no base time: its times count from 0.
  return program && program->BaseTime != TIME_NONE ? program->BaseTime : 0;
}

template <class Gop>
int64_t NavScanerCalculatorVideoBase<Gop>::ByteRateBackoff() const {
  return static_cast<int64_t>((Root()->Bitrate >> 3) / 25);
}

// --- The target unit
// ----------------------------------------------------------------------------------------

// The last timed unit at or before the request time, by bisection over the units' keys.
template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FindUnitByTime(NavCollectionIterator* out) {
  NavCollection& c = *collection_;
  Propose(TIME_NONE, TIME_NONE);
  if (c.empty()) return rc::kFail;

  // A: the first timed unit, run after run.
  NavCollectionIterator a;
  SPL::Result found = c.NextTimedUnit(c.begin(), &a, false);
  while (found != rc::kOk) {
    if (a == c.end() || std::next(a) == c.end()) return rc::kFail;
    found = c.NextTimedUnit(std::next(a), &a, false);
  }
  if (request_.time == BaseTime()) {
    *out = a;
    return kStepDone;
  }

  // B: the last timed unit; a last run without one is scanned from a little below it.
  NavCollectionIterator b;
  if (c.PrevTimedUnit(c.end(), &b, true) != rc::kOk) {
    // NOLINTNEXTLINE(misc-redundant-expression): end() and begin() are two ends, not one expression.
    if (b == c.end() || b == c.begin()) return rc::kFail;
    Propose(WrapSub(b->second->position, ByteRateBackoff()), TIME_NONE);
    return kStepProposed;
  }
  // A single timed unit spans no time to search in: the search fails, and under timestamps the scan loop
  // looks again by position.
  if (a == b) return rc::kFail;

  for (int step = 0; step < kMaxBisectionSteps; ++step) {
    if (a == b || a->first >= b->first) break;
    const SPL::Result order = CheckTimeOrder(&a, &b);
    if (order < 0) return order;
    if (order != 0) {
      // Times run against byte order: the scan loop starts again by position.
      Root()->TimeSource = NTS_NONE;
      Propose(TIME_NONE, TIME_NONE);
      return kStepProposed;
    }
    NavCollectionIterator d;
    if (c.NextTimedUnit(a, &d, true) == rc::kOk && d == b) break;

    const int64_t mid = a->first + (b->first - a->first) / 2;
    bool contiguous = false;
    const NavCollectionIterator middle = c.UnitAfter(mid, &contiguous);
    if (!contiguous) {
      Propose(WrapSub(mid, kGapBackoff), TIME_NONE);
      return kStepProposed;
    }
    NavCollectionIterator e;
    if (c.NextTimedUnit(middle, &e, false) != rc::kOk) {
      Propose(WrapSub(e->second->position, kGapBackoff), TIME_NONE);
      return kStepProposed;
    }
    if (e == b) {
      NavCollectionIterator p;
      if (c.PrevTimedUnit(b, &p, true) != rc::kOk) {
        if (p == c.begin()) break;
        // The run below B has no other timed unit: scan from below its first unit.
        return ProposeBelowRun(p);
      }
      e = p;
    }
    if (e == a || e == b) break;  // no unit strictly between: A is as close as the units allow
    const RefTime t = e->second->time;
    if (t == TIME_NONE) return rc::kFail;
    if (t == request_.time) {
      a = e;
      break;
    }
    if (t > request_.time) {
      b = e;
    } else {
      a = e;
    }
  }
  *out = a;
  return kStepDone;
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::ProposeBelowRun(NavCollectionIterator from) {
  NavCollection& c = *collection_;
  NavCollectionIterator w = from, q;
  for (bool advance = false; c.PrevDataUnit(w, &q, advance) == rc::kOk; advance = true) {
    if (advance && q == w) break;
    w = q;
    if (w == c.begin()) break;
  }
  const int64_t at = w->second->position;
  Propose(WrapSub(at, ByteRateBackoff()), WrapAdd(at, kRangeTopMargin));
  return kStepProposed;
}

// A picture unit at or after the request position, or the first unit of the collection.
template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FindUnitByPosition(NavCollectionIterator* out) {
  NavCollection& c = *collection_;
  Propose(TIME_NONE, TIME_NONE);
  if (c.empty()) return rc::kFail;
  const int64_t position = request_.bytePosition;
  NavCollectionIterator p;
  if (position == 0 && c.FindNextOfKind(c.begin(), &p, kUnitAnyPicture, false) == rc::kOk) {
    *out = p;
    return kStepDone;
  }

  // Past the last picture: the last one, or a scan below the last run when it holds none.
  const auto fromTheEnd = [&]() -> SPL::Result {
    NavCollectionIterator last;
    if (c.FindPrevOfKind(c.end(), &last, kUnitAnyPicture, true) == rc::kOk) {
      *out = last;
      return kStepDone;
    }
    // NOLINTNEXTLINE(misc-redundant-expression): end() and begin() are two ends, not one expression.
    if (last == c.end() || last == c.begin()) return rc::kFail;
    const int64_t at = last->second->position;
    Propose(WrapSub(at, ByteRateBackoff()), WrapAdd(at, kRangeTopMargin));
    return kStepProposed;
  };

  bool contiguous = false;
  const NavCollectionIterator u = c.UnitAfter(position, &contiguous);
  if (u == c.end()) return fromTheEnd();
  if (u == c.begin()) {
    *out = u;
    return kStepDone;
  }
  if (!contiguous) {
    Propose(WrapSub(position, kRequestBackoff), TIME_NONE);
    return kStepProposed;
  }
  if (c.FindNextOfKind(u, &p, kUnitAnyPicture, false) == rc::kOk) {
    *out = p;
    return kStepDone;
  }
  if (p == c.end()) return fromTheEnd();
  Propose(WrapSub(p->second->position, kGapBackoff), TIME_NONE);
  return kStepProposed;
}

// --- The GOP walk
// -------------------------------------------------------------------------------------------

template <class Gop>
NavPictureBase* NavScanerCalculatorVideoBase<Gop>::PictureAtTime(const Gop& gop, RefTime t) {
  if (NavPictureBase* shown = gop.FindByTime(t)) return shown;
  // Outside the GOP's display span: its first picture for a target before it, else its last.
  const NavPictureBase* first = gop.FirstInDisplayOrder();
  if (first && first->time != TIME_NONE && t < first->time) return gop.FirstInDisplayOrder();
  return gop.LastInDisplayOrder();
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::WalkToGop(NavCollectionIterator it, WalkBy by,
                                                         int64_t target) {
  NavCollection& c = *collection_;
  // Two GOPs in turn: the current one and the neighbour being looked at; a move swaps them.
  Gop gops[2];
  Gop* g = &gops[0];
  Gop* n = &gops[1];
  NavCollectionIterator before, after, nBefore, nAfter;

  const auto collect = [&](NavCollectionIterator from, Gop* gop, NavCollectionIterator* b,
                           NavCollectionIterator* a) -> SPL::Result {
    const SPL::Result r = CollectGop(from, gop, b, a);
    if (r != kStepDone) return r;
    if (by == WalkBy::kTime) gop->SetTimes(TIME_NONE);
    if (by == WalkBy::kTimeCode && gop->GetTimeCode() != TIME_NONE) gop->SetTimes(gop->GetTimeCode());
    return kStepDone;
  };
  const auto bounds = [by](const Gop& gop, int64_t* s, int64_t* e) {
    switch (by) {
      case WalkBy::kTime:
        gop.GetTimes(s, e);
        return;
      case WalkBy::kPosition:
        *s = gop.GetStartPosition();
        *e = gop.GetEndPosition();
        return;
      case WalkBy::kTimeCode:
        *s = gop.GetTimeCode();
        *e = gop.GetTimeCodeEnd();
        return;
    }
  };
  const auto moveTo = [&]() {
    std::swap(g, n);
    before = nBefore;
    after = nAfter;
  };

  SPL::Result r = collect(it, g, &before, &after);
  if (r != kStepDone) return r;
  // Every move goes to a GOP that begins strictly earlier (back) or later (forward) than the current one.
  for (;;) {
    int64_t s = TIME_NONE, e = TIME_NONE;
    bounds(*g, &s, &e);
    if (s == TIME_NONE || e == TIME_NONE) return rc::kFail;
    if (s > target && before != c.begin()) {
      r = collect(before, n, &nBefore, &nAfter);
      if (r != kStepDone) return r;
      if (n->GetStartKey() >= g->GetStartKey()) break;
      int64_t ps = TIME_NONE, pe = TIME_NONE;
      bounds(*n, &ps, &pe);
      moveTo();
      // The target lies in the gap between the two, or on the earlier one's end: the earlier one.
      if (pe != TIME_NONE && pe <= target) break;
      continue;
    }
    if (e > target) break;
    // Past the last GOP: the last one. A seek to the end lands there by time as well as by position.
    if (after == c.end()) break;
    r = collect(after, n, &nBefore, &nAfter);
    if (r != kStepDone) return r;
    int64_t ns = TIME_NONE, ne = TIME_NONE;
    bounds(*n, &ns, &ne);
    if (by == WalkBy::kPosition && (ns == TIME_NONE || ne == TIME_NONE)) return rc::kFail;
    // A next GOP without times counts as starting after the target.
    if (ns == TIME_NONE || ns > target) break;
    if (n->GetStartKey() <= g->GetStartKey()) break;
    moveTo();
  }

  // A GOP that cannot start playback gives way to the GOP before it, or at the beginning of the
  // collection to the one after it. When no GOP around can start, the GOP found stays.
  if (!IsGopStartUsable(g)) {
    const Gop found = *g;
    const NavCollectionIterator foundBefore = before, foundAfter = after;
    while (!IsGopStartUsable(g) && before != c.begin()) {
      r = collect(before, n, &nBefore, &nAfter);
      if (r != kStepDone) return r;
      if (n->GetStartKey() >= g->GetStartKey()) break;
      moveTo();
    }
    if (!IsGopStartUsable(g)) {
      *g = found;
      before = foundBefore;
      after = foundAfter;
      while (!IsGopStartUsable(g) && after != c.end()) {
        r = collect(after, n, &nBefore, &nAfter);
        if (r != kStepDone) return r;
        if (n->GetStartKey() <= g->GetStartKey()) break;
        moveTo();
      }
      if (!IsGopStartUsable(g)) {
        *g = found;
        before = foundBefore;
        after = foundAfter;
      }
    }
  }

  return FinishWithTarget(g, before, PictureInGop(g, by, target));
}

template <class Gop>
NavPictureBase* NavScanerCalculatorVideoBase<Gop>::PictureInGop(Gop* g, WalkBy by, int64_t target) {
  if (by != WalkBy::kPosition) return PictureAtTime(*g, target);
  NavPictureBase* picture = nullptr;
  if (request_.kind == kSeekByByte) {
    // The last picture in decode order that begins at or before the position.
    picture = g->At(0);
    for (int32_t i = 1; i < g->GetCount(); ++i) {
      NavPictureBase* next = g->At(static_cast<uint32_t>(i));
      if (!next || next->position > target) break;
      picture = next;
    }
  } else {
    // A time or frame request without timestamps: the frame's offset into the GOP by the GOP's byte
    // position. Display orders step by 2 (H.264) or by clock ticks (MPEG-4), so the offset is a rank.
    int64_t offset = 0;
    if (request_.bytesPerFrame != 0) {
      const auto startFrame = static_cast<int32_t>(g->GetStartPosition() / request_.bytesPerFrame);
      offset = int64_t{static_cast<int32_t>(request_.frame)} - startFrame;
    }
    if (offset < 0) offset = 0;
    if (offset > g->GetCount() - 1) offset = g->GetCount() - 1;
    for (; offset >= 0 && !picture; --offset) picture = g->AtDisplayRank(static_cast<uint32_t>(offset));
    if (!picture) picture = g->At(0);
  }
  g->SetTimes(TIME_NONE);
  return picture;
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FinishWithTarget(Gop* gop, NavCollectionIterator before,
                                                                NavPictureBase* target) {
  if (!target) return rc::kFail;
  if (before != collection_->begin() && gop->DependsOnPreviousGop(target)) {
    Gop previous;
    NavCollectionIterator pBefore, pAfter;
    const SPL::Result r = CollectGop(before, &previous, &pBefore, &pAfter);
    if (r != kStepDone) return r;
    if (previous.GetStartKey() < gop->GetStartKey() && IsGopStartUsable(&previous))
      return FillSeekResultTwoGops(gop, &previous, target);
    // The target cannot be decoded: playback starts at the GOP's first picture.
    NavPictureBase* first = gop->At(0);
    if (!first) return rc::kFail;
    return FillSeekResult(gop, first);
  }
  return FillSeekResult(gop, target);
}

// --- Results
// ------------------------------------------------------------------------------------------------

template <class Gop>
void NavScanerCalculatorVideoBase<Gop>::AppendPictureTimes(const Gop& gop, RefTime* carried) {
  for (const NavPictureBase* picture : gop) {
    const RefTime t = picture->relativeTime != TIME_NONE ? picture->relativeTime : *carried;
    // Each picture by the byte where its access unit begins, so that the cutter can tell it from the
    // pictures of another GOP that share its packet.
    owner_->PictureTimes.push_back({t, picture->key != TIME_NONE ? picture->key : picture->position});
    *carried = t;
  }
}

template <class Gop>
void NavScanerCalculatorVideoBase<Gop>::RecordResultGop(const Gop& gop) {
  resultGopPosition_ = gop.GetStartPosition();
  resultGopKey_ = gop.GetStartKey();
}

namespace {

// The time supervision's anchor: the first picture in decode order that has a timestamp; without one the
// output starts at the first picture's relative time.
template <class Gop>
void SetSupervisorPair(SRStream* owner, const Gop& gop) {
  for (const NavPictureBase* picture : gop) {
    if (picture->time == TIME_NONE) continue;
    owner->SupervisorTimestamp = picture->time;
    owner->SupervisorOutputTime = picture->relativeTime;
    return;
  }
  if (gop.GetCount() == 0) return;
  owner->SupervisorTimestamp = 0;
  owner->SupervisorOutputTime = gop.At(0)->relativeTime;
}

// Where a reverse pass of the GOP ends: at the byte where the next GOP begins, so that the pass keeps
// the whole of its last picture even when the next GOP starts inside the same packet.
template <class Gop>
int64_t ReverseStop(const Gop& gop) {
  return gop.GetEndKey() != TIME_NONE ? gop.GetEndKey() : kOpenStop;
}

}  // namespace

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FillSeekResult(Gop* gop, NavPictureBase* target) {
  owner_->PictureTimes.clear();
  gop->SetRelativeTimes(target->GetDisplayOrder(), 0);
  RefTime carried = 0;
  AppendPictureTimes(*gop, &carried);
  owner_->SeekStartPosition = owner_->GopStartPosition = gop->GetStartPosition();
  RecordResultGop(*gop);
  owner_->AnchorPosition = target->position;
  owner_->AnchorTime = target->time;
  SetSupervisorPair(owner_, *gop);
  return kStepDone;
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FillSeekResultTwoGops(Gop* gop, Gop* previous,
                                                                     NavPictureBase* target) {
  owner_->PictureTimes.clear();
  gop->SetRelativeTimes(target->GetDisplayOrder(), 0);
  // The previous GOP's last picture ends where this GOP's first one begins.
  const NavPictureBase* last = previous->LastInDisplayOrder();
  const NavPictureBase* first = gop->FirstInDisplayOrder();
  if (last && first) {
    previous->SetRelativeTimes(last->GetDisplayOrder(), WrapSub(first->relativeTime, last->duration));
  }
  RefTime carried = 0;
  AppendPictureTimes(*previous, &carried);
  AppendPictureTimes(*gop, &carried);
  owner_->SeekStartPosition = owner_->GopStartPosition = previous->GetStartPosition();
  // A reverse step from here steps back from the target's GOP, to the one just before it.
  RecordResultGop(*gop);
  resultGopPosition_ = previous->GetStartPosition();
  owner_->AnchorPosition = target->position;
  owner_->AnchorTime = target->time;
  SetSupervisorPair(owner_, *previous);
  return kStepDone;
}

// --- Reverse play
// -------------------------------------------------------------------------------------------

// The GOP just before the one the last result started at; first tells that there is none.
template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::CollectGopBefore(Gop* gop, NavCollectionIterator* before,
                                                                NavCollectionIterator* after, bool* first) {
  NavCollection& c = *collection_;
  const int64_t s = owner_->GopStartPosition;
  *first = false;
  // The first unit of that GOP: by its key when this calculator placed it, else the first unit whose
  // packet begins at or after its position.
  NavCollectionIterator u;
  if (resultGopKey_ != TIME_NONE && resultGopPosition_ == s) {
    u = c.lower_bound(resultGopKey_);
  } else {
    u = c.lower_bound(s);
    while (u != c.end() && u->second->position < s) ++u;
  }
  if (u == c.end()) return rc::kFail;
  NavCollectionIterator v = u;
  if (u != c.begin()) {
    if (c.PrevDataUnit(u, &v, true) == rc::kOk) return CollectGop(v, gop, before, after);
    if (v != c.begin()) {
      // A scan gap lies just below the GOP.
      const int64_t at = v->second->position;
      Propose(WrapSub(at, kGapBackoff), WrapAdd(at, kRangeTopMargin));
      return kStepProposed;
    }
  }
  // Nothing but markers lies below it: it is the first GOP of the collection.
  *first = true;
  return CollectGop(u, gop, before, after);
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FindPreviousGop() {
  Propose(TIME_NONE, TIME_NONE);
  Gop g;
  NavCollectionIterator before, after;
  bool first = false;
  SPL::Result r = CollectGopBefore(&g, &before, &after, &first);
  if (r != kStepDone) return r;
  if (g.GetStartPosition() == TIME_NONE || g.GetEndPosition() == TIME_NONE) return rc::kFail;
  NavPictureBase* f = g.FirstInDisplayOrder();
  if (!f) return rc::kFail;

  if (first) {
    // No GOP lies before the one delivered last. It is played once when the reverse sequence starts
    // in it (nothing has been delivered yet); otherwise reverse play has delivered it and ends.
    if (reverseCursor_ != TIME_NONE || owner_->PreviousGopRepeated) return kNoEarlierGop;
    owner_->PreviousGopRepeated = 1;
    return FillReverseResult(&g);
  }

  if (reverseCursor_ != TIME_NONE && g.DependsOnPreviousGop(f)) {
    // Open GOPs: the GOP delivered last showed its leading pictures without the reference they needed;
    // this pass plays them again behind this GOP, up to the first picture that does not need it.
    Gop next;
    NavCollectionIterator nBefore, nAfter;
    r = CollectGop(after, &next, &nBefore, &nAfter);
    if (r != kStepDone) return r;
    owner_->PictureTimes.clear();
    if (reverseStart_ == TIME_NONE) reverseStart_ = 0;
    next.SetRelativeTimes(next.GetMinOrder(), reverseStart_);
    reverseStart_ = reverseCursor_;
    g.SetRelativeTimes(g.GetMinOrder(), reverseCursor_);
    RefTime carried = 0;
    AppendPictureTimes(g, &carried);
    carried = 0;
    AppendPictureTimes(next, &carried);
    const NavPictureBase* last = g.LastInDisplayOrder();
    reverseCursor_ = WrapAdd(last->relativeTime, last->duration);
    owner_->SeekStartPosition = owner_->GopStartPosition = g.GetStartPosition();
    RecordResultGop(g);
    owner_->SeekStopPosition = ReverseStop(g);
    int32_t k = 0;
    for (int32_t i = 0; i < next.GetCount(); ++i) {
      if (next.DependsOnPreviousGop(next.At(static_cast<uint32_t>(i)))) k = i;
    }
    if (const NavPictureBase* stopAt = next.At(static_cast<uint32_t>(k + 1))) {
      owner_->SeekStopPosition = stopAt->key != TIME_NONE ? stopAt->key : stopAt->position;
    }
    return kStepDone;
  }
  return FillReverseResult(&g);
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBase<Gop>::FillReverseResult(Gop* gop) {
  owner_->PictureTimes.clear();
  if (reverseCursor_ == TIME_NONE) reverseCursor_ = 0;
  gop->SetRelativeTimes(gop->GetMinOrder(), reverseCursor_);
  RefTime carried = 0;
  AppendPictureTimes(*gop, &carried);
  if (const NavPictureBase* last = gop->LastInDisplayOrder())
    reverseCursor_ = WrapAdd(last->relativeTime, last->duration);
  owner_->SeekStartPosition = owner_->GopStartPosition = gop->GetStartPosition();
  RecordResultGop(*gop);
  owner_->SeekStopPosition = ReverseStop(*gop);
  for (const NavPictureBase* picture : *gop) {
    if (picture->time == TIME_NONE) continue;
    owner_->SupervisorTimestamp = picture->time;
    owner_->SupervisorOutputTime = picture->relativeTime;
    break;
  }
  return kStepDone;
}

template class NavScanerCalculatorVideoBase<NavGopMpeg>;
template class NavScanerCalculatorVideoBase<NavGopH264>;
template class NavScanerCalculatorVideoBase<NavGopMPEG4>;
template class NavScanerCalculatorVideoBase<NavGopH263>;
template class NavScanerCalculatorVideoBase<NavGopVC1>;

}  // namespace DMX
