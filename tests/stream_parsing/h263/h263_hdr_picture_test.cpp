// The H.263 picture header against pictures written bit by bit from ITU-T H.263, 5.1, and against every
// picture of FFmpeg's H.263 and H.263+ streams.
#include "stream_parsing/h263/h263_hdr_picture.h"

#include <gtest/gtest.h>

#include "support/media.h"
#include "support/video2_bits.h"
#include "support/video2_media.h"

namespace {

using SPL_H263::H263HdrPicture;
using SPL_H263::H263PictureType;
using vqtest::BitWriter;

constexpr uint32_t kPictureStartCode = 0x20;  // 22 bits: 0000 0000 0000 0000 1000 00

// PSC, TR and the first five PTYPE bits ("1 0" and three flags off), then the source format.
BitWriter PictureStart(uint32_t sourceFormat, uint32_t firstTwo = 0b10) {
  // Writes 22 + 8 + 2 + 3 + 3 = 38 bits, so callers go on in the middle of a byte. TR is fixed at
  // 7, the value the tests expect back.
  BitWriter b;
  b.Put(kPictureStartCode, 22).Put(7, 8).Put(firstTwo, 2).Put(0, 3).Put(sourceFormat, 3);
  return b;
}

// The four filler bytes give the unit some data behind the header. Take empties the writer passed
// in, so it is not used again afterwards.
std::vector<uint8_t> Finish(BitWriter& b) { return b.Put(0, 1).Align().Raw({0x55, 0x55, 0x55, 0x55}).Take(); }

// A picture with the PTYPE of version 1: coding type, four option bits, PQUANT, CPM 0.
std::vector<uint8_t> PlainPicture(uint32_t sourceFormat, bool inter, uint32_t firstTwo = 0b10) {
  BitWriter b = PictureStart(sourceFormat, firstTwo);
  b.Bit(inter).Put(0, 4).Put(8, 5).Bit(false);
  return Finish(b);
}

// Builds headers with the extended PTYPE. The defaults describe 352x288: the width is (87 + 1) * 4
// and the height 72 * 4. Tests override single fields by designated initialisers, which must
// follow the order of declaration.
struct PlusPicture {
  uint32_t ufep = 1;
  uint32_t format = 6;  // custom
  bool customPcf = false;
  uint32_t typeCode = 0;
  uint32_t par = 2;
  uint32_t pwi = 87;
  uint32_t phi = 72;
  uint32_t parWidth = 0, parHeight = 0;
  uint32_t conversion = 0, divisor = 60;
  // The closing four bits of OPPTYPE are fixed; the parser refuses 1001 and 0000.
  uint32_t opptypeTail = 0b1000;

  std::vector<uint8_t> Build() const {
    // Source format 7 announces the extended PTYPE that starts with UFEP.
    BitWriter b = PictureStart(7);
    b.Put(ufep, 3);
    // OPPTYPE, 18 bits, is written only for UFEP 1. With UFEP 0 the header goes straight on to the
    // picture type and carries neither size nor clock.
    if (ufep == 1) b.Put(format, 3).Bit(customPcf).Put(0, 10).Put(opptypeTail, 4);
    b.Put(typeCode, 3).Put(0, 3).Put(0b001, 3);
    b.Bit(false);  // CPM
    if (ufep == 1 && format == 6) {
      // The single 1 between width and height is a marker bit that belongs to neither value.
      b.Put(par, 4).Put(pwi, 9).Bit(true).Put(phi, 9);
      if (par == 15) b.Put(parWidth, 8).Put(parHeight, 8);
    }
    if (ufep == 1 && customPcf) b.Put(conversion, 1).Put(divisor, 7);
    return Finish(b);
  }
};

TEST(H263HdrPicture, VersionOnePictureGivesItsSizeTypeAndDefaultClock) {
  struct Case {
    uint32_t format;
    uint32_t width, height;
  } cases[] = {{1, 128, 96}, {2, 176, 144}, {3, 352, 288}, {4, 704, 576}, {5, 1408, 1152}};
  for (const auto& c : cases) {
    for (bool inter : {false, true}) {
      const auto data = PlainPicture(c.format, inter);
      H263HdrPicture p;
      ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size()))) << c.format;
      EXPECT_EQ(p.GetWidth(), c.width);
      EXPECT_EQ(p.GetHeight(), c.height);
      // Durations count 100 ns units. The default clock of 30000/1001 pictures per second gives
      // 10000000 * 1001 / 30000 = 333666.67, cut to 333666.
      EXPECT_EQ(p.GetFrameDuration(), 333'666u);
      EXPECT_EQ(p.TR, 7);
      EXPECT_EQ(p.pictureType, inter ? H263PictureType::kP : H263PictureType::kI);
    }
  }
}

