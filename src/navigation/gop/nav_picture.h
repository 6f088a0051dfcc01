// One picture of a group of pictures as a seek sees it: its header, its display order, its time and
// duration, and the byte position from which it can be decoded. The collectors create pictures and hand
// them to a GOP, which owns them from then on.
#pragma once

#include <cstdint>
#include <new>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

class NavPictureBase {
 public:
  NavPictureBase() = default;
  virtual ~NavPictureBase() = default;
  virtual int32_t GetDisplayOrder() const = 0;
  // A copy of the same class, or null when memory is short; the caller owns it.
  virtual NavPictureBase* Clone() const = 0;

  SPL::RefTime time = SPL::TIME_NONE;          // the unit's presentation time, then the one SetTimes gives
  SPL::RefTime relativeTime = SPL::TIME_NONE;  // distance from the picture SetRelativeTimes was given
  int32_t duration = 0;                        // 100-ns units
  int64_t position = SPL::TIME_NONE;           // packet position of the first header of its access unit
  int64_t key = SPL::TIME_NONE;                // byte position of that header itself

 protected:
  NavPictureBase(const NavPictureBase&) = default;
  NavPictureBase& operator=(const NavPictureBase&) = default;
};

// A codec's picture: the picture record and a member-wise copy of the codec's picture header.
template <class Self, class Header>
class NavPictureTemplate : public NavPictureBase, public Header {
 public:
  NavPictureTemplate(const Header& header, int32_t order) : Header(header), order_(order) {}
  int32_t GetDisplayOrder() const override { return order_; }
  NavPictureBase* Clone() const override { return new (std::nothrow) Self(static_cast<const Self&>(*this)); }

 protected:
  int32_t order_;
};

// MPEG-1/2: displayed by temporal_reference (ISO/IEC 13818-2, 6.3.9), a 10-bit count within the GOP.
class NavPictureMpeg final : public NavPictureTemplate<NavPictureMpeg, SPL_VES::VESPictureHdr> {
 public:
  explicit NavPictureMpeg(const SPL_VES::VESPictureHdr& h)
      : NavPictureTemplate(h, h.temporal_reference & 0x3FF) {}
};

// H.264: displayed by picture order count (ISO/IEC 14496-10, 8.2.1), which may be negative.
class NavPictureH264 final : public NavPictureTemplate<NavPictureH264, SPL_H264::H264HdrSlice> {
 public:
  NavPictureH264(const SPL_H264::H264HdrSlice& h, int32_t order) : NavPictureTemplate(h, order) {}
};

// MPEG-4 Part 2: displayed by its time in ticks of vop_time_increment_resolution.
class NavPictureMPEG4 final : public NavPictureTemplate<NavPictureMPEG4, SPL_MPEG4::MPEG4HdrVidObjPlane> {
 public:
  NavPictureMPEG4(const SPL_MPEG4::MPEG4HdrVidObjPlane& h, uint32_t order)
      : NavPictureTemplate(h, static_cast<int32_t>(order)) {}
};

// H.263: displayed by its temporal reference, unwrapped by the collector.
class NavPictureH263 final : public NavPictureTemplate<NavPictureH263, SPL_H263::H263HdrPicture> {
 public:
  NavPictureH263(const SPL_H263::H263HdrPicture& h, uint32_t order)
      : NavPictureTemplate(h, static_cast<int32_t>(order)) {}
};

// VC-1 carries no display order: the collector counts pictures and then reorders them around B pictures.
class NavPictureVC1 final : public NavPictureTemplate<NavPictureVC1, SPL_VC1::VC1HdrPictureLayer> {
 public:
  NavPictureVC1(const SPL_VC1::VC1HdrPictureLayer& h, uint32_t order)
      : NavPictureTemplate(h, static_cast<int32_t>(order)) {}
  void SetDisplayOrder(int32_t order) { order_ = order; }
};

}  // namespace DMX
