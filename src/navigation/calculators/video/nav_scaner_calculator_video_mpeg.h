// The MPEG-1/2 video calculator. Its GOPs begin at a sequence header, a GOP header or an I picture
// (ISO/IEC 13818-2, 6.2.2). An elementary-stream input has no timestamps, but its GOP headers carry time
// codes (6.3.8): while the registry trusts them the search bisects over the GOP headers by time code and
// walks the GOPs by their time-code spans. It never asks the application's callbacks, over either base.
// Built with its registry entry's navigation objects and owned by them.
#pragma once

#include "navigation/calculators/nav_seek_position.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_base.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_special.h"

namespace DMX {

class SRStreamVES;

template <class Base>
class NavScanerCalculatorVideoMpeg : public Base {
 public:
  NavScanerCalculatorVideoMpeg(NavCollection* collection, SRStreamVES* owner);

  // The base's request, and the target on the time-code scale (plus the stream's first time code).
  void Init(const NavSeekPosition& request) override;
  SPL::Result Calculate(int64_t* start, int64_t* stop) override;
  SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b) override;
  SPL::Result CollectGop(NavCollectionIterator it, NavGopMpeg* gop, NavCollectionIterator* before,
                         NavCollectionIterator* after) override;
  bool IsGopStartUsable(NavGopMpeg* gop) override;

  // The last GOP header whose time code is at or before the target (step results of the base).
  virtual SPL::Result FindByTimeCode(NavCollectionIterator* out);
  // The GOP walk by time-code spans from a GOP header to the seek result.
  virtual SPL::Result SearchByTimeCode(NavCollectionIterator unit);
  // 1 (and the registry's time source 0) when the time codes of the GOP headers a and b, a first, step
  // back by seconds.
  virtual SPL::Result CheckTimeCodeOrder(NavCollectionIterator* a, NavCollectionIterator* b);

 private:
  SRStreamVES* stream_;
  NavSeekPosition timeCodeRequest_;
};

extern template class NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBase<NavGopMpeg>>;
extern template class NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>>;

}  // namespace DMX
