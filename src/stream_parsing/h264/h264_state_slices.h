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

  uint32_t lastFrameNum;
  H264HdrSlice prevSlice;
  int32_t pictureOrderCount;
  uint8_t newFrame;
  uint8_t topFieldSeen;
  uint8_t bottomFieldSeen;
  int32_t PicOrderCntMsb;
  int32_t prevPicOrderCntLsb;
  int32_t prevPicOrderCntMsb;
  uint32_t prevFrameNum;
  int32_t TopFieldOrderCnt;
  int32_t BottomFieldOrderCnt;
  int32_t picturePoc;
  int32_t pocWrapOffset;
  int32_t prevPicturePoc;
  int32_t absFrameNum;
  int32_t FrameNumOffset;
  int32_t ExpectedDeltaPerPicOrderCntCycle;
  int32_t picOrderCntCycleCnt;
  int32_t frameNumInPicOrderCntCycle;
  int32_t expectedPicOrderCnt;
  int32_t prevFrameNumOffset;
};

}  // namespace SPL_H264
