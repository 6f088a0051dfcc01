// Sequence and picture parameter sets: libx264's streams against ffprobe's reading, and built sets for the
// branches and limits of the syntax.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "support/ffprobe_report.h"
#include "support/h264_bits.h"
#include "support/media.h"

namespace SPL_H264 {
namespace {

using vqtest::BitWriter;
using vqtest::Bytes;
using vqtest::h264::Nal;
using vqtest::h264::SpsRbsp;
using vqtest::h264::SpsSpec;

// Checks the parsers of sequence and picture parameter sets by writing a set bit by bit, wrapping
// it as a NAL unit and comparing the parsed record with the values written. ParseSps does this for
// a specification and returns the record even when parsing failed, so a caller has to look at
// IsValid before trusting a field. Many tests check a field that lies behind the one under test,
// because a wrong field length shifts all that follows. The encoder streams are compared with
// stored ffprobe output instead.
H264HdrSeqParSet ParseSps(const SpsSpec& spec) {
  H264HdrSeqParSet sps;
  const Bytes unit = Nal(0x67, SpsRbsp(spec));
  sps.Parse(unit.data(), uint32_t(unit.size()));
  return sps;
}

struct MediaCase {
  const char* name;
  uint8_t profile_idc;
  uint32_t chroma_format_idc;
};

class SpsOfLibx264 : public testing::TestWithParam<MediaCase> {};

TEST_P(SpsOfLibx264, SizeAndFrameDurationAgreeWithFfprobe) {
  const std::string name = GetParam().name;
  const Bytes stream = vqtest::ReadFile(vqtest::Media(name + ".264"));
  auto probe = vqtest::ReadKeyValues(vqtest::Media(name + ".probe.txt"));
  H264HdrSeqParSet sps;
  // The split units carry no start code, hence the type test on byte 0 and the call of ParseNALU.
  // The loop ends at the first set that parses; if there is none, the assertion below stops the
  // test.
  for (const Bytes& unit : vqtest::h264::SplitAnnexB(stream)) {
    if ((unit[0] & 31) == 7 && sps.ParseNALU(unit.data(), uint32_t(unit.size()))) break;
  }
  ASSERT_TRUE(sps.IsValid());
  EXPECT_EQ(sps.profile_idc, GetParam().profile_idc);
  EXPECT_EQ(sps.chroma_format_idc, GetParam().chroma_format_idc);
  EXPECT_EQ(std::to_string(H264HdrSeqParSet::GetWidth(sps)), probe["width"]);
  EXPECT_EQ(std::to_string(H264HdrSeqParSet::GetHeight(sps)), probe["height"]);
  const std::string rate = probe["r_frame_rate"];
  const uint64_t num = std::stoull(rate.substr(0, rate.find('/')));
  const uint64_t den = std::stoull(rate.substr(rate.find('/') + 1));
  // The rate is a fraction and the duration counts units of 100 ns. 30000/1001 gives 10,000,000 *
  // 1001 / 30000 = 333,666; multiplying first keeps the precision, and the division truncates.
  EXPECT_EQ(H264HdrSeqParSet::GetFrameDuration(sps), 10'000'000 * den / num);
}

// The name generator turns each media name into a test name suffix, so the names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(H264, SpsOfLibx264,
                         testing::Values(MediaCase{"h264_baseline", 66, 1}, MediaCase{"h264_high", 100, 1},
                                         MediaCase{"h264_high422", 122, 2}, MediaCase{"h264_high10", 110, 1},
                                         MediaCase{"h264_high444", 244, 3}, MediaCase{"h264_rgb", 244, 3},
                                         MediaCase{"h264_ildct", 100, 1}, MediaCase{"h264_slices", 100, 1},
                                         MediaCase{"h264_pyramid", 100, 1}, MediaCase{"h264_opengop", 100, 1},
                                         MediaCase{"h264_nob_g17", 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(H264SeqParSet, StartCodeLengthDoesNotChangeTheHeader) {
  const Bytes rbsp = SpsRbsp({});
  for (int startCode : {3, 4}) {
    const Bytes unit = Nal(0x67, rbsp, startCode);
    H264HdrSeqParSet sps;
    ASSERT_TRUE(sps.Parse(unit.data(), uint32_t(unit.size())));
    EXPECT_EQ(sps.startCodeLength, startCode);
    // The header byte 0x67 is 0 11 00111 in bits: forbidden bit 0, reference index 3, type 7.
    EXPECT_EQ(sps.nal_ref_idc, 3);
    EXPECT_EQ(sps.nal_unit_type, 7);
  }
  H264HdrSeqParSet sps;
  // The payload is still that of a valid set, so only the header byte can cause the refusal: 0x68
  // has type 8, and 0xE7 is type 7 with the forbidden bit set.
  const Bytes pps = Nal(0x68, rbsp);
  EXPECT_FALSE(sps.Parse(pps.data(), uint32_t(pps.size())));
  const Bytes forbidden = Nal(0xE7, rbsp);
  EXPECT_FALSE(sps.Parse(forbidden.data(), uint32_t(forbidden.size())));
}

TEST(H264SeqParSet, EveryCutOfTheVuiIsRefused) {
  SpsSpec spec;
  spec.vui = true;
  spec.numUnitsInTick = 1001;
  spec.timeScale = 60000;
  spec.nalHrdBitRateMinus1 = 15624;
  spec.picStruct = true;
  const Bytes unit = Nal(0x67, SpsRbsp(spec));
  H264HdrSeqParSet sps;
  ASSERT_TRUE(sps.Parse(unit.data(), uint32_t(unit.size())));
  // The last byte holds only the stop bit and the last flag or two; every shorter cut loses a field.
  for (size_t cut = 5; cut + 1 < unit.size(); ++cut) {
    EXPECT_FALSE(sps.Parse(unit.data(), uint32_t(cut))) << "cut at " << cut;
    // The record was valid after the full parse, so a failed parse has to withdraw that state and
    // not leave the earlier result standing.
    EXPECT_FALSE(sps.IsValid());
  }
}

TEST(H264SeqParSet, ReparsingStartsFromAClearedRecord) {
  SpsSpec timed;
  timed.vui = true;
  timed.numUnitsInTick = 1;
  timed.timeScale = 50;
  H264HdrSeqParSet sps = ParseSps(timed);
  ASSERT_TRUE(sps.timing_info_present_flag);
  // The second set has no VUI, so nothing in it overwrites the timing fields; they read 0 only
  // because Parse clears the record first.
  const Bytes plain = Nal(0x67, SpsRbsp({}));
  ASSERT_TRUE(sps.Parse(plain.data(), uint32_t(plain.size())));
  EXPECT_FALSE(sps.timing_info_present_flag);
  EXPECT_EQ(sps.time_scale, 0u);
}

TEST(H264SeqParSet, ConstraintFlagsAreAcceptedAndReservedBitsRefused) {
  SpsSpec spec;
  spec.constraintFlags = 0x0C;  // constraint_set4_flag, constraint_set5_flag
  H264HdrSeqParSet sps = ParseSps(spec);
  EXPECT_TRUE(sps.IsValid());
  EXPECT_EQ(sps.constraint_set4_flag, 1);
  EXPECT_EQ(sps.constraint_set5_flag, 1);
  // The flags fill the byte from the top, set 0 at 0x80 down to set 5 at 0x04, which leaves the
  // two lowest bits reserved. Each is tried on its own.
  for (uint8_t reserved : {0x01, 0x02}) {
    spec.constraintFlags = reserved;
    EXPECT_FALSE(ParseSps(spec).IsValid());
  }
}

TEST(H264SeqParSet, ChromaFieldsOnlyForTheProfilesThatCarryThem) {
  for (uint8_t profile : {66, 77, 88}) {
    SpsSpec spec;
    spec.profile = profile;
    spec.chromaFormat = 2;  // not written for these profiles
    const H264HdrSeqParSet sps = ParseSps(spec);
    ASSERT_TRUE(sps.IsValid()) << int(profile);
    // The field is absent here and has to be inferred as 1, that is 4:2:0.
    EXPECT_EQ(sps.chroma_format_idc, 1u);
    EXPECT_EQ(H264HdrSeqParSet::GetWidth(sps), 176u);
    EXPECT_EQ(H264HdrSeqParSet::GetHeight(sps), 144u);
  }
  for (uint8_t profile : {100, 110, 122, 144, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
    SpsSpec spec;
    spec.profile = profile;
    spec.chromaFormat = 2;
    const H264HdrSeqParSet sps = ParseSps(spec);
    ASSERT_TRUE(sps.IsValid()) << int(profile);
    EXPECT_EQ(sps.chroma_format_idc, 2u) << int(profile);
    // The height lies behind the chroma fields. If a profile were missing from the parser's list,
    // those bits would be taken for later fields and the size would come out wrong.
    EXPECT_EQ(H264HdrSeqParSet::GetHeight(sps), 144u) << int(profile);
  }
}

// With 4:4:4 the later editions' High 4:4:4 (244) has twelve lists, the 2005 edition's (144) eight.
TEST(H264SeqParSet, ScalingListsArePlacedInZigzagOrder) {
  for (const auto& [profile, chroma] : {std::pair<uint8_t, uint32_t>{100, 1}, {244, 3}, {144, 3}, {144, 1}}) {
    SCOPED_TRACE(testing::Message() << int(profile) << " chroma " << chroma);
    SpsSpec spec;
    spec.profile = profile;
    spec.chromaFormat = chroma;
    spec.scalingLists = true;
    spec.cropRight = 3;
    const H264HdrSeqParSet sps = ParseSps(spec);
    ASSERT_TRUE(sps.IsValid());
    const int lists = chroma == 3 && profile != 144 ? 12 : 8;
    // All twelve flags are checked, so those past the coded lists must stay 0.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(sps.seq_scaling_list_present_flag[i], i < lists) << i;
    // Entry j in scan order is 8 + j: position 4 (column-major) is the second of the 4x4 zigzag.
    EXPECT_EQ(sps.ScalingList4x4[0][0], 8);
    EXPECT_EQ(sps.ScalingList4x4[0][4], 9);
    EXPECT_EQ(sps.ScalingList4x4[5][15], 23);
    EXPECT_EQ(sps.ScalingList8x8[1][8], 9);
    // Index 17 is column 2, row 1, which the 8x8 zigzag reaches at step 7, giving 8 + 7 = 15. Read
    // row by row, index 17 would be step 8 and hold 16, so this entry tells the two layouts apart.
    EXPECT_EQ(sps.ScalingList8x8[1][17], 15);
    EXPECT_EQ(sps.UseDefaultScalingMatrix4x4Flag[0], 0);
    // Cropping after the lists still reads right: 4:4:4 crops by one sample, 4:2:0 by two.
    EXPECT_EQ(H264HdrSeqParSet::GetWidth(sps), chroma == 3 ? 173u : 170u);
  }
}

// delta_scale lies in -128..127; a larger one is damage, and once overflowed the list arithmetic.
TEST(H264SeqParSet, ScalingDeltasOutsideTheirRangeRefuseTheSet) {
  // The pairs must all deduce to the same type, so a delta too large for int would not compile in
  // this list.
  for (const auto& [delta, valid] : {std::pair{127, true}, std::pair{-128, true}, std::pair{128, false},
                                     std::pair{-129, false}, std::pair{2'000'000'000, false}}) {
    SpsSpec spec;
    spec.scalingLists = true;
    spec.firstScalingDelta = delta;
    EXPECT_EQ(ParseSps(spec).IsValid(), valid) << delta;
  }
}

TEST(H264SeqParSet, StreamCountsAreBoundedByTheStandard) {
  SpsSpec spec;
  spec.log2MaxFrameNumMinus4 = 12;
  spec.log2MaxPocLsbMinus4 = 12;
  H264HdrSeqParSet sps = ParseSps(spec);
  ASSERT_TRUE(sps.IsValid());
  // The field stores the exponent less 4, so 12 stands for 2^16 = 65536.
  EXPECT_EQ(sps.MaxFrameNum(), 65536u);
  spec.log2MaxFrameNumMinus4 = 13;
  EXPECT_FALSE(ParseSps(spec).IsValid());
  // An exponent of 44 would exceed the width of a 32-bit shift, so the bound has to be tested
  // before the value is used.
  spec.log2MaxFrameNumMinus4 = 40;
  EXPECT_FALSE(ParseSps(spec).IsValid());
  // Back in range, so that only the picture order count field can cause the next refusal.
  spec.log2MaxFrameNumMinus4 = 0;
  spec.log2MaxPocLsbMinus4 = 13;
  EXPECT_FALSE(ParseSps(spec).IsValid());

  SpsSpec cycle;
  cycle.pocType = 1;
  // 255 entries are the most a cycle may have, which makes 254 the last index. The count is an
  // Exp-Golomb code and could express 256, so the parser itself has to refuse it.
  cycle.pocCycle.assign(255, -7);
  sps = ParseSps(cycle);
  ASSERT_TRUE(sps.IsValid());
  EXPECT_EQ(sps.offset_for_ref_frame[254], -7);
  cycle.pocCycle.push_back(1);
  EXPECT_FALSE(ParseSps(cycle).IsValid());
}

// Long Exp-Golomb codes make runs of zero bytes, which the writer escapes with 03 at every alignment.
TEST(H264SeqParSet, EmulationPreventionBytesAreDroppedAtEveryAlignment) {
  for (int lead = 0; lead < 24; ++lead) {
    SpsSpec spec;
    spec.pocType = 1;
    // Each entry of 1 is coded in three bits, so the number of leading entries shifts the long
    // codes against the byte borders.
    spec.pocCycle.assign(size_t(lead % 8), 1);
    // -(1 << 21) maps to code number 2^22, which is written as 22 zero bits followed by 23 further
    // bits.
    for (int i = 0; i < 6; ++i) spec.pocCycle.push_back(i % 2 ? (1 << 22) + lead : -(1 << 21));
    const Bytes rbsp = SpsRbsp(spec);
    const Bytes unit = Nal(0x67, rbsp);
    // Start code and header byte account for five bytes; anything beyond that is an inserted 03.
    ASSERT_GT(unit.size(), rbsp.size() + 5) << "the case must contain emulation prevention";
    H264HdrSeqParSet sps;
    ASSERT_TRUE(sps.Parse(unit.data(), uint32_t(unit.size()))) << lead;
    ASSERT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, spec.pocCycle.size());
    for (size_t i = 0; i < spec.pocCycle.size(); ++i)
      EXPECT_EQ(sps.offset_for_ref_frame[i], spec.pocCycle[i]);
    // The width follows the cycle, so an escape byte left in the data would spoil it too.
    EXPECT_EQ(H264HdrSeqParSet::GetWidth(sps), 176u);
  }
}

TEST(H264SeqParSet, FrameDurationFromTimingOrFromTheFrameHeight) {
  struct Case {
    uint32_t tick, scale, widthMbs, heightUnits;
    bool frameMbsOnly;
    uint32_t expected;
  };
  // Two ticks make a frame: 2 * 1001 / 60000 s is 333,666 units of 100 ns. Without timing the
  // height decides: 36 * 16 = 576 and 18 * 16 = 288 lines give 25 frames a second, 68 * 16 = 1088
  // gives 30. When frameMbsOnly is false the map units count double, so 17 stands for 544 lines
  // and 18 for 576.
  for (const Case& c : {Case{1001, 60000, 11, 9, true, 333'666}, Case{0, 0, 45, 36, true, 400'000},
                        Case{0, 0, 45, 18, true, 400'000}, Case{0, 0, 45, 17, false, 333'333},
                        Case{0, 0, 22, 18, false, 400'000}, Case{0, 0, 120, 68, true, 333'333},
                        Case{1, 4'000'000'000u, 45, 36, true, 400'000},  // a duration of 0 falls back
                        Case{1, 50, 11, 9, true, 400'000}}) {
    SpsSpec spec;
    spec.vui = true;
    spec.numUnitsInTick = c.tick;
    spec.timeScale = c.scale;
    spec.widthMbs = c.widthMbs;
    spec.heightMapUnits = c.heightUnits;
    spec.frameMbsOnly = c.frameMbsOnly;
    const H264HdrSeqParSet sps = ParseSps(spec);
    ASSERT_TRUE(sps.IsValid());
    EXPECT_EQ(H264HdrSeqParSet::GetFrameDuration(sps), c.expected)
        << c.tick << "/" << c.scale << " " << c.heightUnits;
  }
  // A record that was never parsed still yields a usable duration, not 0.
  EXPECT_EQ(H264HdrSeqParSet::GetFrameDuration(H264HdrSeqParSet()), 333'333u);
}

TEST(H264SeqParSet, BitRateOfTheNalHrdOnly) {
  SpsSpec spec;
  spec.vui = true;
  spec.nalHrdBitRateMinus1 = 15624;
  // The rate is (15624 + 1) * 64 = 1,000,000 bits per second.
  EXPECT_EQ(H264HdrSeqParSet::GetBitRate(ParseSps(spec)), 1'000'000u);
  // -1 makes the writer leave the NAL HRD out. The set stays valid, but the VCL HRD's rate is not
  // used in its place.
  spec.nalHrdBitRateMinus1 = -1;
  spec.vclHrd = true;
  const H264HdrSeqParSet vclOnly = ParseSps(spec);
  ASSERT_TRUE(vclOnly.IsValid());
  EXPECT_EQ(H264HdrSeqParSet::GetBitRate(vclOnly), 0u);
}

TEST(H264PictParSet, ExplicitSliceGroupMapIsReadPast) {
  BitWriter w;
  w.UE(3).UE(1).Bit(true).Bit(false).UE(2);  // ids, CABAC, three slice groups
  w.UE(6).UE(4);                             // explicit map of five units
  // Three groups need two bits for each entry. Any other entry width would shift all the fields
  // checked below.
  for (int unit = 0; unit < 5; ++unit) w.Put(unit % 3, 2);
  w.UE(2).UE(1).Bit(true).Put(1, 2).SE(-4).SE(3).SE(-2).Bit(true).Bit(false).Bit(true);
  const Bytes unit = Nal(0x68, w.Trailing().Data());
  H264HdrPictParSet pps;
  ASSERT_TRUE(pps.Parse(unit.data(), uint32_t(unit.size())));
  EXPECT_EQ(pps.pic_parameter_set_id, 3u);
  EXPECT_EQ(pps.num_slice_groups_minus1, 2);
  EXPECT_EQ(pps.slice_group_map_type, 6);
  EXPECT_EQ(pps.pic_size_in_map_units_minus1, 4u);
  EXPECT_EQ(pps.num_ref_idx_l0_active_minus1, 2u);
  EXPECT_EQ(pps.weighted_bipred_idc, 1);
  EXPECT_EQ(pps.pic_init_qp_minus26, -4);
  EXPECT_EQ(pps.chroma_qp_index_offset, -2);
  EXPECT_EQ(pps.deblocking_filter_control_present_flag, 1);
  EXPECT_EQ(pps.redundant_pic_cnt_present_flag, 1);
  // Cut anywhere before the last field, it is refused.
  for (size_t cut = 5; cut + 1 < unit.size(); ++cut) EXPECT_FALSE(pps.Parse(unit.data(), uint32_t(cut)));
}

TEST(H264PictParSet, CountsBeyondTheStandardAreRefused) {
  const auto parse = [](uint32_t sliceGroupsMinus1, uint32_t refIdx) {
    BitWriter w;
    w.UE(0).UE(0).Bit(false).Bit(false).UE(sliceGroupsMinus1);
    // Map type 1 carries no parameters of its own, so the reference counts follow at once.
    if (sliceGroupsMinus1) w.UE(1);
    w.UE(refIdx).UE(0).Bit(false).Put(0, 2).SE(0).SE(0).SE(0).Bit(false).Bit(false).Bit(false);
    const Bytes unit = Nal(0x68, w.Trailing().Data());
    H264HdrPictParSet pps;
    return pps.Parse(unit.data(), uint32_t(unit.size()));
  };
  // Both limits are met together first; then each is passed alone, by one.
  EXPECT_TRUE(parse(7, 31));
  EXPECT_FALSE(parse(8, 0));
  EXPECT_FALSE(parse(0, 32));
}

}  // namespace
}  // namespace SPL_H264
