/*
 * Turns a run of slice headers into two answers: whether the last slice opened a new frame, and a
 * picture order count carried on through wraps. Update first computes the raw count with the
 * routine for the set's pic_order_cnt_type, then compares the slice with the stored previous one.
 * Only for a new picture does BeginPicture unwrap the count and pair fields into frames. The
 * routines keep history between calls, so slices must come in decoding order.
 */
#include "stream_parsing/h264/h264_state_slices.h"

namespace SPL_H264 {
namespace {

bool IsReference(const H264HdrSlice& slice) { return slice.nal_ref_idc != 0; }

// Counts are computed in 32 bits with wrap-around, as hostile streams may push them to the edges.
int32_t Add(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(int64_t(b))); }

}  // namespace

H264StateSlices::H264StateSlices() { Reset(); }

void H264StateSlices::Reset() {
  // No frame_num reaches this value, so the first field after a reset starts a frame.
  lastFrameNum = UINT32_MAX;
  prevSlice.Reset();
  pictureOrderCount = 0;
  newFrame = true;
  topFieldSeen = bottomFieldSeen = false;
  PicOrderCntMsb = prevPicOrderCntLsb = prevPicOrderCntMsb = 0;
  prevFrameNum = 0;
  TopFieldOrderCnt = BottomFieldOrderCnt = 0;
  picturePoc = pocWrapOffset = prevPicturePoc = 0;
  absFrameNum = FrameNumOffset = ExpectedDeltaPerPicOrderCntCycle = 0;
  picOrderCntCycleCnt = frameNumInPicOrderCntCycle = expectedPicOrderCnt = prevFrameNumOffset = 0;
}

// An invalid set changes nothing, so both getters keep their previous answers. The count is
// decoded again for further slices of the same picture; repeating it with the same fields gives
// the same count.
void H264StateSlices::Update(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  if (!sps.IsValid()) return;
  switch (sps.pic_order_cnt_type) {
    case 0:
      DecodePicOrderCntType0(slice, sps);
      break;
    case 1:
      DecodePicOrderCntType1(slice, sps);
      break;
    case 2:
      DecodePicOrderCntType2(slice, sps);
      break;
    default:
      // Not produced by our parameter-set parser; kept for records filled from elsewhere.
      picturePoc = Add(picturePoc, 1);
      pictureOrderCount = Add(pictureOrderCount, 1);
      newFrame = true;
      return;
  }
  newFrame = false;
  if (IsNewPicture(prevSlice, slice, sps)) BeginPicture(slice, sps);
  // Stored last, because BeginPicture still needs the slice before this one to see an IDR picture
  // begin.
  prevSlice = slice;
}

// 8.2.1.1.
void H264StateSlices::DecodePicOrderCntType0(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  const int32_t maxLsb = int32_t(sps.MaxPicOrderCntLsb());
  if (H264HdrSlice::IsIDR(slice)) prevPicOrderCntMsb = prevPicOrderCntLsb = 0;
  const int32_t lsb = int32_t(slice.pic_order_cnt_lsb);
  // The slice carries only the low part of the count, so a fall of half the range or more is read
  // as a wrap. With maxLsb 16, high part 0 and a previous lsb of 14, an lsb of 2 falls by 12 and
  // the count becomes 18.
  if (lsb < prevPicOrderCntLsb && uint32_t(prevPicOrderCntLsb - lsb) >= uint32_t(maxLsb / 2)) {
    PicOrderCntMsb = Add(prevPicOrderCntMsb, maxLsb);
  } else if (lsb > prevPicOrderCntLsb && uint32_t(lsb - prevPicOrderCntLsb) > uint32_t(maxLsb / 2)) {
    // The reverse case, a picture from before the wrap decoded after it: from lsb 2 with high part
    // 16, an lsb of 14 gives high part 0 and count 14.
    PicOrderCntMsb = Add(prevPicOrderCntMsb, -maxLsb);
  } else {
    PicOrderCntMsb = prevPicOrderCntMsb;
  }
  const bool bottomField = slice.field_pic_flag && slice.bottom_field_flag;
  if (!bottomField) {
    TopFieldOrderCnt = Add(PicOrderCntMsb, lsb);
    if (!slice.field_pic_flag) BottomFieldOrderCnt = Add(TopFieldOrderCnt, slice.delta_pic_order_cnt_bottom);
  } else {
    BottomFieldOrderCnt = Add(PicOrderCntMsb, lsb);
  }
  picturePoc = bottomField ? BottomFieldOrderCnt : TopFieldOrderCnt;
  prevFrameNum = slice.frame_num;
  // Non-reference pictures leave the base alone, so that later slices are measured from the last
  // reference picture.
  if (IsReference(slice)) {
    prevPicOrderCntLsb = lsb;
    prevPicOrderCntMsb = PicOrderCntMsb;
  }
}

