// The MPEG-1/2 video header records against units built field by field.
#include <gtest/gtest.h>

#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_display_extension.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/mpeg_video/user_data.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "support/mpeg_es_builders.h"

namespace {

using namespace SPL_VES;
using vqtest::SequenceExtensionFields;
using vqtest::SequenceHeaderFields;

// Strict by default; the tests pass false to show which faults the lenient mode lets through.
bool ParseSeq(VESSeqHdr& h, const std::vector<uint8_t>& unit, bool strict = true) {
  return h.Parse(unit.data(), static_cast<uint32_t>(unit.size()), strict);
}

// Fields left out of the builder call take its defaults. The derived values are 15000 x 400 =
// 6,000,000 bit/s and 10,000,000 / 25 = 400,000 units of 100 ns; 0.7031 is MPEG-1's pel aspect
// ratio for code 3.
TEST(VesSequenceHeader, ReadsFieldsAndDerivedValues) {
  VESSeqHdr h;
  ASSERT_TRUE(ParseSeq(
      h, vqtest::SequenceHeader(
             {.width = 720, .height = 576, .aspect = 3, .frameRateCode = 3, .bitRateValue = 15000})));
  EXPECT_EQ(h.width, 720);
  EXPECT_EQ(h.height, 576);
  EXPECT_EQ(h.aspect_ratio_information, 3);
  EXPECT_DOUBLE_EQ(h.pelAspectRatio, 0.7031);
  EXPECT_DOUBLE_EQ(h.frameRate, 25.0);
  EXPECT_EQ(h.frameDuration, 400000);
  EXPECT_EQ(h.bitRate, 6000000u);
  EXPECT_EQ(h.vbv_buffer_size_value, 112);
}

TEST(VesSequenceHeader, FrameDurationPerCode) {
  struct Case {
    uint8_t code;
    double rate;
    int64_t duration;
  };
  // Durations are 10,000,000 divided by the decimal rate, cut to whole units: 24 gives 416,666.67
  // and so 416,666. Code 4 depends on the decimal 29.97, which gives 333,667, where 30000/1001
  // would give 333,666.
  for (const Case& c :
       {Case{1, 23.976, 417083}, Case{2, 24.0, 416666}, Case{3, 25.0, 400000}, Case{4, 29.97, 333667},
        Case{5, 30.0, 333333}, Case{6, 50.0, 200000}, Case{7, 59.94, 166833}, Case{8, 60.0, 166666}}) {
    VESSeqHdr h;
    ASSERT_TRUE(ParseSeq(h, vqtest::SequenceHeader({.frameRateCode = c.code})));
    EXPECT_DOUBLE_EQ(h.frameRate, c.rate) << int{c.code};
    EXPECT_EQ(h.frameDuration, c.duration) << int{c.code};
    // With no sequence extension applied, the time code clock and the display clock run at the
    // same rate.
    EXPECT_EQ(h.timeCodeFrameDuration, c.duration) << int{c.code};
  }
  // Reserved codes are accepted and still give a usable duration.
  for (uint8_t code : {0, 9, 15}) {
    VESSeqHdr h;
    ASSERT_TRUE(ParseSeq(h, vqtest::SequenceHeader({.frameRateCode = code})));
    // Only a positive value is required, so the fallback rate for reserved codes can change
    // without breaking this test.
    EXPECT_GT(h.frameDuration, 0) << int{code};
  }
}

TEST(VesSequenceHeader, QuantiserMatricesAndRefusals) {
  VESSeqHdr h;
  ASSERT_TRUE(ParseSeq(h, vqtest::SequenceHeader({.intraMatrix = true, .nonIntraMatrix = true})));
  EXPECT_EQ(h.load_intra_quantiser_matrix, 1);
  EXPECT_EQ(h.load_non_intra_quantiser_matrix, 1);

  // Aspect codes 0 and 15 make the header invalid, yet its fields are still filled in: the width
  // of 640 and the duration for rate code 5 can be read after the refusal.
  for (uint32_t aspect : {0u, 15u}) {
    EXPECT_FALSE(ParseSeq(h, vqtest::SequenceHeader({.width = 640, .aspect = aspect, .frameRateCode = 5})));
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.horizontal_size_value, 640);
    EXPECT_EQ(h.frameDuration, 333333);
  }
  // A cleared marker bit is a fault in strict mode only.
  const auto noMarker = vqtest::SequenceHeader({.marker = 0});
  EXPECT_FALSE(ParseSeq(h, noMarker, true));
  EXPECT_TRUE(ParseSeq(h, noMarker, false));

