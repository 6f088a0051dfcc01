// Follows H.264 slice headers in decoding order and tells after each one whether it began a new frame and
// what the picture order count of the current picture is (8.2.1), made continuous across IDR pictures and
// wraps of the counter. Each user (stream adapters, the pin deliverer, navigation) owns one.
#pragma once

#include <cstdint>

#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"

namespace SPL_H264 {

class H264StateSlices {
 public:
  H264StateSlices();
  virtual ~H264StateSlices() = default;

  void Reset();
  void Update(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  bool IsNewFrame() const { return newFrame; }
  int32_t GetPictureOrderCount() const { return pictureOrderCount; }

  // Whether current is the first slice of a picture other than the one of previous (7.4.1.2.4).
  static bool IsNewPicture(const H264HdrSlice& previous, const H264HdrSlice& current,
                           const H264HdrSeqParSet& sps);

 private:
  void DecodePicOrderCntType0(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  void DecodePicOrderCntType1(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  void DecodePicOrderCntType2(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  int32_t FrameNumOffsetOf(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) const;
  void BeginPicture(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);

  uint32_t lastFrameNum = 0;
  H264HdrSlice prevSlice;
  int32_t pictureOrderCount = 0;
  uint8_t newFrame = 0;
  uint8_t topFieldSeen = 0;
  uint8_t bottomFieldSeen = 0;
  int32_t PicOrderCntMsb = 0;
  int32_t prevPicOrderCntLsb = 0;
  int32_t prevPicOrderCntMsb = 0;
  uint32_t prevFrameNum = 0;
  int32_t TopFieldOrderCnt = 0;
  int32_t BottomFieldOrderCnt = 0;
  int32_t picturePoc = 0;
  int32_t pocWrapOffset = 0;
  int32_t prevPicturePoc = 0;
  int32_t absFrameNum = 0;
  int32_t FrameNumOffset = 0;
  int32_t ExpectedDeltaPerPicOrderCntCycle = 0;
  int32_t picOrderCntCycleCnt = 0;
  int32_t frameNumInPicOrderCntCycle = 0;
  int32_t expectedPicOrderCnt = 0;
  int32_t prevFrameNumOffset = 0;
};

}  // namespace SPL_H264
