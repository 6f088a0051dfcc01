// Frame boundaries and picture order counts over built slice sequences (8.2.1 and 7.4.1.2.4), and the
// frame count of libx264's streams against ffprobe's.
#include <gtest/gtest.h>

#include <vector>

#include "stream_parsing/h264/h264_state_slices.h"
#include "support/h264_bits.h"

namespace SPL_H264 {
namespace {

using vqtest::Bytes;
using vqtest::h264::Nal;
using vqtest::h264::PpsSpec;
using vqtest::h264::SliceSpec;
using vqtest::h264::SpsSpec;

// One slice to feed, with the two properties that live in the NAL unit header and not in the slice
// header: whether it is IDR and whether it is a reference.
struct Picture {
  SliceSpec slice;
  bool idr = false;
  bool reference = true;
};

// Writes parameter sets and slices as real NAL units and parses them back before they reach the
// state under test. The specs are kept because a slice header's layout depends on them: the widths
// of frame_num and pic_order_cnt_lsb come from the sequence parameter set, so writer and parser
// must work from the same values.
class Tracker {
 public:
  explicit Tracker(const SpsSpec& sps, const PpsSpec& pps = {}) : spsSpec_(sps), ppsSpec_(pps) {
    const Bytes spsUnit = Nal(0x67, vqtest::h264::SpsRbsp(sps));
    const Bytes ppsUnit = Nal(0x68, vqtest::h264::PpsRbsp(pps));
    EXPECT_TRUE(sps_.Parse(spsUnit.data(), uint32_t(spsUnit.size())));
    EXPECT_TRUE(pps_.Parse(ppsUnit.data(), uint32_t(ppsUnit.size())));
  }
  // Feeds one slice; returns whether it began a new frame.
  bool Feed(const Picture& p) {
    // nal_ref_idc sits in bits 5 and 6 and the unit type in the low five bits, so an IDR reference
    // slice gets 0x65, another reference slice 0x61 and a non-reference one 0x01.
    const uint8_t header = uint8_t((p.reference ? 0x60 : 0x00) | (p.idr ? 5 : 1));
    const Bytes unit = Nal(header, vqtest::h264::SliceRbsp(p.slice, p.idr, p.reference, spsSpec_, ppsSpec_));
    H264HdrSlice slice;
    EXPECT_TRUE(slice.Parse(unit.data(), uint32_t(unit.size()), sps_, pps_));
    state.Update(slice, sps_);
    return state.IsNewFrame();
  }
  H264StateSlices state;
  H264HdrSeqParSet sps_;