  // Cut anywhere before its last flag, the header is refused; so is a wrong start code.
  auto full = vqtest::SequenceHeader({.intraMatrix = true});
  // The full header has 76 bytes: 4 of start code, 8 of fields and flags, 64 of matrix. The matrix
  // starts one bit before a byte boundary, so the non-intra flag is the last bit of byte 76 and
  // even 75 bytes are too few.
  for (uint32_t size = 0; size < 4 + 8 + 64; ++size) {
    EXPECT_FALSE(h.Parse(full.data(), size, true)) << size;
  }
  // Turns the sequence header code 0xB3 into the extension code; the rest of the unit stays good,
  // so only the code can cause the refusal.
  full[3] = 0xB5;
  EXPECT_FALSE(ParseSeq(h, full));
}

TEST(VesSequenceExtension, ProfileLevelAndChroma) {
  struct Case {
    uint32_t indication, profile, level;
  };
  // The coded numbers fall as capability rises, while the record's rise. 0x48 holds profile 4 and
  // level 8 and gives 2 and 2; 0x5A holds 5 and 10 and gives 1 and 1; 0x14 holds 1 and 4 and gives
  // 5 and 4. 0x85 and 0x82 have the top bit set and stand apart from that scheme.
  for (const Case& c : {Case{0x48, 2, 2}, Case{0x85, 2, 5}, Case{0x82, 6, 0}, Case{0x14, 5, 4},
                        Case{0x5A, 1, 1}, Case{0x46, 2, 3}, Case{0x70, 0, 0}}) {
    VESSeqExt e;
    const auto unit = vqtest::SequenceExtension({.profileLevel = c.indication, .chroma = 2});
    ASSERT_TRUE(e.Parse(unit.data(), static_cast<uint32_t>(unit.size()), true));
    EXPECT_EQ(e.profile, c.profile) << std::hex << c.indication;
    EXPECT_EQ(e.level, c.level) << std::hex << c.indication;
    EXPECT_EQ(e.chromaFormat, 2u);
  }
  VESSeqExt e;
  const auto noMarker = vqtest::SequenceExtension({.marker = 0});
  EXPECT_FALSE(e.Parse(noMarker.data(), static_cast<uint32_t>(noMarker.size()), true));
  EXPECT_TRUE(e.Parse(noMarker.data(), static_cast<uint32_t>(noMarker.size()), false));
  // The high nibble after the start code is the extension's identifier: 2 is a sequence display
  // extension, not a sequence extension. It is refused even in lenient mode.
  const auto display = vqtest::Concat({{0, 0, 1, 0xB5, 0x23}, std::vector<uint8_t>(8, 0xFF)});
  EXPECT_FALSE(e.Parse(display.data(), static_cast<uint32_t>(display.size()), false));
}

TEST(VesSequenceExtension, AppliesSizeBitRateAndFrameRateFactor) {
  VESSeqHdr h;
  ASSERT_TRUE(
      ParseSeq(h, vqtest::SequenceHeader(
                      {.width = 0x780, .height = 0x438, .frameRateCode = 3, .bitRateValue = 0x3FFFF})));
  VESSeqExt e;
  // 25 × 3/5 = 15 frames per second, as FFmpeg codes -r 15; sizes 4096 + 0x780 and 4096 + 0x438.
  const auto unit =
      vqtest::SequenceExtension({.sizeExtH = 1, .sizeExtV = 1, .bitRateExt = 1, .rateN = 2, .rateD = 4});
  ASSERT_TRUE(e.Parse(unit.data(), static_cast<uint32_t>(unit.size()), true));
  h.ApplyExtension(e);
  EXPECT_EQ(h.width, 0x1780);
  EXPECT_EQ(h.height, 0x1438);
  // The extension's bits go above the header's 18: 0x3FFFF with bit 18 set is 524,287, times 400
  // bit/s.
  EXPECT_EQ(h.bitRate, (0x3FFFFu | (1u << 18)) * 400u);
  EXPECT_DOUBLE_EQ(h.frameRate, 15.0);
  EXPECT_EQ(h.frameDuration, 666666);
  // The factor changes the display rate only; time codes go on counting at the header's 25 per
  // second.
  EXPECT_EQ(h.timeCodeFrameDuration, 400000);

  // The largest factor keeps a duration that fits 32 bits.
  const auto slow = vqtest::SequenceExtension({.rateD = 31});
  ASSERT_TRUE(e.Parse(slow.data(), static_cast<uint32_t>(slow.size()), true));
  h.ApplyExtension(e);
  // The factor is 1/32, so 25 / 32 = 0.78125 frames per second, or 12,800,000 units. It starts
  // from the header's 25 and not from the 15 set above, so applying a second extension replaces
  // the first factor instead of compounding it.
  EXPECT_EQ(h.frameDuration, 12800000);
}

