// The four codec cutters: each says where a picture starts in its syntax, which headers it needs to tell,
// and whether the picture takes the next listed time. The cutting itself is PinDelivererVideo's. Embedded
// in the video outputs.
#pragma once

#include <cstdint>

#include "demux_engine/output/pin_deliverer_video.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

// MPEG-1/2 video: every picture header (ISO/IEC 13818-2, 6.2.3); the second field of a pair takes no time.
class PinDelivererVideoMPEG final : public PinDelivererVideo {
 public:
  explicit PinDelivererVideoMPEG(OutputStream* pin) : PinDelivererVideo(pin) {}

 protected:
  void BeginScan(const uint8_t* data, uint32_t len) override;
  const uint8_t* NextPicture(bool* tailNow) override;
  bool TakesTime() override;
  void ResetParser() override { lastTemporalReference_ = -1; }
  uint32_t GopStartIn(const uint8_t* data, uint32_t len) override;

 private:
  SPL_VES::VESParser scanner_;
  const uint8_t* begin_ = nullptr;
  const uint8_t* end_ = nullptr;
  int32_t lastTemporalReference_ = -1;
  int32_t temporalReference_ = 0;
};

// H.264: every slice cuts a unit; only the first slice of a picture takes a time (7.4.1.2.4).
class PinDelivererVideoH264 final : public PinDelivererVideo {
 public:
  explicit PinDelivererVideoH264(OutputStream* pin) : PinDelivererVideo(pin) {}

 protected:
  void BeginScan(const uint8_t* data, uint32_t len) override;
  const uint8_t* NextPicture(bool* tailNow) override;
  bool SkipsStartWithoutTime() const override;
  bool TakesTime() override;
  void ResetParser() override;
  void ApplyStreamHeaders(const VideoStreamHeaders& headers) override;
  uint32_t GopStartIn(const uint8_t* data, uint32_t len) override;

 private:
  SPL_H264::H264Parser scanner_;
  const uint8_t* end_ = nullptr;
  SPL_H264::H264HdrSeqParSet sps_, scratchSps_;
  SPL_H264::H264HdrPictParSet pps_, scratchPps_;
  SPL_H264::H264HdrSlice slice_;
  SPL_H264::H264StateSlices sliceState_;
};

// MPEG-4 Part 2: every video object plane (ISO/IEC 14496-2, 6.2.5), read with the current video object layer.
class PinDelivererVideoMPEG4 final : public PinDelivererVideo {
 public:
  explicit PinDelivererVideoMPEG4(OutputStream* pin) : PinDelivererVideo(pin) {}

 protected:
  void BeginScan(const uint8_t* data, uint32_t len) override;
  const uint8_t* NextPicture(bool* tailNow) override;
  bool TakesTime() override { return true; }
  void ResetParser() override {}
  void ApplyStreamHeaders(const VideoStreamHeaders& headers) override;

 private:
  SPL_MPEG4::MPEG4Parser scanner_{4, 16};
  const uint8_t* end_ = nullptr;
  SPL_MPEG4::MPEG4HdrVidObjLayer vol_, scratchVol_;
  SPL_MPEG4::MPEG4HdrVidObjPlane plane_;
};

// VC-1: every frame start code whose picture layer reads with the current sequence layer (SMPTE 421M, 7.1).
class PinDelivererVideoVC1 final : public PinDelivererVideo {
 public:
  explicit PinDelivererVideoVC1(OutputStream* pin) : PinDelivererVideo(pin) {}

 protected:
  void BeginScan(const uint8_t* data, uint32_t len) override;
  const uint8_t* NextPicture(bool* tailNow) override;
  bool TakesTime() override { return true; }
  void ResetParser() override {}
  void ApplyStreamHeaders(const VideoStreamHeaders& headers) override;

 private:
  SPL_VES::VESParser scanner_;
  const uint8_t* end_ = nullptr;
  SPL_VC1::VC1HdrSequenceLayer sequence_, scratchSequence_;
  SPL_VC1::VC1HdrPictureLayer picture_;
};

}  // namespace DMX