 private:
  SpsSpec spsSpec_;
  PpsSpec ppsSpec_;
  H264HdrPictParSet pps_;
};

Picture Frame(uint32_t frameNum, uint32_t pocLsb, bool idr = false, bool reference = true) {
  Picture p;
  p.slice.frameNum = frameNum;
  p.slice.pocLsb = pocLsb;
  p.slice.sliceType = idr ? 7 : 5;
  p.idr = idr;
  p.reference = reference;
  return p;
}

TEST(H264StateSlices, SlicesOfOnePictureMakeOneFrame) {
  Tracker t({});
  Picture first = Frame(0, 0, true);
  EXPECT_TRUE(t.Feed(first));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 0);
  // first_mb_in_slice is no boundary criterion, so a slice that differs in nothing else continues
  // the picture.
  first.slice.firstMb = 40;
  EXPECT_FALSE(t.Feed(first));
  EXPECT_TRUE(t.Feed(Frame(1, 4)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 4);
  Picture second = Frame(1, 4);
  second.slice.firstMb = 50;
  EXPECT_FALSE(t.Feed(second));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 4);
}

TEST(H264StateSlices, AFieldPairIsOneFrame) {
  SpsSpec sps;
  // field_pic_flag is present in a slice header only when frame_mbs_only_flag is 0, so field
  // slices need this.
  sps.frameMbsOnly = false;
  Tracker t(sps);
  Picture top = Frame(0, 0, true);
  top.slice.field = true;
  Picture bottom = top;
  bottom.slice.bottom = true;
  bottom.slice.pocLsb = 1;
  EXPECT_TRUE(t.Feed(top));
  EXPECT_FALSE(t.Feed(bottom));
  // The count is that of the latest field, 0 + 1 for the bottom one, and not the smaller of the
  // pair's two counts, which would be 0.
  EXPECT_EQ(t.state.GetPictureOrderCount(), 1);
  Picture third = top;
  third.slice.pocLsb = 2;
  EXPECT_TRUE(t.Feed(third)) << "a third field with the same frame_num";
  Picture next = Frame(1, 4);
  next.slice.field = true;
  EXPECT_TRUE(t.Feed(next));
  // An IDR picture's second field is a non-IDR reference field of the same frame.
  Picture idrTop = Frame(0, 0, true);
  idrTop.slice.field = true;
  idrTop.slice.idrPicId = 1;
  Picture pBottom = Frame(0, 1);
  pBottom.slice.field = true;
  pBottom.slice.bottom = true;
  EXPECT_TRUE(t.Feed(idrTop));
  EXPECT_FALSE(t.Feed(pBottom));
}

TEST(H264StateSlices, Type0CountsAreUnwrapped) {
  Tracker t({});  // MaxPicOrderCntLsb 16
  // A drop of at least half the range, here 8, counts as a wrap: from 12 to 2 is a drop of 10, so
  // 16 is added and the count is 18. The next lsb, 6, keeps that 16 and gives 22.
  const std::vector<std::pair<uint32_t, int32_t>> lsbAndCount = {{0, 0},   {4, 4},  {8, 8},
                                                                 {12, 12}, {2, 18}, {6, 22}};
  for (size_t i = 0; i < lsbAndCount.size(); ++i) {
    EXPECT_TRUE(t.Feed(Frame(uint32_t(i), lsbAndCount[i].first, i == 0)));
    EXPECT_EQ(t.state.GetPictureOrderCount(), lsbAndCount[i].second) << i;
  }
}

TEST(H264StateSlices, AnIdrRestartIsUnwrappedLikeAWrap) {
  SpsSpec sps;
  // Steps of 100 stay below half of 256, so they read as plain forward moves.
  sps.log2MaxPocLsbMinus4 = 4;  // 256
  Tracker t(sps);
  EXPECT_TRUE(t.Feed(Frame(0, 0, true)));
  EXPECT_TRUE(t.Feed(Frame(1, 100)));
  EXPECT_TRUE(t.Feed(Frame(2, 200)));
  Picture idr = Frame(0, 0, true);
  idr.slice.idrPicId = 1;
  EXPECT_TRUE(t.Feed(idr));
  // The lsb falls from 200 to 0, more than 128, so 256 is added. The standard would restart the
  // count at 0 here; the state keeps it rising across the IDR picture.
  EXPECT_EQ(t.state.GetPictureOrderCount(), 256);
}

TEST(H264StateSlices, Type2CountsFollowFrameNum) {
  SpsSpec sps;
  sps.pocType = 2;
  Tracker t(sps);
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_TRUE(t.Feed(Frame(n, 0, n == 0)));
    // The count is twice the unwrapped frame_num for a reference picture; the lsb passed to Frame
    // plays no part with this type.
    EXPECT_EQ(t.state.GetPictureOrderCount(), int32_t(2 * n));
  }
  // A non-reference picture gets one less than twice its frame_num: 2 * 3 - 1 = 5.
  EXPECT_TRUE(t.Feed(Frame(3, 0, false, false)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 5);
}

// Clause 8.2.1 takes prevFrameNum from the previous picture, reference or not; across a wrap of
// frame_num a non-reference picture must not make the next one count a second wrap.
TEST(H264StateSlices, Type2FrameNumWrapsOnceAfterANonReferencePicture) {
  SpsSpec sps;
  sps.pocType = 2;  // MaxFrameNum 16
  Tracker t(sps);
  EXPECT_TRUE(t.Feed(Frame(0, 0, true)));
  for (uint32_t n = 1; n < 16; ++n) EXPECT_TRUE(t.Feed(Frame(n, 0)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 30);
  // frame_num falls from 15 to 0, so the offset becomes 16 and the count 2 * 16 - 1 = 31.
  EXPECT_TRUE(t.Feed(Frame(0, 0, false, false)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 31);
  // The previous frame_num is now 0, so the offset stays 16 and the count is 32. Comparing with
  // the last reference picture's 15 instead would add a second 16 and give 64.
  EXPECT_TRUE(t.Feed(Frame(0, 0)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 32);
}

// With pic_order_cnt_type 2 two pictures may differ only in being IDR (the last picture of a GOP whose
// frame_num has wrapped to 0, then an IDR), or only in nal_ref_idc being 0 (7.4.1.2.4).
TEST(H264StateSlices, IdrAndReferenceChangesBeginAPicture) {
  SpsSpec sps;
  sps.pocType = 2;
  sps.log2MaxFrameNumMinus4 = 0;
  Tracker idr(sps);
  EXPECT_TRUE(idr.Feed(Frame(0, 0, true)));
  // The sixteenth step has frame_num 16 % 16 = 0, the same as the IDR picture fed next, which
  // leaves the IDR property to tell the two apart.
  for (uint32_t n = 1; n <= 16; ++n) EXPECT_TRUE(idr.Feed(Frame(n % 16, 0)));
  EXPECT_TRUE(idr.Feed(Frame(0, 0, true))) << "IDR after a frame with frame_num 0";

  Tracker ref(sps);
  EXPECT_TRUE(ref.Feed(Frame(0, 0, true)));
  EXPECT_TRUE(ref.Feed(Frame(1, 0, false, false)));
  EXPECT_TRUE(ref.Feed(Frame(1, 0, false, true))) << "reference frame after a non-reference one";
  EXPECT_EQ(ref.state.GetPictureOrderCount(), 2);
}

TEST(H264StateSlices, Type1CountsFromTheCycle) {
  SpsSpec sps;
  sps.pocType = 1;
  // The expected counts are sums over this cycle: frame 1 gives 4 and frame 2 gives 4 + 6 = 10.
  // The non-reference frame 3 is counted as frame 2 and then takes the offset of -3.
  sps.pocCycle = {4, 6};
  sps.offsetForNonRefPic = -3;
  Tracker t(sps);
  EXPECT_TRUE(t.Feed(Frame(0, 0, true)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 0);
  EXPECT_TRUE(t.Feed(Frame(1, 0)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 4);
  EXPECT_TRUE(t.Feed(Frame(2, 0)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 10);
  EXPECT_TRUE(t.Feed(Frame(3, 0, false, false)));
  EXPECT_EQ(t.state.GetPictureOrderCount(), 7);  // absFrameNum 2 as for the frame before, less 3
}

TEST(H264StateSlices, WithoutAValidParameterSetNothingChanges) {
  Tracker t({});
  EXPECT_TRUE(t.Feed(Frame(0, 0, true)));
  Picture same = Frame(0, 0, true);
  same.slice.firstMb = 9;
  // Leaves the new-frame answer at false, so a change made by the Update below would show.
  EXPECT_FALSE(t.Feed(same));
  H264HdrSlice slice;
  t.state.Update(slice, H264HdrSeqParSet());
  EXPECT_FALSE(t.state.IsNewFrame());
  // After a reset the answer is true before any slice has been fed.
  t.state.Reset();
  EXPECT_TRUE(t.state.IsNewFrame());
  EXPECT_EQ(t.state.GetPictureOrderCount(), 0);
}

}  // namespace
}  // namespace SPL_H264
