// The index stream of an H.264 stream: one entry per frame (the first slice of each picture), numbered by
// picture order count within its GOP, which an IDR picture begins; the picture starts at the first
// delimiter, parameter set or picture-timing SEI of its access unit.
#pragma once

#include <cstdint>

#include "navigation/index/idx_stream_base.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"

namespace DMX {

class IDXStreamH264 : public IDXStreamVideo {
 public:
  using Picture = PictureTemplate<SPL_H264::H264HdrSlice>;

  IDXStreamH264(const SPL::StreamKey* key, const SPL_H264::H264StreamDescriptor& descriptor);

  void Reset() override;
  void OnSeqParameterSet(int64_t unitPosition, int64_t packetPosition,
                         const SPL_H264::H264HdrSeqParSet* sps) override;
  void OnPicParameterSet(int64_t unitPosition, int64_t packetPosition,
                         const SPL_H264::H264HdrPictParSet* pps) override;
  void OnSei(int64_t unitPosition, int64_t packetPosition, const SPL_H264::H264HdrSEI* sei) override;
  void OnAccessUnitDelimiter(int64_t unitPosition, int64_t packetPosition,
                             const SPL_H264::H264HdrAccessUD* delimiter) override;
  void OnSlice(int64_t unitPosition, int64_t packetPosition, const SPL_H264::H264HdrSlice* slice,
               SPL::RefTime time) override;

 private:
  bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const override;

  uint32_t frameDuration_;
  uint32_t pictureDuration_;
  SPL_H264::H264StateSlices slices_;
  SPL_H264::H264StreamDescriptor descriptor_;
};

}  // namespace DMX
