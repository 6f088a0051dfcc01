// The codec calculators of H.264, MPEG-4 Part 2, H.263 and VC-1 over the video seek calculator: where a
// GOP begins and ends in each syntax, whether playback can start with its first picture, and whether two
// pictures' times run against byte order. H.264 and VC-1 exist over the plain and over the
// callback-assisted base. Built with their registry entry's navigation objects and owned by them.
#pragma once

#include "navigation/calculators/video/nav_scaner_calculator_video_base.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_special.h"

namespace DMX {

class SRStreamH264;
class SRStreamMPEG4;
class SRStreamH263;
class SRStreamVC1;

// A GOP begins at an intra frame, right after the last slice of the frame before it; frames are told
// apart by replaying slice headers through the slice state (ISO/IEC 14496-10, 7.4.1.2.4).
template <class Base>
class NavScanerCalculatorVideoH264 : public Base {
 public:
  NavScanerCalculatorVideoH264(SRStreamH264* owner, NavCollection* collection);

  SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b) override;
  SPL::Result CollectGop(NavCollectionIterator it, NavGopH264* gop, NavCollectionIterator* before,
                         NavCollectionIterator* after) override;
  bool IsGopStartUsable(NavGopH264* gop) override;

 private:
  SRStreamH264* stream_;
};

// A GOP begins at an I-VOP, right after the last plane before it (ISO/IEC 14496-2, 6.2.5).
class NavScanerCalculatorVideoMPEG4 : public NavScanerCalculatorVideoBase<NavGopMPEG4> {
 public:
  NavScanerCalculatorVideoMPEG4(SRStreamMPEG4* owner, NavCollection* collection);

  SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b) override;
  SPL::Result CollectGop(NavCollectionIterator it, NavGopMPEG4* gop, NavCollectionIterator* before,
                         NavCollectionIterator* after) override;
  bool IsGopStartUsable(NavGopMPEG4* gop) override;

 private:
  SRStreamMPEG4* stream_;
};

// A GOP begins at an I picture (ITU-T H.263, 5.1.3).
class NavScanerCalculatorVideoH263 : public NavScanerCalculatorVideoBase<NavGopH263> {
 public:
  NavScanerCalculatorVideoH263(SRStreamH263* owner, NavCollection* collection);

  SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b) override;
  SPL::Result CollectGop(NavCollectionIterator it, NavGopH263* gop, NavCollectionIterator* before,
                         NavCollectionIterator* after) override;
  bool IsGopStartUsable(NavGopH263* gop) override;

 private:
  SRStreamH263* stream_;
};

// A GOP begins at a sequence layer or an entry point (SMPTE 421M, Annex E and G).
template <class Base>
class NavScanerCalculatorVideoVC1 : public Base {
 public:
  NavScanerCalculatorVideoVC1(SRStreamVC1* owner, NavCollection* collection);

  SPL::Result CheckTimeOrder(NavCollectionIterator* a, NavCollectionIterator* b) override;
  SPL::Result CollectGop(NavCollectionIterator it, NavGopVC1* gop, NavCollectionIterator* before,
                         NavCollectionIterator* after) override;
  bool IsGopStartUsable(NavGopVC1* gop) override;

 private:
  SRStreamVC1* stream_;
};

extern template class NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBase<NavGopH264>>;
extern template class NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBaseSpecial<NavGopH264>>;
extern template class NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBase<NavGopVC1>>;
extern template class NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBaseSpecial<NavGopVC1>>;

}  // namespace DMX
