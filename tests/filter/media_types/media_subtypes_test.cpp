// The public subtype header: it compiles on its own, and its FourCC and format-tag subtypes are the
// platform's pattern with the code in the first field.
#include <velquard/media_subtypes.h>

#include <gtest/gtest.h>

namespace {

constexpr GUID kH264 = {0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kAvc1 = {0x31435641, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMp3 = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kLatm = {0x000001FF, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

TEST(MediaSubtypes, FourCCAndFormatTagPattern) {
  EXPECT_TRUE(IsEqualGUID(velquard::MEDIASUBTYPE_VelquardH264, kH264));
  EXPECT_TRUE(IsEqualGUID(velquard::MEDIASUBTYPE_VelquardAVC1, kAvc1));
  EXPECT_TRUE(IsEqualGUID(velquard::MEDIASUBTYPE_VelquardMP3, kMp3));
  EXPECT_TRUE(IsEqualGUID(velquard::MEDIASUBTYPE_VelquardAACLatm, kLatm));
  EXPECT_EQ(velquard::MEDIASUBTYPE_VelquardVC1.Data1, 0x31435657u);   // "WVC1"
  EXPECT_EQ(velquard::MEDIASUBTYPE_VelquardH263.Data1, 0x33363268u);  // "h263"
  // SMPTE 302M has no platform subtype: ours follows no pattern.
  EXPECT_NE(velquard::MEDIASUBTYPE_VelquardSMPTE302M.Data2, 0x0000);
}

}  // namespace
