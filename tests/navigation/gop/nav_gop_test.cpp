// The GOP and picture model on small hand-made GOPs: ordering and duplicates, timing along the display
// order, the search by time, the dependency rules of MPEG-1/2 and H.264, deep copies, and the display-order
// searches with orders below zero or above 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "navigation/gop/nav_gop.h"
#include "navigation/index/idx_gop.h"
#include "navigation/index/idx_picture.h"
#include "support/allocation_counter.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;

NavPictureMpeg* Mpeg(uint16_t temporalReference, SPL_VES::PictureType type, int32_t duration = 400'000,
                     SPL::RefTime time = TIME_NONE) {
  SPL_VES::VESPictureHdr h;
  h.temporal_reference = temporalReference;
  h.pictureType = static_cast<uint32_t>(type);
  auto* p = new NavPictureMpeg(h);
  p->duration = duration;
  p->time = time;
  return p;
}

NavPictureH264* H264(int32_t order, uint8_t sliceType, uint8_t nalType = 1) {
  SPL_H264::H264HdrSlice h;
  h.slice_type = sliceType;
  h.nal_unit_type = nalType;
  auto* p = new NavPictureH264(h, order);
  p->duration = 400'000;
  return p;
}

std::vector<int32_t> DecodeOrders(const NavGopBase& gop) {
  std::vector<int32_t> orders;
  for (const NavPictureBase* p : gop) orders.push_back(p->GetDisplayOrder());
  return orders;
}

