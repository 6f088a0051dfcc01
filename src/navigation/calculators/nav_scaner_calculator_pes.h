// The calculator of an audio stream inside a container, whose collection holds one unit per PES packet.
// With timestamps it finds the last packet whose PTS is at or before the target, by bisection over byte
// positions and short walks, and anchors the stream's timing there; without them it finds the packet start
// nearest the requested byte. Where the collection lacks the packets it needs, it proposes a byte range to
// parse and is asked again. Owned by the stream's navigation objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/collection/nav_collection.h"

namespace DMX {

class SRStream;

class NavScanerCalculatorPES : public NavScanerCalculator {
 public:
  NavScanerCalculatorPES(SRStream* owner, NavCollection* collection)
      : owner_(owner), collection_(collection) {}

  // Takes the request; its time becomes the target on the timestamp scale (plus the program's base time).
  void Init(const NavSeekPosition& request) override;
  void Reset() override {}
  SPL::Result Calculate(int64_t* start, int64_t* stop) override;
  SPL::Result CalculateFrom(int64_t* start, int64_t* stop, int64_t anchorPosition,
                            SPL::RefTime anchorTime) override;

 private:
  using Unit = NavCollectionIterator;

  // The steps answer kStepDone, kStepProposed (the range is in proposedStart_/proposedStop_) or a failure.
  SPL::Result SearchByTime();
  SPL::Result SearchByPosition();
  SPL::Result BisectByTime(Unit* found);
  SPL::Result FindByPosition(int64_t p, Unit* found);
  SPL::Result FindUnitNear(int64_t p, Unit* found);
  SPL::Result SnapToPacket(Unit unit, int64_t p);
  SPL::Result ChooseNearer(Unit before, Unit after, int64_t p);
  SPL::Result RefineByTime(Unit from, int64_t reference);
  // Ends a refinement that strays too far from the lead's anchor (reference TIME_NONE: never).
  bool IsBeyondLimits(int64_t position, SPL::RefTime time, int64_t reference);
  void Store(Unit unit, SPL::RefTime outputTime);

  SPL::Result Propose(int64_t start, int64_t stop);
  // A backward walk stopped at gapUnit, the first unit after bytes never parsed: parse the stretch in front
  // of it. The stretch doubles with every further gap of the same search, but never reaches back past the
  // unit before the gap, so a stream that has no packets there (a track that ended early) is passed in a
  // few reads instead of one back-off per read.
  SPL::Result ProposeBefore(Unit gapUnit, int64_t backOff);
  // Turns a step's answer into the interface's, and fails a search that proposes the same range again
  // after the collection stayed unchanged: such a range adds nothing, and the loop would never end.
  SPL::Result Answer(SPL::Result step, int64_t* start, int64_t* stop);

  // A walk stopped at the first unit of the collection, not at a gap.
  bool AtFirst(Unit unit) const { return unit == collection_->begin(); }
  bool IsEnd(Unit unit) const { return unit == collection_->end(); }
  uint32_t TimeSource() const;
  // The bytes of 1/25 s at the registry's bit rate; a fixed back-off when no rate is known.
  int64_t ByteRateBackOff() const;
  // The program's base time, 0 when it has none.
  SPL::RefTime BaseTime() const;

  int64_t proposedStart_ = SPL::TIME_NONE;
  int64_t proposedStop_ = SPL::TIME_NONE;
  SRStream* owner_;
  NavCollection* collection_;
  NavSeekPosition request_;

  // The termination guard: the last range handed out, the collection's size then, and how often in a row
  // it came back unchanged.
  int64_t lastStart_ = SPL::TIME_NONE;
  int64_t lastStop_ = SPL::TIME_NONE;
  size_t lastSize_ = 0;
  uint32_t staleAsks_ = 0;
  // The last gap a backward walk stopped at, and how many gaps the search met before it.
  int64_t gapKey_ = SPL::TIME_NONE;
  uint32_t gapSteps_ = 0;
};

}  // namespace DMX
