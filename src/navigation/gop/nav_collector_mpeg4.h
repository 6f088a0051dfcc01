// Turns the units of one MPEG-4 Part 2 GOP into pictures: displayed by their time in ticks of the
// layer's vop_time_increment_resolution, a new second inferred from each jump of the time increment, and
// lasting until the next picture in display order. A local object of one calculator call.
#pragma once

#include <cstdint>

#include "navigation/gop/nav_collector_base.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"

namespace DMX {

class NavCollectorMPEG4 final : public NavCollectorBase {
 public:
  // The duration of a picture whose display time cannot be told from its neighbours, 100 ns.
  static constexpr int32_t kUnknownDuration = 333'333;

  NavCollectorMPEG4(NavGopBase* gop, const SPL_MPEG4::MPEG4HdrVidObjLayer& layer)
      : NavCollectorBase(gop), layer_(layer) {}

  void VisitVideoObjectLayer(int64_t key, UnitOf<SPL_MPEG4::MPEG4HdrVidObjLayer>* unit) override;
  void VisitVideoObjectPlane(int64_t key, UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>* unit) override;

 private:
  void ResetState() override;
  void Finish() override { AssignDurations(); }
  // Each picture lasts until the next one in display order; the last as long as the one before it, or
  // the layer's fixed increment when it has one.
  void AssignDurations();
  int32_t TicksToDuration(int64_t ticks) const;

  SPL_MPEG4::MPEG4HdrVidObjLayer layer_;
  int64_t lastIncrement_ = SPL::TIME_NONE;
  int64_t secondsBase_ = 0;
};

}  // namespace DMX
