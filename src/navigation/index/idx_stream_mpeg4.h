// The index stream of an MPEG-4 Part 2 stream: one entry per VOP, in GOPs that begin at an I-VOP, timed
// from the VOP's own time increment and numbered in ticks of vop_time_increment_resolution, so that B-VOPs
// fall in place.
#pragma once

#include <cstdint>

#include "navigation/index/idx_stream_base.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"

namespace DMX {

class IDXStreamMPEG4 : public IDXStreamVideo {
 public:
  using Picture = PictureTemplate<SPL_MPEG4::MPEG4HdrVidObjPlane>;

  IDXStreamMPEG4(const SPL::StreamKey* key, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor);

  void Reset() override;
  void OnVideoObjectLayer(int64_t unitPosition, int64_t packetPosition,
                          const SPL_MPEG4::MPEG4HdrVidObjLayer* layer) override;
  void OnVideoObjectPlane(int64_t unitPosition, int64_t packetPosition,
                          const SPL_MPEG4::MPEG4HdrVidObjPlane* vop, SPL::RefTime time) override;
  void Flush() override;
  // The packet position becomes pending unless one is.
  virtual void NoteFirstPosition(int64_t unitPosition, int64_t packetPosition);

 private:
  bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const override;
  bool TimesFromRunningTime() const override { return false; }

  SPL_MPEG4::MPEG4StreamDescriptor descriptor_;
  uint32_t resolution_;
  int64_t secondsBase_ = 0;
  int64_t lastIncrement_ = SPL::TIME_NONE;
};

}  // namespace DMX