TEST(H263HdrPicture, RefusesBrokenFixedBitsFormatsAndShortUnits) {
  // In order: both wrong values of the two leading PTYPE bits, source formats 0 and 6, which a
  // version 1 header may not use, and two wrong endings of OPPTYPE.
  const std::vector<std::vector<uint8_t>> bad = {PlainPicture(2, false, 0b11),
                                                 PlainPicture(2, false, 0b00),
                                                 PlainPicture(0, false),
                                                 PlainPicture(6, false),
                                                 PlusPicture{.opptypeTail = 0b1001}.Build(),
                                                 PlusPicture{.opptypeTail = 0b0000}.Build()};
  for (const auto& data : bad) {
    H263HdrPicture p;
    EXPECT_FALSE(p.Parse(data.data(), uint32_t(data.size())));
    EXPECT_FALSE(p.IsValid());
  }
  const auto good = PlusPicture{}.Build();
  H263HdrPicture p;
  // Eight bytes are 64 bits, while start, UFEP and OPPTYPE take 59 and MPPTYPE another 9. The
  // longest unit tried here therefore ends inside MPPTYPE, and shorter ones end earlier.
  for (uint32_t size = 0; size < 9; ++size) EXPECT_FALSE(p.Parse(good.data(), size)) << size;
  // The top 22 bits have the value 0x1F, one below the start code 0x20.
  const uint8_t notStart[] = {0, 0, 0x7C, 0, 0, 0, 0, 0};
  EXPECT_FALSE(p.Parse(notStart, sizeof notStart));
}

TEST(H263HdrPicture, CustomFormatSizeAndExtendedPar) {
  H263HdrPicture p;
  auto data = PlusPicture{}.Build();
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(p.GetWidth(), 352u);
  EXPECT_EQ(p.GetHeight(), 288u);
  // 288 needs all nine bits of the height field and gives 288 * 4 = 1152.
  data = PlusPicture{.phi = 288}.Build();
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(p.GetHeight(), 1152u);

  // EPAR sits between CPFMT and CPCFC only for PAR code 15.
  data = PlusPicture{.customPcf = true, .par = 15, .parWidth = 12, .parHeight = 11, .divisor = 50}.Build();
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(p.parWidth, 12);
  EXPECT_EQ(p.parHeight, 11);
  EXPECT_EQ(p.clockDivisor, 50);
  // With PAR code 2 the 16 EPAR bits are absent. A parser that skipped them regardless would read
  // the divisor from the wrong place and miss 50.
  data = PlusPicture{.customPcf = true, .par = 2, .divisor = 50}.Build();
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(p.clockDivisor, 50);

  // A standard format inside OPPTYPE has no CPFMT behind it, so the width comes from the format
  // code.
  data = PlusPicture{.format = 2}.Build();
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(p.GetWidth(), 176u);
}