// FrameNumOffset of 8.2.1.2 and 8.2.1.3.
int32_t H264StateSlices::FrameNumOffsetOf(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) const {
  if (H264HdrSlice::IsIDR(slice)) return 0;
  // A smaller frame_num means it wrapped: with MaxFrameNum 16, going from 15 to 0 raises the
  // offset by 16.
  if (prevFrameNum > slice.frame_num) return Add(prevFrameNumOffset, sps.MaxFrameNum());
  return prevFrameNumOffset;
}

// 8.2.1.2.
void H264StateSlices::DecodePicOrderCntType1(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  FrameNumOffset = FrameNumOffsetOf(slice, sps);
  const uint32_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;  // at most 255: the set was bounded
  // A cycle of 0 forces 0 here, which keeps the divisions by cycle below from being reached.
  absFrameNum = cycle != 0 ? Add(FrameNumOffset, slice.frame_num) : 0;
  if (!IsReference(slice) && absFrameNum > 0) absFrameNum -= 1;
  ExpectedDeltaPerPicOrderCntCycle = 0;
  for (uint32_t i = 0; i < cycle; ++i) {
    ExpectedDeltaPerPicOrderCntCycle = Add(ExpectedDeltaPerPicOrderCntCycle, sps.offset_for_ref_frame[i]);
  }
  if (absFrameNum > 0) {
    // Whole cycles passed, then the position within the current one. With offsets 2 and 4 and
    // absFrameNum 4 that is 1 cycle and position 1, so the expected count is 1 x 6 + 2 + 4 = 12.
    picOrderCntCycleCnt = int32_t(uint32_t(absFrameNum - 1) / cycle);
    frameNumInPicOrderCntCycle = int32_t(uint32_t(absFrameNum - 1) % cycle);
    expectedPicOrderCnt = int32_t(uint32_t(picOrderCntCycleCnt) * uint32_t(ExpectedDeltaPerPicOrderCntCycle));
    for (int32_t i = 0; i <= frameNumInPicOrderCntCycle; ++i) {
      expectedPicOrderCnt = Add(expectedPicOrderCnt, sps.offset_for_ref_frame[i]);
    }
  } else {
    expectedPicOrderCnt = 0;
  }
  if (!IsReference(slice)) expectedPicOrderCnt = Add(expectedPicOrderCnt, sps.offset_for_non_ref_pic);
  if (!slice.field_pic_flag) {
    TopFieldOrderCnt = Add(expectedPicOrderCnt, slice.delta_pic_order_cnt[0]);
    BottomFieldOrderCnt =
        Add(Add(TopFieldOrderCnt, sps.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[1]);
    picturePoc = TopFieldOrderCnt < BottomFieldOrderCnt ? TopFieldOrderCnt : BottomFieldOrderCnt;
  } else if (!slice.bottom_field_flag) {
    TopFieldOrderCnt = Add(expectedPicOrderCnt, slice.delta_pic_order_cnt[0]);
    picturePoc = TopFieldOrderCnt;
  } else {
    BottomFieldOrderCnt =
        Add(Add(expectedPicOrderCnt, sps.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[0]);
    picturePoc = BottomFieldOrderCnt;
  }
  prevFrameNum = slice.frame_num;
  prevFrameNumOffset = FrameNumOffset;
}

// 8.2.1.3.
void H264StateSlices::DecodePicOrderCntType2(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  FrameNumOffset = FrameNumOffsetOf(slice, sps);
  int32_t count = 0;
  if (!H264HdrSlice::IsIDR(slice)) {
    // Two counts per frame_num leave the odd value below for a non-reference picture: offset 16
    // and frame_num 3 give 38, or 37 for a non-reference one.
    count = int32_t(2 * (uint32_t(FrameNumOffset) + slice.frame_num));
    if (!IsReference(slice)) count = Add(count, -1);
  }
  if (!slice.field_pic_flag) {
    TopFieldOrderCnt = BottomFieldOrderCnt = count;
  } else if (slice.bottom_field_flag) {
    BottomFieldOrderCnt = count;
  } else {
    TopFieldOrderCnt = count;
  }
  picturePoc = count;
  // prevFrameNum is the frame_num of the previous picture, reference or not (8.2.1).
  prevFrameNum = slice.frame_num;
  prevFrameNumOffset = FrameNumOffset;
}

bool H264StateSlices::IsNewPicture(const H264HdrSlice& previous, const H264HdrSlice& current,
                                   const H264HdrSeqParSet& sps) {
  if (!previous.IsValid() || !current.IsValid() || !sps.IsValid()) return true;
  const bool previousIdr = H264HdrSlice::IsIDR(previous);
  const bool currentIdr = H264HdrSlice::IsIDR(current);
  if (previousIdr != currentIdr) return true;
  if (previousIdr && previous.idr_pic_id != current.idr_pic_id) return true;
  // Only zero against non-zero matters: 1 and 3 may belong to one picture, 0 and 1 may not.
  if ((previous.nal_ref_idc == 0) != (current.nal_ref_idc == 0)) return true;
  if (previous.pic_parameter_set_id != current.pic_parameter_set_id ||
      previous.frame_num != current.frame_num || previous.field_pic_flag != current.field_pic_flag) {
    return true;
  }
  if (previous.field_pic_flag && current.field_pic_flag &&
      previous.bottom_field_flag != current.bottom_field_flag) {
    return true;
  }
  if (sps.pic_order_cnt_type == 0) {
    if (!previous.field_pic_flag && !current.field_pic_flag &&
        previous.pic_order_cnt_lsb != current.pic_order_cnt_lsb) {
      return true;
    }
    if (previous.delta_pic_order_cnt_bottom != current.delta_pic_order_cnt_bottom) return true;
  } else if (sps.pic_order_cnt_type == 1) {
    if (previous.delta_pic_order_cnt[0] != current.delta_pic_order_cnt[0] ||
        previous.delta_pic_order_cnt[1] != current.delta_pic_order_cnt[1]) {
      return true;
    }
  }
  // Type 2 adds no test of its own, since its count follows from frame_num.
  return false;
}

void H264StateSlices::BeginPicture(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  // Unwrapping window: MaxPicOrderCntLsb for type 0; for types 1 and 2, whose counts step by about two
  // per frame_num, the range of one cycle of frame_num, 2 x MaxFrameNum.
  const int32_t window =
      int32_t(sps.pic_order_cnt_type == 0 ? sps.MaxPicOrderCntLsb() : 2 * sps.MaxFrameNum());
  const int32_t half = window / 2;
  // A fall of at least half the window is taken as a wrap or a restart at an IDR picture, a
  // smaller one as reordering. In type 2 with MaxFrameNum 16 the window is 32, so going from 30 to
  // 0 publishes 32.
  if (picturePoc < prevPicturePoc && int64_t(prevPicturePoc) - picturePoc >= half) {
    pocWrapOffset = Add(pocWrapOffset, window);
  } else if (picturePoc > prevPicturePoc && int64_t(picturePoc) - prevPicturePoc > half) {
    pocWrapOffset = Add(pocWrapOffset, -int64_t(window));
  }
  prevPicturePoc = picturePoc;
  pictureOrderCount = Add(pocWrapOffset, picturePoc);

  if (!slice.field_pic_flag) {
    newFrame = true;
  } else {
    // Besides a new frame_num, only the change from non-IDR to IDR restarts, as the second field
    // of an IDR picture's frame may itself be non-IDR.
    const bool restart =
        slice.frame_num != lastFrameNum ||
        (H264HdrSlice::IsIDR(slice) && prevSlice.IsValid() && !H264HdrSlice::IsIDR(prevSlice));
    // With both parities seen, another field of equal frame_num opens the next frame: top, bottom,
    // top after a reset answer yes, no, yes.
    if (restart || (topFieldSeen && bottomFieldSeen)) {
      newFrame = true;
      topFieldSeen = bottomFieldSeen = false;
    }
    if (slice.bottom_field_flag) {
      bottomFieldSeen = true;
    } else {
      topFieldSeen = true;
    }
  }
  lastFrameNum = slice.frame_num;
}

}  // namespace SPL_H264