// The header stage applies each sequence extension to the sequence header record before it, so that the
// record carries the two together from then on: a size above 4095, a bit rate above 104,857,200 bit/s and
// 25 x 3/5 = 15 frames per second. GOP time codes count pictures at frame_rate_code's 25 per second (as
// FFmpeg writes them for -r 15): 00:00:14 and 8 pictures is picture 358, shown at 358 / 15 s.
TEST(VesSequenceExtension, TheHeaderStageAppliesItToItsSequenceHeader) {
  VESParserConsumer stage;
  const auto header =
      vqtest::SequenceHeader({.width = 0x780, .height = 0x438, .frameRateCode = 3, .bitRateValue = 0x3FFFF});
  ASSERT_NE(stage.Consume(0, header.data(), static_cast<uint32_t>(header.size())), nullptr);
  EXPECT_EQ(stage.sequenceHeader.frameDuration, 400000);
  // Before an extension arrives both clocks agree, so the conversion returns its input.
  EXPECT_EQ(stage.sequenceHeader.FromTimeCodeClock(10'000'000), 10'000'000);
  const auto extension =
      vqtest::SequenceExtension({.sizeExtH = 1, .sizeExtV = 1, .bitRateExt = 1, .rateN = 2, .rateD = 4});
  ASSERT_NE(stage.Consume(20, extension.data(), static_cast<uint32_t>(extension.size())), nullptr);
  // A reference to the stage's own record and not a copy, so it shows what the stage keeps.
  const VESSeqHdr& h = stage.sequenceHeader;
  EXPECT_EQ(h.width, 0x1780);
  EXPECT_EQ(h.height, 0x1438);
  EXPECT_EQ(h.bitRate, 209'714'800u);
  EXPECT_EQ(h.frameDuration, 666666);
  const auto unit = vqtest::GopHeader(0, 0, 14, 8);
  VESGop g;
  ASSERT_TRUE(g.Parse(unit.data(), static_cast<uint32_t>(unit.size()), true));
  // 14 x 25 + 8 = 358 pictures of 400,000 make 143,200,000 on the time code clock. Scaled by
  // exactly 5/3 and rounded, that is 238,666,667; multiplying 358 by the truncated duration
  // 666,666 would give 238,666,428 and drift further with time.
  EXPECT_EQ(h.FromTimeCodeClock(g.GetTimeCode(static_cast<uint32_t>(h.timeCodeFrameDuration))), 238'666'667);
  // The next sequence header starts afresh.
  ASSERT_NE(stage.Consume(40, header.data(), static_cast<uint32_t>(header.size())), nullptr);
  // Nothing of the earlier extension may remain, neither the rate factor nor the high size bits.
  EXPECT_EQ(stage.sequenceHeader.frameDuration, 400000);
  EXPECT_EQ(stage.sequenceHeader.width, 0x780);
}

