// Turns the units of one VC-1 GOP into pictures: counted in decode order, then given their display order
// by moving each reference picture behind the B pictures that follow it; each lasts the sequence layer's
// frame duration. A local object of one calculator call.
#pragma once

#include <cstdint>

#include "navigation/gop/nav_collector_base.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace DMX {

class NavCollectorVC1 final : public NavCollectorBase {
 public:
  NavCollectorVC1(NavGopBase* gop, const SPL_VC1::VC1HdrSequenceLayer& sequence)
      : NavCollectorBase(gop), sequence_(sequence) {}

  void VisitVc1SequenceLayer(int64_t key, UnitOf<SPL_VC1::VC1HdrSequenceLayer>* unit) override;
  void VisitVc1EntryPoint(int64_t key, UnitOf<SPL_VC1::VC1HdrEntryPoint>* unit) override;
  void VisitVc1Picture(int64_t key, UnitOf<SPL_VC1::VC1HdrPictureLayer>* unit) override;

 private:
  void ResetState() override;
  void Finish() override { ReorderDisplay(); }
  void ReorderDisplay();

  SPL_VC1::VC1HdrSequenceLayer sequence_;
  uint32_t counter_ = 0;
};

}  // namespace DMX