TEST(H263HdrPicture, PictureTypeCodesOfMpptype) {
  // Indexed by the three-bit type code. Codes 6 and 7 have no type, yet the header still parses
  // and reports kUnknown.
  const H263PictureType expected[] = {
      H263PictureType::kI,  H263PictureType::kP,  H263PictureType::kImprovedPB, H263PictureType::kB,
      H263PictureType::kEI, H263PictureType::kEP, H263PictureType::kUnknown,    H263PictureType::kUnknown};
  for (uint32_t code = 0; code < 8; ++code) {
    const auto data = PlusPicture{.ufep = 0, .typeCode = code}.Build();
    // A new record for each code, since a reused one could carry over a size from an earlier
    // picture.
    H263HdrPicture p;
    ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size()))) << code;
    EXPECT_EQ(p.pictureType, expected[code]) << code;
    // Without an earlier OPPTYPE the record tells no size and the default clock.
    EXPECT_EQ(p.GetWidth(), 0u);
    EXPECT_EQ(p.GetHeight(), 0u);
    EXPECT_EQ(p.GetFrameDuration(), 333'666u);
  }
}

// The picture clock is kept exact (not cut to whole pictures per second), and pictures with UFEP 0 keep the
// size and clock of the last OPPTYPE.
TEST(H263HdrPicture, CustomPictureClockIsExactAndOutlivesUfepZero) {
  struct Case {
    // The duration is divisor * (1000 + conversion) / 1800000 seconds, cut to whole 100 ns units:
    // 75 * 1001 / 1800000 s gives 417083. A divisor of 0 falls back to the default clock.
    uint32_t conversion, divisor, duration;
  } cases[] = {{0, 60, 333'333}, {1, 60, 333'666}, {1, 75, 417'083},
               {0, 72, 400'000}, {0, 0, 333'666},  {0, 120, 666'666}};
  for (const auto& c : cases) {
    H263HdrPicture p;
    auto data = PlusPicture{.customPcf = true, .conversion = c.conversion, .divisor = c.divisor}.Build();
    ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
    EXPECT_EQ(p.GetFrameDuration(), c.duration) << c.divisor;
    // Parsed into the same record on purpose: this header has no size or clock, so the values
    // checked below can only come from the first one. The P type shows that the second header was
    // really read.
    data = PlusPicture{.ufep = 0, .typeCode = 1}.Build();
    ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size())));
    EXPECT_EQ(p.pictureType, H263PictureType::kP);
    EXPECT_EQ(p.GetFrameDuration(), c.duration) << c.divisor;
    EXPECT_EQ(p.GetWidth(), 352u);
    EXPECT_EQ(p.GetHeight(), 288u);
  }
}

// Every picture of FFmpeg's streams parses, in one record as the header stage keeps it, and tells the size
// and frame duration that ffprobe reads.
TEST(H263HdrPicture, EveryPictureOfFfmpegStreamsAgreesWithFfprobe) {
  for (const char* name : {"video2_qcif.h263", "video2_cif24p.h263", "video2_custom15.h263"}) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    const auto facts = vqtest::video2::ReadVideoFacts(vqtest::Media(std::string(name) + ".probe.csv"));
    const auto units = vqtest::video2::SplitH263Pictures(data);
    EXPECT_EQ(units.size(), facts.pictures) << name;
    // One record serves the whole stream, so pictures without OPPTYPE can rely on the ones before
    // them.
    H263HdrPicture p;
    uint32_t intra = 0;
    for (const auto& u : units) {
      ASSERT_TRUE(p.Parse(&data[u.offset], uint32_t(u.size))) << name << " at " << u.offset;
      EXPECT_EQ(p.GetWidth(), facts.width) << name << " at " << u.offset;
      EXPECT_EQ(p.GetHeight(), facts.height) << name << " at " << u.offset;
      EXPECT_EQ(p.GetFrameDuration(), facts.frameDuration) << name << " at " << u.offset;
      intra += p.pictureType == H263PictureType::kI;
    }
    EXPECT_GE(intra, 1u) << name;
  }
}

}  // namespace
