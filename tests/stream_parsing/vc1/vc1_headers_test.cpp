// The VC-1 header records and the Annex E reader against units written bit by bit from SMPTE 421M.
#include <gtest/gtest.h>

#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"
#include "stream_parsing/vc1/vc1_rbdu_reader.h"
#include "support/video2_bits.h"
#include "support/video2_vc1.h"

namespace {

using namespace SPL_VC1;
namespace vc1 = vqtest::vc1;

// Hands a whole unit to the record's own Parse, with the size taken from the vector. The context
// is the sequence layer that entry points and pictures are read against; without it the call still
// compiles, and the tests below expect both of those records to refuse it.
template <class Header, class... Context>
bool ParseInto(Header& h, const std::vector<uint8_t>& data, const Context&... context) {
  return h.Parse(data.data(), uint32_t(data.size()), context...);
}

TEST(VC1HdrSequenceLayer, AdvancedProfileFields) {
  VC1HdrSequenceLayer s;
  const auto data = vc1::SequenceHeader{.interlace = true,
                                        .displayExt = true,
                                        .framerateFlag = true,
                                        .framerateNr = 2,
                                        .framerateDr = 1,
                                        .hrdBuckets = 3}
                        .Build();
  ASSERT_TRUE(ParseInto(s, data));
  EXPECT_EQ(s.PROFILE, 3);
  EXPECT_EQ(s.LEVEL, 2);
  // The records keep the raw field values. 359 and 287 stand for (359 + 1) * 2 = 720 by (287 + 1)
  // * 2 = 576, while the display width 719 is only one less than the 720 it stands for.
  EXPECT_EQ(s.MAX_CODED_WIDTH, 359);
  EXPECT_EQ(s.MAX_CODED_HEIGHT, 287);
  EXPECT_EQ(s.INTERLACE, 1);
  EXPECT_EQ(s.PSF, 0);
  EXPECT_EQ(s.DISP_HORIZ_SIZE, 719);
  // 15 is the escape value of the aspect ratio, and only then do the two explicit sizes follow in
  // the bits.
  EXPECT_EQ(s.ASPECT_RATIO, 15);
  EXPECT_EQ(s.ASPECT_HORIZ_SIZE, 16);
  EXPECT_EQ(s.ASPECT_VERT_SIZE, 11);
  EXPECT_EQ(s.COLOR_PRIM, 1);
  EXPECT_EQ(s.HRD_NUM_LEAKY_BUCKETS, 3);
  // Index 2 is the last of three buckets. Its values end in 2, so a rate and buffer pair read out
  // of step would show here.
  EXPECT_EQ(s.HRD_RATE[2], 0x1002);
  EXPECT_EQ(s.HRD_BUFFER[2], 0x2002);
  // Durations are in units of 100 ns: 25 frames a second give 10,000,000 / 25 = 400,000.
  EXPECT_EQ(s.GetFrameDuration(), 400'000u);
}

TEST(VC1HdrSequenceLayer, RefusesReservedProfileHighLevelOtherChromaAndTruncation) {
  VC1HdrSequenceLayer s;
  // Each of these three units departs from the default header in one field, so a refusal can be
  // put down to that field.
  EXPECT_FALSE(ParseInto(s, vc1::SequenceHeader{.profile = 2}.Build()));
  EXPECT_FALSE(ParseInto(s, vc1::SequenceHeader{.level = 5}.Build()));
  EXPECT_FALSE(ParseInto(s, vc1::SequenceHeader{.colordiffFormat = 2}.Build()));
  // 31 is the largest count that the five-bit field can hold, so index 30 is the last one the
  // arrays must have room for: 0x2000 + 30 = 0x201E.
  const auto data = vc1::SequenceHeader{.hrdBuckets = 31}.Build();
  ASSERT_TRUE(ParseInto(s, data));
  EXPECT_EQ(s.HRD_BUFFER[30], 0x201E);
  // Every cut from nothing up to two bytes short must be refused. The loop stops there, so nothing
  // is asserted about a unit that lacks just its last byte.
  for (uint32_t size = 0; size < data.size() - 1; ++size) EXPECT_FALSE(s.Parse(data.data(), size)) << size;
}

// The 32-bit sequence form of the simple and main profiles (Annex J), and its frames, which tell no type.
TEST(VC1HdrSequenceLayer, SimpleMainFormAndItsFrames) {
  vqtest::BitWriter b;
  // After the start code the three lines write 12, 8 and 12 bits, 32 in all, in the order in which
  // the fields are read.
  b.StartCode(0x0F).Put(1, 2).Put(2, 2).Put(5, 3).Put(17, 5);  // main profile
  b.Bit(true).Bit(false).Bit(true).Bit(false).Bit(true).Bit(true).Put(2, 2);
  // Zeros stand between the first flags to catch a reader that is one bit out. OVERLAP is the
  // third bit here, for instance, and the fourth is 0.
  b.Bit(true).Bit(false).Bit(true).Bit(false).Bit(true).Put(3, 3).Put(1, 2).Bit(true).Bit(true);
  const auto main = b.Take();
  VC1HdrSequenceLayer s;
  ASSERT_TRUE(ParseInto(s, main));
  EXPECT_EQ(s.PROFILE, 1);
  EXPECT_EQ(s.profileLowBits, 2);
  EXPECT_EQ(s.FRMRTQ_POSTPROC, 5);
  EXPECT_EQ(s.BITRTQ_POSTPROC, 17);
  EXPECT_EQ(s.LOOPFILTER, 1);
  EXPECT_EQ(s.MULTIRES, 1);
  EXPECT_EQ(s.EXTENDED_MV, 1);
  EXPECT_EQ(s.DQUANT, 2);
  EXPECT_EQ(s.OVERLAP, 1);
  EXPECT_EQ(s.RANGERED, 1);
  EXPECT_EQ(s.MAXBFRAMES, 3);
  EXPECT_EQ(s.QUANTIZER, 1);
  EXPECT_EQ(s.FINTERPFLAG, 1);
  EXPECT_EQ(s.reserved4, 1);

  // The first bit is INTERPFRM only because the sequence layer above set FINTERPFLAG, so the frame
  // must be parsed with s as its context. The next two bits, 10, give FRMCNT 2.
  const auto frame = vqtest::BitWriter().StartCode(0x0D).Bit(true).Put(2, 2).Stuffing().Take();
  VC1HdrPictureLayer p;
  ASSERT_TRUE(ParseInto(p, frame, s));
  EXPECT_EQ(p.INTERPFRM, 1);
  EXPECT_EQ(p.FRMCNT, 2);
  EXPECT_EQ(p.pictureType, VC1PictureType::kUnknown);
  EXPECT_FALSE(VC1HdrPictureLayer::IsReference(&p));

  // An advanced-profile parse into the same record clears the simple/main fields.
  ASSERT_TRUE(ParseInto(s, vc1::SequenceHeader{}.Build()));
  EXPECT_EQ(s.LOOPFILTER, 0);
  EXPECT_EQ(s.MAXBFRAMES, 0);
  EXPECT_EQ(s.FINTERPFLAG, 0);
}

TEST(VC1HdrSequenceLayer, FrameDurations) {
  // The flag with ind clear selects a rate by nr and dr: nr 3 is 30 and dr 2 divides by 1.001,
  // which gives 333,666 after truncation. The nr values 0 and 8 and the dr value 3 name no rate
  // and fall back to 30 frames a second, 333,333.
  struct Case {
    bool flag, ind;
    // With ind set the rate is (exp + 1) / 32: 959 gives 30 frames a second, and 0 gives one frame
    // in 32 seconds, or 320,000,000. Without the flag the height decides: 287 and 143 (576 and 288
    // lines) mean 25 frames a second, 239 (480 lines) means 30.
    uint32_t nr, dr, exp, height, duration;
  } cases[] = {
      {true, false, 3, 2, 0, 287, 333'666},  {true, false, 2, 1, 0, 287, 400'000},
      {true, false, 1, 2, 0, 287, 417'082},  {true, false, 0, 1, 0, 287, 333'333},
      {true, false, 8, 1, 0, 287, 333'333},  {true, false, 3, 3, 0, 287, 333'333},
      {true, true, 0, 0, 959, 287, 333'333}, {true, true, 0, 0, 0, 287, 320'000'000},
      {false, false, 0, 0, 0, 287, 400'000}, {false, false, 0, 0, 0, 143, 400'000},
      {false, false, 0, 0, 0, 239, 333'333},
  };
  for (const auto& c : cases) {
    VC1HdrSequenceLayer s;
    ASSERT_TRUE(ParseInto(s, vc1::SequenceHeader{.maxCodedHeight = c.height,
                                                 .displayExt = true,
                                                 .framerateFlag = c.flag,
                                                 .framerateInd = c.ind,
                                                 .framerateNr = c.nr,
                                                 .framerateDr = c.dr,
                                                 .framerateExp = c.exp}
                                 .Build()));
    EXPECT_EQ(s.GetFrameDuration(), c.duration) << c.nr << "/" << c.dr << " exp " << c.exp;
  }
}

TEST(VC1HdrEntryPoint, FieldsDependOnTheSequenceLayer) {
  VC1HdrSequenceLayer s;
  ASSERT_TRUE(ParseInto(s, vc1::SequenceHeader{.hrdBuckets = 3}.Build()));
  VC1HdrEntryPoint e;
  // The entry point does not carry its own bucket count: the reader takes it from the sequence
  // layer, so hrdBuckets must be 3 in both builders or every later field would shift.
  ASSERT_TRUE(ParseInto(e,
                        vc1::EntryPoint{.extendedMv = true,
                                        .codedSize = true,
                                        .codedWidth = 100,
                                        .codedHeight = 50,
                                        .rangeMapUv = true,
                                        .rangeMapUvValue = 5,
                                        .hrdBuckets = 3}
                            .Build(),
                        s));
  EXPECT_EQ(e.CLOSED_ENTRY, 1);
  EXPECT_EQ(e.HRD_FULL[0], 0x40);
  EXPECT_EQ(e.HRD_FULL[2], 0x42);
  EXPECT_EQ(e.CODED_WIDTH, 100);
  EXPECT_EQ(e.CODED_HEIGHT, 50);
  EXPECT_EQ(e.EXTENDED_DMV, 1);
  // The two range map flags are independent, so the UV value must be found although the Y flag is
  // clear.
  EXPECT_EQ(e.RANGE_MAPY_FLAG, 0);
  EXPECT_EQ(e.RANGE_MAPUV, 5);

  const auto plain = vc1::EntryPoint{}.Build();
  // Refused in turn: no sequence layer at all, one that was never parsed, and a good one with a
  // unit whose start code is that of a sequence header.
  EXPECT_FALSE(ParseInto(e, plain));
  VC1HdrSequenceLayer invalid;
  EXPECT_FALSE(ParseInto(e, plain, invalid));
  EXPECT_FALSE(ParseInto(e, vc1::SequenceHeader{}.Build(), s));
}

TEST(VC1HdrPictureLayer, PictureTypesAndReferences) {
  VC1HdrSequenceLayer progressive, interlaced;
  ASSERT_TRUE(ParseInto(progressive, vc1::SequenceHeader{}.Build()));
  ASSERT_TRUE(ParseInto(interlaced, vc1::SequenceHeader{.interlace = true}.Build()));
  struct Case {
    vc1::Ptype ptype;
    VC1PictureType type;
    bool reference;
  } cases[] = {{vc1::Ptype::kP, VC1PictureType::kP, true},
               {vc1::Ptype::kB, VC1PictureType::kB, false},
               {vc1::Ptype::kI, VC1PictureType::kI, true},
               {vc1::Ptype::kBI, VC1PictureType::kBI, false}};
  for (const auto& c : cases) {
    // In an interlaced sequence the frame coding mode comes before the picture type and has a
    // variable length: 0 is the single bit of a progressive frame, 2 the two bits 10 of a
    // frame-interlaced one. The type must be found after either.
    for (uint32_t fcm : {0u, 2u}) {
      VC1HdrPictureLayer p;
      ASSERT_TRUE(ParseInto(p, vc1::Frame(c.ptype, true, fcm), interlaced));
      EXPECT_EQ(p.pictureType, c.type);
      EXPECT_EQ(VC1HdrPictureLayer::IsReference(&p), c.reference);
    }
    VC1HdrPictureLayer p;
    // No coding mode is written here, as the layer is progressive, and the picture type comes
    // first.
    ASSERT_TRUE(ParseInto(p, vc1::Frame(c.ptype), progressive));
    EXPECT_EQ(p.pictureType, c.type);
  }
  // The bits 10 110: a frame-interlaced I picture with INTERLACE, a B picture without.
  VC1HdrPictureLayer p;
  ASSERT_TRUE(ParseInto(p, vc1::Frame(vc1::Ptype::kI, true, 2), interlaced));
  EXPECT_EQ(p.pictureType, VC1PictureType::kI);
  ASSERT_TRUE(ParseInto(p, vc1::Frame(vc1::Ptype::kI, true, 2), progressive));
  EXPECT_EQ(p.pictureType, VC1PictureType::kB);

  // Parse returns false for a skipped picture but still sets its type, so a caller that must tell
  // a skip from a damaged unit has to look at pictureType. The skip counts as a reference.
  EXPECT_FALSE(ParseInto(p, vc1::Frame(vc1::Ptype::kSkipped), progressive));
  EXPECT_EQ(p.pictureType, VC1PictureType::kSkipped);
  EXPECT_TRUE(VC1HdrPictureLayer::IsReference(&p));
  p.pictureType = VC1PictureType::kUnknown;
  EXPECT_FALSE(VC1HdrPictureLayer::IsReference(&p));
  // A good frame is refused without a sequence layer or with one that was never parsed, and a bare
  // start code is refused even with a good layer.
  EXPECT_FALSE(ParseInto(p, vc1::Frame(vc1::Ptype::kI)));
  VC1HdrSequenceLayer invalid;
  EXPECT_FALSE(ParseInto(p, vc1::Frame(vc1::Ptype::kI), invalid));
  const uint8_t shortFrame[] = {0, 0, 1, 0x0D};
  EXPECT_FALSE(p.Parse(shortFrame, sizeof shortFrame, progressive));
}

TEST(VC1RbduReader, RemovesEmulationPreventionAndStopsAtTheEnd) {
  VC1RbduReader r;
  const uint8_t escaped[] = {0x00, 0x00, 0x03, 0x01};
  r.Init(escaped, sizeof escaped);
  // The 03 after two zeros is dropped, so four bytes yield just 24 bits: 00 00 01.
  EXPECT_EQ(r.Read(24), 0x000001u);
  EXPECT_FALSE(r.Overrun());
  // Only one zero comes before this 03, so it is data and must stay.
  const uint8_t plain[] = {0x00, 0x03, 0x01};
  r.Init(plain, sizeof plain);
  EXPECT_EQ(r.Read(24), 0x000301u);
  EXPECT_FALSE(r.Overrun());
  // Reading exactly to the end is no overrun. The first bit beyond it reads as 0 and sets the
  // flag.
  EXPECT_EQ(r.Read(1), 0u);
  EXPECT_TRUE(r.Overrun());
  // Two escapes in a row, and reads wider than 16 bits across them.
  const uint8_t twice[] = {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02, 0xAB, 0xCD, 0xEF};
  // Init clears the overrun left by the last read. Without the two escapes eight bytes remain, 00
  // 00 00 00 02 AB CD EF, and the reads of 4, 32 and 28 bits use up all 64.
  r.Init(twice, sizeof twice);
  EXPECT_EQ(r.Read(4), 0u);
  EXPECT_EQ(r.Read(32), 0u);  // 00 00 00 00 0-
  EXPECT_EQ(r.Read(28), 0x2ABCDEFu);
  EXPECT_FALSE(r.Overrun());
  r.Init(twice, 0);
  EXPECT_EQ(r.Read(32), 0u);
  EXPECT_TRUE(r.Overrun());
}

}  // namespace
