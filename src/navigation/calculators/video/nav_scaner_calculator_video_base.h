// The seek calculator behind every video stream. From the headers in the stream's collection it finds the
// group of pictures that holds the target (by display time with timestamps, by byte range without), steps
// back while that GOP cannot start playback, takes the GOP before as well when the target picture needs it,
// and writes the stream's seek result: where it restarts, the target picture, one time per picture counted
// from the target, and the time supervision's anchor. In reverse play it steps back one GOP per call.
// Whenever the collection lacks the headers it needs, it proposes a byte range for the scan loop to parse.
// A template over the codec's GOP class; the codec calculators supply how a GOP is cut out of the
// collection. Owned by the stream's navigation objects; used only under the navigation lock.
#pragma once

#include <cstdint>

#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/calculators/nav_seek_position.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/gop/nav_gop.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class SRStream;
class SRRoot;

// A reverse step that finds no GOP before the one it delivered last (VFW_E_NOT_FOUND).
inline constexpr SPL::Result kNoEarlierGop = int32_t(0x80040216);

// Byte counts of the proposals.
inline constexpr int64_t kGapBackoff = 5000;         // below a unit or position next to a scan gap
inline constexpr int64_t kRangeTopMargin = 100;      // top of a closed range above a unit
inline constexpr int64_t kRequestBackoff = 0x1FFFE;  // below a request whose next unit begins a run
// The stop of a reverse pass whose GOP runs to the end of the input (the open end of a pull range).
inline constexpr int64_t kOpenStop = 922'337'203'685;

// Wrapping 64-bit sums: times and positions may be TIME_NONE or any value an application gave.
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

template <class Gop>
class NavScanerCalculatorVideoBase : public NavScanerCalculator {
 public:
  NavScanerCalculatorVideoBase(NavCollection* collection, SRStream* owner)
      : collection_(collection), owner_(owner) {}

  // Copies the request; its time moves onto the units' timestamp scale (plus the program's base time).
  void Init(const NavSeekPosition& request) override;
  // Before a reverse-play sequence: its output times start again at 0.
  void Reset() override;
  SPL::Result Calculate(int64_t* start, int64_t* stop) override;
  // A byte request at anchorPosition; the anchor's time is not needed to find a GOP by position.
  SPL::Result CalculateFrom(int64_t* start, int64_t* stop, int64_t anchorPosition,
                            SPL::RefTime anchorTime) override;

  // Codec operations. CheckTimeOrder: 0 when the times of the timed units a (earlier) and b run in byte
  // order, 1 when not (the root's time source is then 0), negative on failure. CollectGop: assembles the
  // GOP that holds the unit at it with its positions and keys; before designates the unit from which the
  // previous GOP is collected (the first unit of the collection when there is none), after the one for the
  // next GOP (the end when there is none); 0 assembled, 1 a scan gap was met and a range proposed.
  virtual SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b);
  virtual SPL::Result CollectGop(NavCollectionIterator it, Gop* gop, NavCollectionIterator* before,
                                 NavCollectionIterator* after);
  // Whether playback can start with the GOP's first picture.
  virtual bool IsGopStartUsable(Gop* gop);

 protected:
  // What the GOP walk compares with the target: display times, byte positions or GOP time codes.
  enum class WalkBy { kTime, kPosition, kTimeCode };

  // The steps below answer kStepDone, kStepProposed (the range is in proposedStart_ / proposedStop_) or a
  // failure.
  SPL::Result FindUnitByTime(NavCollectionIterator* out);
  SPL::Result FindUnitByPosition(NavCollectionIterator* out);
  // Proposes the stretch below the run that holds the unit: a twenty-fifth of a second up to just past the
  // run's first unit.
  SPL::Result ProposeBelowRun(NavCollectionIterator unit);
  SPL::Result FindGopByTime(NavCollectionIterator it) { return WalkToGop(it, WalkBy::kTime, requestTime()); }
  SPL::Result FindGopByPosition(NavCollectionIterator it) {
    return WalkToGop(it, WalkBy::kPosition, request_.bytePosition);
  }
  // The walk from a unit near the target to the seek result, shared by the three ways of comparing.
  SPL::Result WalkToGop(NavCollectionIterator it, WalkBy by, int64_t target);
  SPL::Result CollectGopBefore(Gop* gop, NavCollectionIterator* before, NavCollectionIterator* after,
                               bool* first);
  SPL::Result FindPreviousGop();
  SPL::Result FillReverseResult(Gop* gop);
  SPL::Result FillSeekResult(Gop* gop, NavPictureBase* target);
  SPL::Result FillSeekResultTwoGops(Gop* gop, Gop* previous, NavPictureBase* target);
  // The target picture of the GOP for a time target: the one shown at t, else the first or last shown.
  static NavPictureBase* PictureAtTime(const Gop& gop, SPL::RefTime t);
  // The walk's target picture in the GOP it ended on: by time, by byte position, or by the frame's rank
  // when the stream has no timestamps (the GOP's times are then cleared).
  NavPictureBase* PictureInGop(Gop* g, WalkBy by, int64_t target);
  // Step 6 of the walk: the previous GOP when the target needs it, then the result.
  SPL::Result FinishWithTarget(Gop* gop, NavCollectionIterator before, NavPictureBase* target);

  // Calculate's last step: a proposal is copied out and asks for a scan, done finishes.
  SPL::Result Answer(SPL::Result step, int64_t* start, int64_t* stop) const;
  bool InPreviousGopMode() const;
  bool ByTime() const;
  SPL::RefTime requestTime() const { return request_.time; }
  SRRoot* Root() const;
  SPL::RefTime BaseTime() const;
  // The bytes of one twenty-fifth of a second at the registry's bit rate.
  int64_t ByteRateBackoff() const;
  void Propose(int64_t start, int64_t stop) {
    proposedStart_ = start;
    proposedStop_ = stop;
  }

  NavCollection* collection_;
  SRStream* owner_;
  int64_t proposedStart_ = SPL::TIME_NONE;
  int64_t proposedStop_ = SPL::TIME_NONE;
  NavSeekPosition request_;
  SPL::RefTime reverseCursor_ = SPL::TIME_NONE;
  SPL::RefTime reverseStart_ = SPL::TIME_NONE;
  // The GOP that the last result started at, to the byte: the reverse step finds its first unit by this
  // key, so that GOPs sharing one packet, or smaller than the packets around them, are each stepped over.
  int64_t resultGopPosition_ = SPL::TIME_NONE;
  int64_t resultGopKey_ = SPL::TIME_NONE;

 private:
  void RecordResultGop(const Gop& gop);
  void AppendPictureTimes(const Gop& gop, SPL::RefTime* carried);
};

extern template class NavScanerCalculatorVideoBase<NavGopMpeg>;
extern template class NavScanerCalculatorVideoBase<NavGopH264>;
extern template class NavScanerCalculatorVideoBase<NavGopMPEG4>;
extern template class NavScanerCalculatorVideoBase<NavGopH263>;
extern template class NavScanerCalculatorVideoBase<NavGopVC1>;

}  // namespace DMX
