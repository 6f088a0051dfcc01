// The video seek calculator for an application that keeps its own index: it first asks the application's
// position callbacks for the entry at the requested time, then finds the GOP at the entry's byte range in
// the stream's collection and times its pictures from the entry's time. Without an entry it searches as
// the plain video calculator does. Owned by the stream's navigation objects; used only under the
// navigation lock, and the callbacks run on the searching thread.
#pragma once

#include "demux_engine/seams/seek_callbacks.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_base.h"

namespace DMX {

template <class Gop>
class NavScanerCalculatorVideoBaseSpecial : public NavScanerCalculatorVideoBase<Gop> {
  using Base = NavScanerCalculatorVideoBase<Gop>;

 public:
  using Base::Base;

  SPL::Result Calculate(int64_t* start, int64_t* stop) override;
  // The GOP walk from the entry's byte range; the step results of the plain calculator.
  virtual SPL::Result SearchAroundPosition(NavCollectionIterator unit, const SeekEntryRecord* entry);
};

extern template class NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>;
extern template class NavScanerCalculatorVideoBaseSpecial<NavGopH264>;
extern template class NavScanerCalculatorVideoBaseSpecial<NavGopVC1>;

}  // namespace DMX