TEST(NavGop, KeepsDecodeOrderAndFindsByDisplayOrder) {
  NavGopMpeg gop;
  EXPECT_EQ(gop.FirstInDisplayOrder(), nullptr);
  EXPECT_EQ(gop.LastInDisplayOrder(), nullptr);
  for (uint16_t o : {2, 0, 1}) gop.AddPicture(Mpeg(o, SPL_VES::PictureType::kB));
  EXPECT_EQ(DecodeOrders(gop), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(gop.GetMinOrder(), 0);
  EXPECT_EQ(gop.GetMaxOrder(), 2);
  EXPECT_EQ(gop.FirstInDisplayOrder(), gop.At(1));
  EXPECT_EQ(gop.LastInDisplayOrder(), gop.At(0));
  EXPECT_EQ(gop.Find(1), gop.At(2));
  EXPECT_EQ(gop.At(static_cast<uint32_t>(gop.GetCount())), nullptr);

  // A repeated display order: the new picture is deleted (the sanitizer sees a leak otherwise).
  gop.AddPicture(Mpeg(1, SPL_VES::PictureType::kI));
  EXPECT_EQ(gop.GetCount(), 3);
  EXPECT_EQ(static_cast<NavPictureMpeg*>(gop.Find(1))->pictureType, 3u);

  EXPECT_EQ(gop.Reset(), SPL::rc::kOk);
  EXPECT_EQ(gop.GetCount(), 0);
  EXPECT_EQ(gop.GetMaxOrder(), 0);
  EXPECT_EQ(gop.GetTimeCode(), TIME_NONE);
}

// Both GOP classes own a picture from AddPicture on: when the list or its map cannot grow, the picture goes
// and the GOP stays as it was, so that every block comes back.
TEST(NavGop, APictureThatFindsNoRoomIsNotLost) {
  constexpr int32_t kPictures = 10;
  // Fills a GOP of each class with ten pictures made beforehand, the heap failing after `allowed` of the
  // GOPs' own allocations (-1: never, counting them into *counted); true when it gave out on the way.
  const auto fill = [](long allowed, long* counted = nullptr) {
    std::vector<std::unique_ptr<NavPictureBase>> navs;
    std::vector<std::unique_ptr<PictureBase>> indexed;
    for (int32_t i = 0; i < kPictures; ++i) {
      navs.emplace_back(Mpeg(static_cast<uint16_t>(i), SPL_VES::PictureType::kP));
      indexed.emplace_back(new PictureTemplate<SPL_VES::VESPictureHdr>(i, {}));
    }
    NavGopMpeg gop;
    GOPBase other;
    bool threw = false;
    if (allowed >= 0) vqtest::FailAllocationsAfter(allowed);
    vqtest::StartCountingAllocations();
    try {
      for (auto& p : navs) gop.AddPicture(p.release());
      for (auto& p : indexed) other.AddPicture(p.release());
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    vqtest::StopCountingAllocations();
    vqtest::StopFailingAllocations();
    if (counted) *counted = vqtest::AllocationsCounted();
    // What went in is whole: found by its order, and within the bounds.
    for (const NavPictureBase* p : gop) EXPECT_EQ(gop.Find(p->GetDisplayOrder()), p);
    if (gop.GetCount() > 0) {
      EXPECT_EQ(gop.GetMaxOrder(), gop.GetCount() - 1);
    }
    for (int32_t i = 0; i < other.GetCount(); ++i) EXPECT_NE(other.Find(i), nullptr);
    return threw;
  };
  long needed = 0;
  ASSERT_FALSE(fill(-1, &needed));
  ASSERT_GE(needed, 2 * kPictures);  // a map node per picture at least
  for (long allowed = 0; allowed < needed; ++allowed) {
    const long live = vqtest::LiveBlocks();
    const bool threw = fill(allowed);
    ASSERT_EQ(vqtest::LiveBlocks(), live) << "a picture leaked when allocation " << allowed << " failed";
    ASSERT_TRUE(threw) << allowed;
  }
}

// The leading pictures of an open H.264 GOP have orders below the intra picture's, below zero when the
// count starts afresh; MPEG-4 orders count clock ticks and pass 65535 within seconds. First and last and
// the display rank must find them all.
TEST(NavGop, DisplayOrderSearchesTakeAnyOrder) {
  struct Case {
    std::vector<int32_t> orders;  // decode order
    int32_t first, last;
  };
  for (const Case& c : {Case{{0, -6, -4, -2, 4, 2}, -6, 4}, Case{{-8, -12, -10}, -12, -8},
                        Case{{60060, 70070, 66066, 68068}, 60060, 70070}, Case{{5}, 5, 5}}) {
    NavGopH264 gop;
    for (int32_t o : c.orders) gop.AddPicture(H264(o, 1));
    ASSERT_NE(gop.FirstInDisplayOrder(), nullptr);
    ASSERT_NE(gop.LastInDisplayOrder(), nullptr);
    EXPECT_EQ(gop.FirstInDisplayOrder()->GetDisplayOrder(), c.first);
    EXPECT_EQ(gop.LastInDisplayOrder()->GetDisplayOrder(), c.last);
    EXPECT_EQ(gop.GetMinOrder(), c.first);
    EXPECT_EQ(gop.GetMaxOrder(), c.last);
    // Rank k is the k-th picture shown, whatever the step between orders.
    std::vector<int32_t> sorted = c.orders;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
      EXPECT_EQ(gop.AtDisplayRank(uint32_t(k))->GetDisplayOrder(), sorted[k]);
    EXPECT_EQ(gop.AtDisplayRank(uint32_t(sorted.size())), nullptr);
    gop.SetTimes(1'000'000);
    SPL::RefTime start = 0, end = 0;
    gop.GetTimes(&start, &end);
    EXPECT_EQ(start, 1'000'000);
    EXPECT_EQ(end, 1'000'000 + 400'000 * int64_t(sorted.size()));
  }
}

TEST(NavGop, TimesRunAlongTheDisplayOrder) {
  NavGopMpeg gop;
  // Decode order I2 B0 B1 P5 B3 B4, every picture 400,000 long but B3 800,000.
  gop.AddPicture(Mpeg(2, SPL_VES::PictureType::kI));
  gop.AddPicture(Mpeg(0, SPL_VES::PictureType::kB));
  gop.AddPicture(Mpeg(1, SPL_VES::PictureType::kB));
  gop.AddPicture(Mpeg(5, SPL_VES::PictureType::kP));
  gop.AddPicture(Mpeg(3, SPL_VES::PictureType::kB, 800'000));
  gop.AddPicture(Mpeg(4, SPL_VES::PictureType::kB));

  // No picture with a time: nothing changes.
  gop.SetTimes(TIME_NONE);
  for (const NavPictureBase* p : gop) EXPECT_EQ(p->time, TIME_NONE);
  SPL::RefTime start = 0, end = 0;
  gop.GetTimes(&start, &end);
  EXPECT_EQ(start, TIME_NONE);

  // One known time in the middle: the earlier pictures count back by their own durations.
  gop.Find(3)->time = 10'000'000;
  gop.SetTimes(TIME_NONE);
  const std::vector<SPL::RefTime> expected = {8'800'000,  9'200'000,  9'600'000,
                                              10'000'000, 10'800'000, 11'200'000};
  for (int32_t o = 0; o <= 5; ++o) EXPECT_EQ(gop.Find(o)->time, expected[o]) << o;
  gop.GetTimes(&start, &end);
  EXPECT_EQ(start, 8'800'000);
  EXPECT_EQ(end, 11'600'000);

  gop.SetTimes(0);
  EXPECT_EQ(gop.Find(2)->time, 800'000);
  // Half-open: the end of one picture is the start of the next.
  EXPECT_EQ(gop.FindByTime(1'200'000), gop.Find(3));
  EXPECT_EQ(gop.FindByTime(1'199'999), gop.Find(2));
  EXPECT_EQ(gop.FindByTime(2'800'000), nullptr);
  EXPECT_EQ(gop.FindByTime(-1), nullptr);

  // Relative to the picture shown third: it is 0, what is shown before it negative.
  gop.SetRelativeTimes(2, 0);
  EXPECT_EQ(gop.Find(0)->relativeTime, -800'000);
  EXPECT_EQ(gop.Find(2)->relativeTime, 0);
  EXPECT_EQ(gop.Find(5)->relativeTime, 1'600'000);
  // An order past the last counts from the first picture.
  gop.SetRelativeTimes(99, 0);
  EXPECT_EQ(gop.Find(0)->relativeTime, 0);
}

TEST(NavGop, MpegBPicturesNeedTwoReferencesInTheGop) {
  NavGopMpeg gop;
  gop.AddPicture(Mpeg(2, SPL_VES::PictureType::kI));
  gop.AddPicture(Mpeg(0, SPL_VES::PictureType::kB));
  gop.AddPicture(Mpeg(5, SPL_VES::PictureType::kP));
  gop.AddPicture(Mpeg(3, SPL_VES::PictureType::kB));
  EXPECT_TRUE(gop.DependsOnPreviousGop(gop.Find(0)));
  EXPECT_FALSE(gop.DependsOnPreviousGop(gop.Find(3)));
  EXPECT_FALSE(gop.DependsOnPreviousGop(gop.Find(2)));
  EXPECT_FALSE(gop.DependsOnPreviousGop(gop.Find(5)));
  NavGopMPEG4 other;  // the codecs without the rule never depend
  EXPECT_FALSE(other.DependsOnPreviousGop(gop.Find(0)));
}

TEST(NavGop, H264BPicturesAfterAnIdrNeverDepend) {
  struct Case {
    uint8_t firstSlice, firstNal;
    bool depends;
  };
  // slice_type 7 is an all-I picture, 5 all-P, 6 all-B; NAL type 5 an IDR picture.
  for (const Case& c : {Case{7, 5, false}, Case{7, 1, true}, Case{2, 1, true}}) {
    NavGopH264 gop;
    gop.AddPicture(H264(8, c.firstSlice, c.firstNal));
    gop.AddPicture(H264(2, 6));
    gop.AddPicture(H264(16, 5));
    gop.AddPicture(H264(12, 1));
    EXPECT_EQ(gop.DependsOnPreviousGop(gop.Find(2)), c.depends) << int(c.firstNal);
    EXPECT_FALSE(gop.DependsOnPreviousGop(gop.Find(12)));  // after the intra and the P picture
    EXPECT_FALSE(gop.DependsOnPreviousGop(gop.Find(8)));
  }
}

TEST(NavGop, CopiesAreDeep) {
  NavGopMpeg gop;
  gop.AddPicture(Mpeg(1, SPL_VES::PictureType::kI, 400'000, 5));
  gop.AddPicture(Mpeg(0, SPL_VES::PictureType::kB));
  gop.SetStartPosition(100);
  gop.SetEndPosition(900);
  gop.SetTimes(0);
  NavGopMpeg copy(gop);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_NE(copy.At(0), gop.At(0));
  EXPECT_EQ(DecodeOrders(copy), DecodeOrders(gop));
  EXPECT_EQ(copy.At(0)->time, 400'000);
  EXPECT_EQ(static_cast<NavPictureMpeg*>(copy.At(0))->pictureType, 1u);
  EXPECT_EQ(copy.GetStartPosition(), 100);
  EXPECT_EQ(copy.GetEndPosition(), 900);
  SPL::RefTime start = 0, end = 0;
  copy.GetTimes(&start, &end);
  EXPECT_EQ(end, 800'000);
  NavGopBase& alias = copy;
  alias = static_cast<const NavGopBase&>(copy);  // assigning a GOP to itself keeps everything
  EXPECT_EQ(copy.GetCount(), 2);
  gop.Clear();
  EXPECT_EQ(copy.Find(1)->duration, 400'000);
}

}  // namespace
