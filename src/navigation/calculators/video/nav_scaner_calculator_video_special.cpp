/*
 * Looks up the requested time in the application's index and walks GOP by GOP from the unit at the
 * entry's byte position until one fits the entry. If the walk cannot finish, its step result goes
 * to Answer and the next Calculate repeats the lookup. Reverse steps, requests without a time and
 * lookups that do not return kOk use the base search.
 */
#include "navigation/calculators/video/nav_scaner_calculator_video_special.h"

#include <utility>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream.h"

namespace DMX {

using SPL::TIME_NONE;
namespace rc = SPL::rc;

template <class Gop>
SPL::Result NavScanerCalculatorVideoBaseSpecial<Gop>::Calculate(int64_t* start, int64_t* stop) {
  // A reverse step carries no time to look up: it steps back from the GOP it delivered last.
  SeekCallbacks* callbacks = this->Root()->GetSeeking();
  if (this->InPreviousGopMode() || this->request_.time == TIME_NONE || !callbacks)
    return Base::Calculate(start, stop);

  SeekEntryRecord entry{};
  const SPL::Result looked = callbacks->LookupEntry(WrapSub(this->request_.time, this->BaseTime()), &entry);
  if (looked != rc::kOk) return Base::Calculate(start, stop);

  this->request_.bytePosition = entry.position;
  NavCollectionIterator unit;
  SPL::Result r = this->FindUnitByPosition(&unit);
  if (r == kStepDone) r = SearchAroundPosition(unit, &entry);
  return this->Answer(r, start, stop);
}

template <class Gop>
SPL::Result NavScanerCalculatorVideoBaseSpecial<Gop>::SearchAroundPosition(NavCollectionIterator unit,
                                                                           const SeekEntryRecord* entry) {
  NavCollection& c = *this->collection_;
  const int64_t e = entry->position;
  const int64_t n = entry->length;
  const int64_t entryEnd = WrapAdd(e, n);
  Gop gops[2];
  Gop* g = &gops[0];
  Gop* other = &gops[1];
  NavCollectionIterator before, after, oBefore, oAfter;
  const auto hasPositions = [](const Gop& gop) {
    return gop.GetStartPosition() != TIME_NONE && gop.GetEndPosition() != TIME_NONE;
  };
  const auto moveTo = [&]() {
    std::swap(g, other);
    before = oBefore;
    after = oAfter;
  };

  SPL::Result r = this->CollectGop(unit, g, &before, &after);
  if (r != kStepDone) return r;
  for (;;) {
    if (!hasPositions(*g)) return rc::kFail;
    const int64_t s = g->GetStartPosition();
    const int64_t t = g->GetEndPosition();
    // Starting inside the entry, and either ending inside it too or starting in its first half.
    const int32_t lowDistance = static_cast<int32_t>(static_cast<uint32_t>(s) - static_cast<uint32_t>(e));
    const int64_t distance = lowDistance < 0 ? -int64_t{lowDistance} : int64_t{lowDistance};
    // For an entry at 1000 of length 400, a GOP from 1100 to 1300 fits because it ends inside. One
    // from 1100 to 2000 fits because its distance of 100 is below 200. One from 1300 to 2000 does
    // not, and the walk steps back.
    if (e < s && s < entryEnd && (t < entryEnd || distance < n / 2)) break;
    if (s > e) {
      if (before == c.begin()) break;
      r = this->CollectGop(before, other, &oBefore, &oAfter);
      if (r != kStepDone) return r;
      if (!hasPositions(*other)) return rc::kFail;
      // A GOP that does not begin earlier brings no progress; stopping here keeps the loop finite.
      if (other->GetStartKey() >= g->GetStartKey()) break;
      // Read before moveTo, which swaps the two GOPs.
      const bool startsAtEntry = other->GetStartPosition() == e;
      moveTo();
      if (startsAtEntry) break;
      continue;
    }
    if (s == e) break;
    // The entry lies in the last GOP of the collection: that one.
    if (after == c.end()) break;
    r = this->CollectGop(after, other, &oBefore, &oAfter);
    if (r != kStepDone) return r;
    if (!hasPositions(*other)) return rc::kFail;
    // The next GOP begins past the entry, so the current one covers its start. This also stops the
    // walk from swinging between two GOPs after a step back.
    if (other->GetStartPosition() > e || other->GetStartKey() <= g->GetStartKey()) break;
    moveTo();
  }

  // The entry's time is the display time of the GOP's first picture.
  g->SetTimes(entry->time);
  return this->FinishWithTarget(g, before, Base::PictureAtTime(*g, this->request_.time));
}

template class NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>;
template class NavScanerCalculatorVideoBaseSpecial<NavGopH264>;
template class NavScanerCalculatorVideoBaseSpecial<NavGopVC1>;

}  // namespace DMX
