// Turns the units of one H.264 GOP into pictures: one per frame that the slice tracker finds (the first
// field of a pair), displayed by picture order count, lasting the frame duration of the sequence
// parameter set or what a picture-timing SEI says, and restarting at the first delimiter, parameter set
// or SEI of its access unit. A local object of one calculator call.
#pragma once

#include <cstdint>

#include "navigation/gop/nav_collector_base.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_state_slices.h"

namespace DMX {

class NavCollectorH264 final : public NavCollectorBase {
 public:
  NavCollectorH264(NavGopBase* gop, const SPL_H264::H264HdrSeqParSet& sps,
                   const SPL_H264::H264HdrPictParSet& pps);

  void VisitSeqParameterSet(int64_t key, UnitOf<SPL_H264::H264HdrSeqParSet>* unit) override;
  void VisitPicParameterSet(int64_t key, UnitOf<SPL_H264::H264HdrPictParSet>* unit) override;
  void VisitAccessUnitDelimiter(int64_t key, UnitOf<SPL_H264::H264HdrAccessUD>* unit) override;
  void VisitSei(int64_t key, UnitOf<SPL_H264::H264HdrSEI>* unit) override;
  void VisitSlice(int64_t key, UnitOf<SPL_H264::H264HdrSlice>* unit) override;

 private:
  void ResetState() override;

  SPL_H264::H264HdrSeqParSet sps_;
  SPL_H264::H264HdrPictParSet pps_;  // kept with the SPS; slices were parsed against it already
  uint32_t frameDuration_;
  uint32_t pictureDuration_;
  SPL_H264::H264StateSlices slices_;
};

}  // namespace DMX