TEST(VesGop, TimeCodeAndStrictRanges) {
  VESGop g;
  auto unit = vqtest::GopHeader(1, 2, 3, 4);
  ASSERT_TRUE(g.Parse(unit.data(), static_cast<uint32_t>(unit.size()), true));
  // 1:02:03 is 3723 seconds, or 37,230,000,000 units, and 4 pictures of 400,000 add 1,600,000.
  EXPECT_EQ(g.GetTimeCode(400000), 37231600000);
  EXPECT_EQ(g.closed_gop, 1);

  // Hour 24 is the first value out of range. Strict mode refuses it, lenient mode lets it pass.
  unit = vqtest::GopHeader(24, 0, 0, 0);
  EXPECT_FALSE(g.Parse(unit.data(), static_cast<uint32_t>(unit.size()), true));
  EXPECT_TRUE(g.Parse(unit.data(), static_cast<uint32_t>(unit.size()), false));
  for (const auto& bad : {vqtest::GopHeader(0, 60, 0, 0), vqtest::GopHeader(0, 0, 60, 0),
                          vqtest::GopHeader(0, 0, 0, 60), vqtest::GopHeader(0, 0, 0, 0, 0)}) {
    EXPECT_FALSE(g.Parse(bad.data(), static_cast<uint32_t>(bad.size()), true));
    EXPECT_TRUE(g.Parse(bad.data(), static_cast<uint32_t>(bad.size()), false));
  }
  // This unit was accepted leniently at full length, so its size alone causes the refusal: the 27
  // bits after the start code need an eighth byte.
  EXPECT_FALSE(g.Parse(unit.data(), 7, false));
}

TEST(VesPictureHeader, CodingTypes) {
  VESPictureHdr p;
  for (uint32_t type = 0; type < 8; ++type) {
    const auto unit = vqtest::PictureHeader(type, 5);
    const bool ok = p.Parse(unit.data(), static_cast<uint32_t>(unit.size()));
    EXPECT_EQ(ok, type >= 1 && type <= 4) << type;
    // The record is reused for all types, so this also shows that a refusal clears pictureType:
    // type 5 follows a good type 4 and must leave 0.
    EXPECT_EQ(p.pictureType, ok ? type : 0u) << type;
    if (ok) {
      EXPECT_EQ(p.temporal_reference, 5);
    }
  }
  const auto b = vqtest::PictureHeader(3);
  ASSERT_TRUE(p.Parse(b.data(), static_cast<uint32_t>(b.size())));
  EXPECT_EQ(p.forward_f_code, 7);
  EXPECT_EQ(p.backward_f_code, 7);
  // Seven bytes end inside vbv_delay, which takes bits 14 to 29 after the start code.
  EXPECT_FALSE(p.Parse(b.data(), 7));
}

TEST(VesExtensions, PictureCodingDisplayAndUserData) {
  VESPictureCodingExt pc;
  const auto unit = vqtest::PictureCodingExtension(1, 1, 1, 0);
  ASSERT_TRUE(pc.Parse(unit.data(), static_cast<uint32_t>(unit.size())));
  EXPECT_EQ(pc.f_code[1][1], 15);
  EXPECT_EQ(pc.picture_structure, 1);
  EXPECT_EQ(pc.top_field_first, 1);
  EXPECT_EQ(pc.repeat_first_field, 1);
  EXPECT_EQ(pc.progressive_frame, 0);
  // Eight bytes leave 32 bits after the start code, which end just before progressive_frame, the
  // 33rd.
  EXPECT_FALSE(pc.Parse(unit.data(), 8));

  VESHdrSeqDisplayExt d;
  // Identifier 2, format 5, then a set colour flag, which is why three colour bytes precede the
  // sizes. A marker bit parts the two 14-bit sizes, and three zero bits fill the last byte.
  auto display = vqtest::BitWriter()
                     .Put(0x000001B5, 32)
                     .Put(2, 4)
                     .Put(5, 3)
                     .Put(1, 1)
                     .Put(1, 8)
                     .Put(1, 8)
                     .Put(1, 8)
                     .Put(720, 14)
                     .Put(1, 1)
                     .Put(576, 14)
                     .Put(0, 3)
                     .Data();
  ASSERT_TRUE(d.Parse(display.data(), static_cast<uint32_t>(display.size()), true));
  EXPECT_EQ(d.video_format, 5);
  EXPECT_EQ(d.display_horizontal_size, 720);
  EXPECT_EQ(d.display_vertical_size, 576);
  // Both extensions share start code 0xB5, so the picture coding record has to check the
  // identifier as well.
  EXPECT_FALSE(pc.Parse(display.data(), static_cast<uint32_t>(display.size())));

  VESHdrUserData u;
  const uint8_t user[] = {0, 0, 1, 0xB2, 'G', 'A'};
  EXPECT_TRUE(u.Parse(user, sizeof user));
  // Three bytes hold the prefix but not the code that names the unit.
  EXPECT_FALSE(u.Parse(user, 3));
}

}  // namespace
