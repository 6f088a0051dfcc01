#include "navigation/calculators/nav_scaner_calculator_pes.h"

#include <algorithm>

#include "demux_engine/registry/sr_program.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream.h"

namespace DMX {
namespace {

using SPL::RefTime;
using SPL::TIME_NONE;

constexpr SPL::Result kFound = SPL::rc::kOk;

// Back-offs and limits, in bytes unless said otherwise.
constexpr int64_t kOpenBackOff = 5000;                // before a position no contiguous parse covers
constexpr int64_t kFirstRefineBackOff = 1000;         // first forward refinement walk stopped at a gap
constexpr int64_t kBackwardRefineBackOff = 65000;     // backward refinement walk stopped at a gap
constexpr int64_t kSecondRefineBackOff = 100;         // second forward refinement walk stopped at a gap
constexpr int64_t kPastUnit = 100;                    // a range before a unit ends this far past it
constexpr uint64_t kRefineDistance = 2'000'000;       // anchor to nearest unit, for the refinement to run
constexpr uint64_t kAnchorDistance = 3'000'000;       // a unit farther from the anchor ends the refinement
constexpr uint64_t kAnchorTimeDistance = 30'000'000;  // 3 s: a unit farther from the target ends it too
// A registry without a bit rate gives no byte-rate back-off; the open back-off stands in for it.
constexpr int64_t kNoRateBackOff = kOpenBackOff;
// Asks in a row that returned the same range over an unchanged collection before the search gives up. A
// chunk without any header leaves the collection as it was, so one repeat alone proves nothing.
constexpr uint32_t kStaleAsks = 8;
// Doubling the back-off stops here; the unit before the gap bounds the range long before.
constexpr uint32_t kMaxGapSteps = 40;

// Times and positions add and subtract as two's-complement 64-bit values.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
uint64_t Distance(int64_t a, int64_t b) {
  const uint64_t d = static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
  return static_cast<int64_t>(d) < 0 ? 0 - d : d;
}

const NavCollectionUnit& U(NavCollectionIterator it) { return *it->second; }
bool IsTimed(NavCollectionIterator it) { return it->second->time != TIME_NONE; }

}  // namespace

void NavScanerCalculatorPES::Init(const NavSeekPosition& request) {
  request_ = request;
  // A request without a time has no target; TIME_NONE passes through.
  if (request_.time != TIME_NONE) request_.time = WrapAdd(request_.time, BaseTime());
  proposedStart_ = proposedStop_ = TIME_NONE;
  lastStart_ = lastStop_ = TIME_NONE;
  lastSize_ = 0;
  staleAsks_ = 0;
  gapKey_ = TIME_NONE;
  gapSteps_ = 0;
}

SPL::Result NavScanerCalculatorPES::Calculate(int64_t* start, int64_t* stop) {
  // Timestamps need a target; a request that has none is placed by its byte position.
  const bool byTime = TimeSource() != NTS_NONE && request_.time != TIME_NONE;
  return Answer(byTime ? SearchByTime() : SearchByPosition(), start, stop);
}

SPL::Result NavScanerCalculatorPES::CalculateFrom(int64_t* start, int64_t* stop, int64_t anchorPosition,
                                                  RefTime anchorTime) {
  // The lead passes its anchor time less its program's base time, as it stands (TIME_NONE included);
  // adding the base back as it stands restores the lead's own value, so a lead that found no time gives
  // TIME_NONE either way.
  request_.bytePosition = anchorPosition;
  const SRProgram* program = owner_->GetProgram();
  const RefTime base = program ? program->BaseTime : 0;
  request_.time = anchorTime == TIME_NONE ? TIME_NONE : WrapAdd(anchorTime, base);
  if (request_.time == TIME_NONE || anchorPosition == TIME_NONE) return Calculate(start, stop);

  Unit near;
  SPL::Result r = FindUnitNear(anchorPosition, &near);
  if (r == kStepDone) {
    if (Distance(U(near).position, anchorPosition) > kRefineDistance) {
      owner_->SeekStartPosition = anchorPosition;
      return Answer(kStepDone, start, stop);
    }
    r = RefineByTime(near, anchorPosition);
  }
  return Answer(r, start, stop);
}

SPL::Result NavScanerCalculatorPES::SearchByTime() {
  Unit found;
  const SPL::Result r = BisectByTime(&found);
  if (r != kStepDone) return r;
  return TimeSource() != NTS_NONE ? RefineByTime(found, TIME_NONE)
                                  : SnapToPacket(found, request_.bytePosition);
}

SPL::Result NavScanerCalculatorPES::SearchByPosition() {
  // Nothing to place: the stream does not constrain the seek.
  if (request_.bytePosition == TIME_NONE) return kStepDone;
  Unit found;
  const SPL::Result r = FindByPosition(request_.bytePosition, &found);
  return r == kStepDone ? SnapToPacket(found, request_.bytePosition) : r;
}

SPL::Result NavScanerCalculatorPES::BisectByTime(Unit* found) {
  proposedStart_ = proposedStop_ = TIME_NONE;
  NavCollection& c = *collection_;
  Unit lo;
  Unit hi;
  if (c.NextTimedUnit(c.begin(), &lo, false) != kFound) return SPL::rc::kFail;
  if (c.PrevTimedUnit(c.end(), &hi, true) != kFound || lo == hi) return SPL::rc::kFail;
  const RefTime target = request_.time;
  for (;;) {
    if (U(lo).time > U(hi).time) {
      // Time runs against byte order between the bounds: navigate by position from now on. The scan loop
      // sees the changed source and starts the search again.
      if (SRRoot* root = owner_->GetRoot()) root->TimeSource = NTS_NONE;
      return Propose(TIME_NONE, TIME_NONE);
    }
    Unit d;
    const SPL::Result rd = c.NextTimedUnit(lo, &d, true);
    if (rd != kFound && IsEnd(d)) return SPL::rc::kFail;
    if (rd == kFound && d == hi) {
      *found = lo;
      return kStepDone;
    }
    // Bisect on keys: for a PES packet the key is its position.
    const int64_t mid = lo->first + (hi->first - lo->first) / 2;
    bool contiguous = false;
    Unit e = c.UnitAfter(mid, &contiguous);
    if (IsEnd(e)) return SPL::rc::kFail;
    if (!contiguous) return Propose(WrapSub(mid, kOpenBackOff), TIME_NONE);
    Unit probe;
    if (c.NextTimedUnit(e, &probe, false) != kFound) {
      if (IsEnd(probe)) return SPL::rc::kFail;
      return Propose(WrapSub(probe->first, kOpenBackOff), TIME_NONE);
    }
    if (probe == hi && c.PrevTimedUnit(e, &probe, true) != kFound) {
      return ProposeBefore(probe, ByteRateBackOff());
    }
    // Each pass moves a bound strictly inwards; a probe that does not (times out of order among equal
    // keys cannot, but the collection is outside input) ends the search rather than the loop never doing.
    if (probe->first <= lo->first || probe->first >= hi->first) return SPL::rc::kFail;
    if (U(probe).time == target) {
      *found = probe;
      return kStepDone;
    }
    (U(probe).time > target ? hi : lo) = probe;
  }
}

SPL::Result NavScanerCalculatorPES::FindByPosition(int64_t p, Unit* found) {
  NavCollection& c = *collection_;
  // The data unit before from; the first unit of the collection, or an empty one, has none.
  auto before = [&](Unit from) -> SPL::Result {
    Unit y;
    if (c.PrevDataUnit(from, &y, true) == kFound) {
      *found = y;
      return kStepDone;
    }
    if (c.empty() || IsEnd(y) || AtFirst(y)) return SPL::rc::kFail;
    return ProposeBefore(y, ByteRateBackOff());
  };
  bool contiguous = false;
  Unit z = c.UnitAfter(p, &contiguous);
  if (IsEnd(z)) return before(c.end());
  if (!contiguous) return Propose(WrapSub(p, kOpenBackOff), TIME_NONE);
  Unit x;
  if (c.NextDataUnit(z, &x, false) == kFound) {
    *found = x;
    return kStepDone;
  }
  if (!IsEnd(x)) return Propose(WrapSub(x->first, kOpenBackOff), TIME_NONE);
  return before(z);
}

SPL::Result NavScanerCalculatorPES::SnapToPacket(Unit n, int64_t p) {
  NavCollection& c = *collection_;
  if (U(n).kind != kUnitPesPacket) return SPL::rc::kFail;
  if (n->first == p) {
    owner_->SeekStartPosition = U(n).position;
    return kStepDone;
  }
  if (n->first > p) {
    Unit a;
    if (c.PrevDataUnit(n, &a, true) == kFound) return ChooseNearer(a, n, p);
    if (AtFirst(a)) {
      owner_->SeekStartPosition = U(n).position;
      return kStepDone;
    }
    return ProposeBefore(a, ByteRateBackOff());
  }
  Unit b;
  if (c.NextDataUnit(n, &b, true) == kFound) return ChooseNearer(n, b, p);
  if (IsEnd(b)) {
    owner_->SeekStartPosition = U(n).position;
    return kStepDone;
  }
  // The walk forward stopped at a gap after n: read on from in front of n until the packet after the gap
  // is known. A range closed 100 bytes past n could end before the gap and be asked for again unchanged.
  return Propose(WrapSub(n->first, ByteRateBackOff()), TIME_NONE);
}

SPL::Result NavScanerCalculatorPES::ChooseNearer(Unit before, Unit after, int64_t p) {
  if (U(before).kind != kUnitPesPacket || U(after).kind != kUnitPesPacket) return SPL::rc::kFail;
  if (before->first > p || after->first < p) return SPL::rc::kFail;
  // At equal distance the earlier packet wins.
  const bool earlier = p - before->first <= after->first - p;
  owner_->SeekStartPosition = U(earlier ? before : after).position;
  return kStepDone;
}

SPL::Result NavScanerCalculatorPES::FindUnitNear(int64_t p, Unit* found) {
  proposedStart_ = proposedStop_ = TIME_NONE;
  NavCollection& c = *collection_;
  // The timed unit before from, when a forward search found nothing after it.
  auto before = [&](Unit from) -> SPL::Result {
    Unit v;
    if (c.PrevTimedUnit(from, &v, true) == kFound) {
      *found = v;
      return kStepDone;
    }
    if (c.empty() || IsEnd(v) || AtFirst(v)) return SPL::rc::kFail;
    return ProposeBefore(v, ByteRateBackOff());
  };
  bool contiguous = false;
  Unit u = c.UnitAfter(p, &contiguous);
  if (!contiguous) {
    if (!c.empty() && u == c.begin()) {
      *found = u;
      return kStepDone;
    }
    // Nothing of the stream lies after p: the track ends before the anchor. Walk back from the end of what
    // is known; reading on after p would find nothing and leave a gap to crawl back over.
    if (IsEnd(u) && !c.empty()) {
      const SPL::Result r = before(c.end());
      if (r != SPL::rc::kFail) return r;
      // Nothing timed is known at all: read after p.
    }
    return Propose(WrapSub(p, kOpenBackOff), TIME_NONE);
  }
  Unit t;
  if (c.NextTimedUnit(u, &t, false) == kFound) {
    *found = t;
    return kStepDone;
  }
  if (!IsEnd(t)) return Propose(WrapSub(t->first, kOpenBackOff), TIME_NONE);
  return before(u);
}

SPL::Result NavScanerCalculatorPES::RefineByTime(Unit from, int64_t reference) {
  NavCollection& c = *collection_;
  const RefTime target = request_.time;
  auto beyond = [&](Unit it) { return IsBeyondLimits(U(it).position, U(it).time, reference); };

  // 1. Forward to the first unit later than the target.
  Unit p = from;
  Unit backFrom;
  for (;;) {
    Unit next;
    if (c.NextTimedUnit(p, &next, true) != kFound) {
      if (!IsEnd(next)) return Propose(WrapSub(next->first, kFirstRefineBackOff), TIME_NONE);
      backFrom = c.end();
      break;
    }
    p = next;
    if (U(p).time > target) {
      backFrom = p;
      break;
    }
    if (beyond(p)) return kStepDone;
  }

  // 2. Backward to the last unit at or before the target.
  Unit q = backFrom;
  bool earlier = false;
  for (;;) {
    Unit prev;
    if (c.PrevTimedUnit(q, &prev, true) != kFound) {
      if (!AtFirst(prev)) return ProposeBefore(prev, kBackwardRefineBackOff);
      q = prev;
      break;
    }
    q = prev;
    if (U(q).time <= target) {
      earlier = true;
      break;
    }
    if (beyond(q)) return kStepDone;
  }

  // 3. Forward again, over whatever lies between q and the first unit later than the target.
  p = q;
  for (;;) {
    Unit next;
    if (c.NextTimedUnit(p, &next, true) != kFound) {
      if (!IsEnd(next)) return Propose(WrapSub(next->first, kSecondRefineBackOff), TIME_NONE);
      p = next;
      break;
    }
    p = next;
    if (U(p).time > target) break;
    if (beyond(p)) return kStepDone;
  }

  // 4. The result.
  if (IsEnd(p)) {
    // Nothing later than the target: the last unit at or before it, output at 0.
    if (AtFirst(q) && !IsTimed(q)) return SPL::rc::kFail;
    if (beyond(q)) return kStepDone;
    Store(q, earlier ? 0 : WrapSub(U(q).time, target));
    return kStepDone;
  }
  if (AtFirst(q) && !earlier) {
    // Every unit lies after the target: the stream starts later than the lead. Its first packet starts
    // the stream when it is timed, so that none of its data is lost; a marker in front of it gives way
    // to the first timed unit after it.
    const Unit first = IsTimed(q) ? q : p;
    if (beyond(first)) return kStepDone;
    Store(first, WrapSub(U(first).time, target));
    return kStepDone;
  }
  if (beyond(q)) return kStepDone;
  Store(q, WrapSub(U(q).time, target));
  return kStepDone;
}

bool NavScanerCalculatorPES::IsBeyondLimits(int64_t position, RefTime time, int64_t reference) {
  if (reference == TIME_NONE) return false;
  if (Distance(reference, position) > kAnchorDistance) {
    owner_->SeekStartPosition = reference;
    return true;
  }
  if (time == TIME_NONE) return false;
  return Distance(time, request_.time) > kAnchorTimeDistance;
}

void NavScanerCalculatorPES::Store(Unit unit, RefTime outputTime) {
  owner_->SeekStartPosition = U(unit).position;
  owner_->AnchorPosition = U(unit).position;
  owner_->AnchorTime = U(unit).time;
  owner_->SupervisorTimestamp = U(unit).time;
  owner_->SupervisorOutputTime = outputTime;
}

SPL::Result NavScanerCalculatorPES::Propose(int64_t start, int64_t stop) {
  proposedStart_ = start;
  proposedStop_ = stop;
  return kStepProposed;
}

SPL::Result NavScanerCalculatorPES::ProposeBefore(Unit gapUnit, int64_t backOff) {
  const int64_t key = gapUnit->first;
  if (key != gapKey_) {
    if (gapKey_ != TIME_NONE && gapSteps_ < kMaxGapSteps) ++gapSteps_;
    gapKey_ = key;
  }
  int64_t reach = backOff;
  for (uint32_t i = 0; i < gapSteps_ && reach <= INT64_MAX / 2; ++i) reach *= 2;
  // Byte positions are not negative, so the difference cannot overflow; the loop raises a negative start to
  // 0.
  int64_t start = key >= 0 ? key - reach : INT64_MIN;
  if (gapUnit != collection_->begin()) start = std::max(start, std::prev(gapUnit)->first);
  return Propose(start, WrapAdd(key, kPastUnit));
}

SPL::Result NavScanerCalculatorPES::Answer(SPL::Result step, int64_t* start, int64_t* stop) {
  if (step < 0) return step;
  if (step == kStepDone) return kCalcFinished;
  // The range that a change of time source comes with is never read: the search starts again.
  if (proposedStart_ != TIME_NONE) {
    const size_t size = collection_->size();
    if (proposedStart_ == lastStart_ && proposedStop_ == lastStop_ && size == lastSize_) {
      if (++staleAsks_ >= kStaleAsks) return SPL::rc::kFail;
    } else {
      lastStart_ = proposedStart_;
      lastStop_ = proposedStop_;
      lastSize_ = size;
      staleAsks_ = 0;
    }
  }
  *start = proposedStart_;
  *stop = proposedStop_;
  return kCalcScanRange;
}

uint32_t NavScanerCalculatorPES::TimeSource() const {
  const SRRoot* root = owner_->GetRoot();
  return root ? root->TimeSource : NTS_NONE;
}

int64_t NavScanerCalculatorPES::ByteRateBackOff() const {
  const SRRoot* root = owner_->GetRoot();
  const int64_t backOff = root ? (root->Bitrate >> 3) / 25 : 0;
  return backOff > 0 ? backOff : kNoRateBackOff;
}

RefTime NavScanerCalculatorPES::BaseTime() const {
  const SRProgram* program = owner_->GetProgram();
  return program && program->BaseTime != TIME_NONE ? program->BaseTime : 0;
}

}  // namespace DMX
