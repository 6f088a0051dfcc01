// Media types from descriptors that a stream could not give: sizes of 0 or beyond any level, crop windows
// larger than the picture, aspect codes outside their fields, sample aspects that leave a side at 0, and
// headers that never parsed. Each gets a refusal with the type left empty, quickly. Also the layouts that
// no FFmpeg encoder makes (VC-1, the AVC decoder configuration, the subpicture) and the worked figures of the
// MPEG audio, SMPTE 302M and AAC formats.
#include "filter/media_types/media_type_builders.h"

#include <gtest/gtest.h>

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <velquard/media_subtypes.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "filter/media_types/aspect_ratio.h"
#include "support/audio2_media.h"
#include "support/h264_bits.h"
#include "support/media.h"
#include "support/video2_vc1.h"

namespace {

std::vector<uint8_t> Read(const char* medium) { return vqtest::ReadFile(vqtest::Media(medium)); }

// Runs a codec's own detector over a whole test file and returns the descriptor it filled. The
// function returns a value, so a failed detection is only an EXPECT and the caller still gets a
// descriptor; several tests therefore assert a known field before they build on it. The file's
// bytes are freed on return, so a test can use only what the descriptor keeps itself.
template <class Descriptor>
Descriptor Probed(const char* medium) {
  const std::vector<uint8_t> file = Read(medium);
  Descriptor d;
  EXPECT_TRUE(d.Detect(file.data(), uint32_t(file.size())));
  return d;
}

// A refused type must have null GUIDs and no format block, in length and in pointer, since a stale
// pointer with length 0 would still be a leftover. Sample size and the sample flags are not
// compared.
bool IsEmpty(const CMediaType& mt) {
  return *mt.Type() == GUID_NULL && *mt.Subtype() == GUID_NULL && *mt.FormatType() == GUID_NULL &&
         mt.FormatLength() == 0 && mt.Format() == nullptr;
}

// Casts without looking at the format type or length. Call it only after a builder returned S_OK
// for an MPEG2VIDEOINFO type: on an empty type Format() is null and the reference would be
// invalid.
const MPEG2VIDEOINFO& Mpeg2Info(const CMediaType& mt) {
  return *reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format());
}

TEST(GreatestCommonDivisor, EuclidWithZerosAndSigns) {
  struct Row {
    int32_t a, b, gcd;
  };
  // Euclid's remainders for the first row run 1920, 1080, 840, 240, 120, 0, which leaves 120. The
  // pair 785 and 576 is tried in both orders because the arguments need not be sorted. Two zeros
  // give 0, so a caller that divides by the result has to rule that case out first.
  for (const Row& r :
       {Row{1920, 1080, 120}, Row{785, 576, 1}, Row{576, 785, 1}, Row{0, 7, 7}, Row{7, 0, 7}, Row{0, 0, 0},
        Row{-12, 18, 6}, Row{12, 12, 12},
        // A subtraction loop would take two thousand million steps here.
        Row{1, std::numeric_limits<int32_t>::max(), 1}, Row{std::numeric_limits<int32_t>::max(), 2, 1}}) {
    EXPECT_EQ(DMX::GreatestCommonDivisor(r.a, r.b), r.gcd) << r.a << ", " << r.b;
  }
}

// ---- MPEG-2 ----

struct VesCase {
  // One edit to a copy of a probed detector and the answer the builder must give. The aspect is
  // compared for accepted rows only, so refusals leave it at 0.
  const char* what;
  std::function<void(SPL_VES::VESStreamDetector&)> craft;
  HRESULT result;
  uint32_t aspectX = 0, aspectY = 0;
};

TEST(CraftedMpegVideo, AspectCodesAndSizes) {
  const auto base = Probed<SPL_VES::VESStreamDetector>("mt_mpeg2_4x3.m2v");
  // The square-sample row below rests on this picture's size: 720 wide at 5:4 means 576 lines,
  // both sides divided by 144.
  ASSERT_EQ(base.sequenceHeader.width, 720);
  // Code 1 takes the aspect from the picture size, codes 2 to 4 name a fixed ratio. The reserved
  // codes tried here are accepted with a fallback, 16:9 for 5 and 4:3 for 9 and 15, while 0 and a
  // value too large for the 4-bit field are refused. The pelAspectRatio rows leave the code alone,
  // so they show that this field is checked on its own.
  const std::vector<VesCase> cases = {
      {"square samples", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 1; }, S_OK, 5, 4},
      {"4:3", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 2; }, S_OK, 4, 3},
      {"16:9", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 3; }, S_OK, 16, 9},
      {"2.21:1", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 4; }, S_OK, 221, 100},
      {"reserved 5", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 5; }, S_OK, 16, 9},
      {"reserved 9", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 9; }, S_OK, 4, 3},
      {"reserved 15", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 15; }, S_OK, 4, 3},
      {"forbidden 0", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 0; }, VFW_E_INVALIDMEDIATYPE},
      {"beyond 4 bits", [](auto& d) { d.sequenceHeader.aspect_ratio_information = 16; },
       VFW_E_INVALIDMEDIATYPE},
      {"width 0", [](auto& d) { d.sequenceHeader.width = 0; }, VFW_E_INVALIDMEDIATYPE},
      {"height 0, square",
       [](auto& d) {
         // Code 1 is set as well because only then does the aspect depend on the height, so the
         // zero would reach the ratio as well as the picture size.
         d.sequenceHeader.height = 0;
         d.sequenceHeader.aspect_ratio_information = 1;
       },
       VFW_E_INVALIDMEDIATYPE},
      {"huge width", [](auto& d) { d.sequenceHeader.width = 60000; }, VFW_E_INVALIDMEDIATYPE},
      {"pel aspect not a number", [](auto& d) { d.sequenceHeader.pelAspectRatio = std::nan(""); },
       VFW_E_INVALIDMEDIATYPE},
      {"pel aspect huge", [](auto& d) { d.sequenceHeader.pelAspectRatio = 1e300; }, VFW_E_INVALIDMEDIATYPE},
      {"never parsed", [](auto& d) { d.sequenceHeader.Reset(); }, VFW_E_INVALIDMEDIATYPE},
  };
  for (const VesCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row edits a fresh copy, so a broken field never carries over into the next row.
    SPL_VES::VESStreamDetector d = base;
    c.craft(d);
    CMediaType mt;
    // This has to be an ASSERT: after an unexpected failure the format block would be missing, and
    // the comparisons below would read through a null pointer.
    ASSERT_EQ(DMX::CreateMediaTypeMPEGVideo(&mt, &d), c.result);
    if (FAILED(c.result)) {
      EXPECT_TRUE(IsEmpty(mt));
      continue;
    }
    EXPECT_EQ(Mpeg2Info(mt).hdr.dwPictAspectRatioX, c.aspectX);
    EXPECT_EQ(Mpeg2Info(mt).hdr.dwPictAspectRatioY, c.aspectY);
  }
}

TEST(CraftedMpegVideo, Mpeg1RefusesPelCodesOutsideItsTable) {
  const auto base = Probed<SPL_VES::VESStreamDetector>("mt_mpeg1.m1v");
  // The same header field means different things in the two standards, a pel aspect in MPEG-1 and
  // a display aspect in MPEG-2, so the medium must really be MPEG-1.
  ASSERT_FALSE(base.IsMpeg2());
  // 0 is forbidden and 15 reserved in the MPEG-1 table; 200 does not fit the 4-bit field, so an
  // unchecked table lookup would read past its end.
  for (uint8_t code : {uint8_t{0}, uint8_t{15}, uint8_t{200}}) {
    SPL_VES::VESStreamDetector d = base;
    d.sequenceHeader.aspect_ratio_information = code;
    CMediaType mt;
    EXPECT_EQ(DMX::CreateMediaTypeMPEG1Video(&mt, &d), VFW_E_INVALIDMEDIATYPE) << int(code);
    EXPECT_TRUE(IsEmpty(mt));
  }
  SPL_VES::VESStreamDetector d = base;
  d.sequenceHeader.aspect_ratio_information = 3;
  d.sequenceHeader.pelAspectRatio = 0.7031;  // 11172-2, table 2-D.8
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeMPEG1Video(&mt, &d), S_OK);
  // 2000 × 0.7031 = 1406.2, and the fraction is dropped.
  EXPECT_EQ(reinterpret_cast<const MPEG1VIDEOINFO*>(mt.Format())->hdr.bmiHeader.biYPelsPerMeter, 1406);
}

// ---- H.264 ----

struct H264Case {
  // One edit to a copy of the probed sequence parameter set. The rectangle is expected as both
  // source and target; it, the aspect and the pel density are compared for accepted rows only.
  const char* what;
  std::function<void(SPL_H264::H264HdrSeqParSet&)> craft;
  HRESULT result;
  RECT source = {};
  uint32_t aspectX = 0, aspectY = 0;
  LONG yPelsPerMeter = 0;
};

TEST(CraftedH264, GeometryAndAspect) {
  // 1920 × 1088 coded, 4:2:0 progressive, bottom crop 4 units, square samples.
  const auto base = Probed<SPL_H264::H264StreamDescriptor>("mt_h264_1080.264");
  // (119 + 1) × 16 = 1920 columns and (67 + 1) × 16 = 1088 lines. In 4:2:0 progressive video a
  // vertical crop unit is 2 lines, so the bottom crop of 4 units takes 8 lines and leaves 1080.
  ASSERT_EQ(base.sps.pic_width_in_mbs_minus1, 119u);
  ASSERT_EQ(base.sps.pic_height_in_map_units_minus1, 67u);
  const RECT hd = {0, 0, 1920, 1080};
  // An unspecified aspect counts as square samples, but absent aspect information or a reserved
  // code falls back to 4:3. The last column scales 2868 by the sample aspect: 2:1 gives 5736, and
  // the fallback's 3128 is 2868 × 12 / 11 truncated. The wrapping rows are chosen to come out as 0
  // in 32 bits: 0xFFFFFFFF + 1 for the width, (0x0FFFFFFF + 1) × 16 for the height and 0x80000000
  // × 2 for the crop. A check made after that arithmetic would see a small, plausible number.
  const std::vector<H264Case> cases = {
      {"as coded", [](auto&) {}, S_OK, hd, 16, 9, 2868},
      {"no aspect information", [](auto& s) { s.aspect_ratio_info_present_flag = 0; }, S_OK, hd, 4, 3, 3128},
      {"unspecified aspect", [](auto& s) { s.aspect_ratio_idc = 0; }, S_OK, hd, 16, 9, 2868},
      {"reserved aspect 100", [](auto& s) { s.aspect_ratio_idc = 100; }, S_OK, hd, 4, 3, 3128},
      {"table code 16 (2:1)", [](auto& s) { s.aspect_ratio_idc = 16; }, S_OK, hd, 32, 9, 5736},
      {"Extended_SAR 0:0",
       [](auto& s) {
         // 0:0 must be caught before it is used as a divisor; it is treated like the unspecified
         // code and gives square samples.
         s.aspect_ratio_idc = 255;
         s.sar_width = 0;
         s.sar_height = 0;
       },
       S_OK, hd, 16, 9, 2868},
      {"Extended_SAR 1:65535",
       [](auto& s) {
         // The height carries the factor: 1080 × 65535 = 70,777,800 against 1920, and dividing
         // both by 120 gives 16:589,815. The pel density, 2868 / 65535, truncates to 0 and is
         // still accepted.
         s.aspect_ratio_idc = 255;
         s.sar_width = 1;
         s.sar_height = 65535;
       },
       S_OK, hd, 16, 589'815, 0},
      {"field-coded crop of 2",
       [](auto& s) {
         // With field coding a map unit covers two macroblock rows, so (33 + 1) × 2 × 16 is again
         // 1088 lines. The crop unit doubles to 4 lines, so 2 units take the same 8 lines as 4
         // units do in the progressive picture.
         s.frame_mbs_only_flag = 0;
         s.pic_height_in_map_units_minus1 = 33;
         s.frame_crop_bottom_offset = 2;
       },
       S_OK, hd, 16, 9, 2868},
      {"cropped on every side",
       [](auto& s) {
         // Offsets count 2 columns or 2 lines each: left 16, right 1920 - 16 = 1904, top 8, bottom
         // 1088 - 16 = 1072. What remains is 1888 × 1064, and dividing by 8 gives the aspect
         // 236:133.
         s.frame_crop_left_offset = 8;
         s.frame_crop_right_offset = 8;
         s.frame_crop_top_offset = 4;
         s.frame_crop_bottom_offset = 8;
       },
       S_OK, RECT{16, 8, 1904, 1072}, 236, 133, 2868},
      {"aspect code beyond 8 bits", [](auto& s) { s.aspect_ratio_idc = 256; }, VFW_E_INVALIDMEDIATYPE},
      {"Extended_SAR leaves no height",
       [](auto& s) {
         // The reverse of the 1:65535 row: 1080 / 65535 truncates to 0, and an aspect without a
         // height is refused instead of being passed on.
         s.aspect_ratio_idc = 255;
         s.sar_width = 65535;
         s.sar_height = 1;
       },
       VFW_E_INVALIDMEDIATYPE},
      {"width wraps", [](auto& s) { s.pic_width_in_mbs_minus1 = 0xFFFFFFFF; }, VFW_E_INVALIDMEDIATYPE},
      {"width beyond the bound", [](auto& s) { s.pic_width_in_mbs_minus1 = 1024; }, VFW_E_INVALIDMEDIATYPE},
      {"height wraps", [](auto& s) { s.pic_height_in_map_units_minus1 = 0x0FFFFFFF; },
       VFW_E_INVALIDMEDIATYPE},
      {"crop larger than the width",
       [](auto& s) {
         // (480 + 480) × 2 = 1920 takes the whole width, so not one column would be left.
         s.frame_crop_left_offset = 480;
         s.frame_crop_right_offset = 480;
       },
       VFW_E_INVALIDMEDIATYPE},
      {"crop offset wraps", [](auto& s) { s.frame_crop_bottom_offset = 0x80000000; }, VFW_E_INVALIDMEDIATYPE},
      {"chroma format beyond 4:4:4", [](auto& s) { s.chroma_format_idc = 9; }, VFW_E_INVALIDMEDIATYPE},
      {"never parsed", [](auto& s) { s.Reset(); }, VFW_E_INVALIDMEDIATYPE},
  };
  for (const H264Case& c : cases) {
    SCOPED_TRACE(c.what);
    SPL_H264::H264StreamDescriptor d = base;
    c.craft(d.sps);
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeH264(&mt, &d), c.result);
    if (FAILED(c.result)) {
      EXPECT_TRUE(IsEmpty(mt));
      continue;
    }
    const VIDEOINFOHEADER2& hdr = Mpeg2Info(mt).hdr;
    EXPECT_TRUE(EqualRect(&hdr.rcSource, &c.source));
    EXPECT_TRUE(EqualRect(&hdr.rcTarget, &c.source));
    // Cropping shows in the rectangles and the aspect only; the bitmap header keeps the coded size
    // in every accepted row, including the field-coded one.
    EXPECT_EQ(hdr.bmiHeader.biWidth, 1920);
    EXPECT_EQ(hdr.bmiHeader.biHeight, 1088);
    EXPECT_EQ(hdr.dwPictAspectRatioX, c.aspectX);
    EXPECT_EQ(hdr.dwPictAspectRatioY, c.aspectY);
    EXPECT_EQ(hdr.bmiHeader.biYPelsPerMeter, c.yPelsPerMeter);
  }
}

// A 720 × 576 picture of 12:11 samples: 12 × 720 / 11 = 785 (the division truncates), 576 lines.
TEST(CraftedH264, TableAspectTruncatesItsWidth) {
  auto d = Probed<SPL_H264::H264StreamDescriptor>("mt_h264_sar12x11.264");
  ASSERT_EQ(d.sps.aspect_ratio_idc, 2u);
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeH264(&mt, &d), S_OK);
  // 785 and 576 have no common factor, so reducing the ratio leaves both as they are.
  EXPECT_EQ(Mpeg2Info(mt).hdr.dwPictAspectRatioX, 785u);
  EXPECT_EQ(Mpeg2Info(mt).hdr.dwPictAspectRatioY, 576u);
  // 2868 × 12 / 11 = 3128.7, truncated like the width.
  EXPECT_EQ(Mpeg2Info(mt).hdr.bmiHeader.biYPelsPerMeter, 3128);
}

// ---- AVC decoder configuration ----

TEST(CraftedH264, Avc1FromADecoderConfiguration) {
  const std::vector<uint8_t> file = Read("mt_h264_1080.264");
  SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAVCSpecific config;
  // The record stores the length size less one, so 3 means 4-byte NAL lengths; the 4 comes back
  // below in nalLengthSize and in dwFlags.
  config.lengthSizeMinusOne = 3;
  for (const auto& nal : vqtest::h264::SplitAnnexB(file)) {
    // The low five bits of a NAL unit's first byte are its type: 7 is a sequence parameter set, 8
    // a picture parameter set. Other units get no slot and are skipped.
    auto* slot = (nal[0] & 0x1F) == 7 ? &config.sps[0] : (nal[0] & 0x1F) == 8 ? &config.pps[0] : nullptr;
    // Only the first set of each kind is kept, and one too large for the slot's fixed array is
    // passed over, because the copy below would overrun it.
    if (!slot || slot->length || nal.size() > sizeof(slot->bytes)) continue;
    slot->length = uint32_t(nal.size());
    std::memcpy(slot->bytes, nal.data(), nal.size());
  }
  // Without both sets the expected bytes below would be built from empty slots and prove little.
  ASSERT_GT(config.sps[0].length, 0u);
  ASSERT_GT(config.pps[0].length, 0u);

  // Starts out empty: the builder parses the parameter sets into this descriptor, so it is an
  // output here, unlike in the other builders' tests.
  SPL_H264::H264StreamDescriptor d;
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeAVC1(&mt, config, &d), S_OK);
  EXPECT_TRUE(d.IsDetected());
  EXPECT_EQ(d.nalLengthSize, 4u);
  EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardAVC1);
  const MPEG2VIDEOINFO& info = Mpeg2Info(mt);
  EXPECT_EQ(info.dwFlags, 4u);
  EXPECT_EQ(info.hdr.rcSource.bottom, 1080);
  // The sequence header holds each set as a 16-bit big-endian length followed by the NAL unit
  // without a start code, the sequence set first. A set of 25 bytes starts with 00 19.
  std::vector<uint8_t> expected;
  for (const auto* set : {&config.sps[0], &config.pps[0]}) {
    expected.push_back(uint8_t(set->length >> 8));
    expected.push_back(uint8_t(set->length));
    expected.insert(expected.end(), set->bytes, set->bytes + set->length);
  }
  // The size is asserted first, so the memcmp cannot run past a shorter header.
  ASSERT_EQ(info.cbSequenceHeader, expected.size());
  EXPECT_EQ(std::memcmp(info.dwSequenceHeader, expected.data(), expected.size()), 0);

  // Parameter sets that do not parse: E_FAIL, the type untouched.
  config.sps[0].bytes[0] = 0x68;  // a picture parameter set's NAL header
  // Given a major type beforehand so that an untouched type can be told from a cleared one. This
  // failure differs from the VFW_E_INVALIDMEDIATYPE refusals, which are expected to leave the type
  // empty.
  CMediaType kept(&MEDIATYPE_Audio);
  EXPECT_EQ(DMX::CreateMediaTypeAVC1(&kept, config, &d), E_FAIL);
  EXPECT_EQ(*kept.Type(), MEDIATYPE_Audio);
  EXPECT_EQ(kept.FormatLength(), 0u);
  // A length beyond what the record's slot holds is not read past the slot.
  config.sps[0].bytes[0] = 0x67;
  // The NAL header byte has been put back, so the length, one more than the slot's array, is all
  // that is wrong with this set.
  config.sps[0].length = sizeof(config.sps[0].bytes) + 1;
  EXPECT_EQ(DMX::CreateMediaTypeAVC1(&kept, config, &d), E_FAIL);
}

// ---- VC-1, MPEG-4 Part 2, H.263 ----

SPL_VC1::VC1StreamDescriptor Vc1(const vqtest::vc1::SequenceHeader& sequence) {
  namespace vc1 = vqtest::vc1;
  std::vector<uint8_t> data;
  // Detection needs the units in stream order: the sequence header, then the entry point, then
  // frames that refer to them.
  for (const auto& part : {sequence.Build(), vc1::EntryPoint{}.Build(), vc1::Frame(vc1::Ptype::kI),
                           vc1::Frame(vc1::Ptype::kP)}) {
    data.insert(data.end(), part.begin(), part.end());
  }
  SPL_VC1::VC1StreamDescriptor d;
  EXPECT_TRUE(d.Detect(data.data(), uint32_t(data.size())));
  return d;
}

TEST(CraftedVideoInfo, Vc1SizeRateAndLayout) {
  // VC-1 codes a dimension as half of it less one: 639 stands for (639 + 1) × 2 = 1280 and 539 for
  // 1080. The first two rows differ only in size yet expect 400,000 and 333,333 units of 100 ns,
  // 25 and 30 frames a second, so the duration there depends on the size. The third row codes its
  // own rate, 30000/1001.
  struct Row {
    vqtest::vc1::SequenceHeader sequence;
    LONG width, height;
    double frameDuration;  // SMPTE 421M, 6.1.14.4
  };
  for (const Row& r :
       {Row{{}, 720, 576, 400'000}, Row{{.maxCodedWidth = 639, .maxCodedHeight = 359}, 1280, 720, 333'333},
        Row{{.maxCodedWidth = 959,
        .maxCodedHeight = 539,
        .displayExt = true,
        .framerateFlag = true,
        .framerateNr = 3,
        .framerateDr = 2},
            1920,
            1080,
            1e7 * 1001 / 30000}}) {
    SCOPED_TRACE(r.width);
    const SPL_VC1::VC1StreamDescriptor d = Vc1(r.sequence);
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeVC1(&mt, &d), S_OK);
    EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardVC1);
    EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo2);
    EXPECT_EQ(mt.GetSampleSize(), 65'535u);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    const RECT picture = {0, 0, r.width, r.height};
    EXPECT_TRUE(EqualRect(&info->rcSource, &picture));
    // The field holds whole units, while the third row's duration is 333,666.67; a tolerance below
    // one unit accepts it rounded either way.
    EXPECT_LT(std::fabs(double(info->AvgTimePerFrame) - r.frameDuration), 1.0);
    EXPECT_EQ(info->dwPictAspectRatioX, 0u);
    EXPECT_EQ(info->bmiHeader.biCompression, velquard::FourCC('W', 'V', 'C', '1'));
    EXPECT_EQ(info->bmiHeader.biSizeImage, DWORD(r.width * r.height * 3));
    const uint32_t headerBytes = d.GetHeaderByteCount();
    ASSERT_GT(headerBytes, 0u);
    // VIDEOINFOHEADER2 takes 112 bytes, one byte follows it at offset 112, and the stream's own
    // header bytes start at 113.
    ASSERT_EQ(mt.FormatLength(), 113 + headerBytes);
    EXPECT_EQ(mt.Format()[112], 1);
    EXPECT_EQ(std::memcmp(mt.Format() + 113, d.GetHeaderBytes(), headerBytes), 0);
  }
  SPL_VC1::VC1StreamDescriptor d = Vc1({});
  d.sequenceLayer.MAX_CODED_WIDTH = 60000;  // beyond the 12-bit field
  CMediaType mt;
  EXPECT_EQ(DMX::CreateMediaTypeVC1(&mt, &d), VFW_E_INVALIDMEDIATYPE);
  EXPECT_TRUE(IsEmpty(mt));
}

TEST(CraftedVideoInfo, Mpeg4AndH263RefuseImpossibleSizes) {
  const auto mpeg4 = Probed<SPL_MPEG4::MPEG4StreamDescriptor>("mt_mpeg4.m4v");
  // One side is wrong at a time and the other stays plausible, so each bound is tested by itself;
  // 1 << 20 is 1,048,576 columns.
  for (auto [w, h] : {std::pair{0u, 240u}, std::pair{320u, 0u}, std::pair{1u << 20, 240u}}) {
    SPL_MPEG4::MPEG4StreamDescriptor d = mpeg4;
    d.videoObjectLayer.videoObjectLayerWidth = w;
    d.videoObjectLayer.videoObjectLayerHeight = h;
    CMediaType mt;
    EXPECT_EQ(DMX::CreateMediaTypeMPEG4Video(&mt, &d), VFW_E_INVALIDMEDIATYPE) << w << "x" << h;
    EXPECT_TRUE(IsEmpty(mt));
  }
  SPL_H263::H263StreamDescriptor h263 = Probed<SPL_H263::H263StreamDescriptor>("mt_h263.h263");
  // The stream was recognised, but its picture header is then cleared, so the builder must check
  // the header itself and not rely on the earlier detection.
  h263.picture.Reset();
  CMediaType mt;
  EXPECT_EQ(DMX::CreateMediaTypeH263(&mt, &h263), VFW_E_INVALIDMEDIATYPE);
  EXPECT_TRUE(IsEmpty(mt));
}

// ---- Audio ----

const WAVEFORMATEX& Wave(const CMediaType& mt) { return *reinterpret_cast<const WAVEFORMATEX*>(mt.Format()); }

TEST(CraftedAudio, MpegLayerTwoJointStereo) {
  const std::vector<uint8_t> file = Read("mt_mp2.mp2");
  SPL_AES::AESStreamDescriptor d;
  ASSERT_TRUE(d.Detect(file.data(), uint32_t(file.size()), true));
  ASSERT_EQ(d.header.samplingRate, 48'000u);
  ASSERT_EQ(d.header.bitRate, 192'000u);
  // The header codes joint stereo as 1, while the wave format uses one bit per mode, so fwHeadMode
  // must be 1 << 1 = 2 below.
  d.header.mode = 1;  // joint stereo
  d.header.copyright = 1;
  d.header.protectionBit = 1;
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeMPEGAudio(&mt, &d), S_OK);
  const auto* f = reinterpret_cast<const MPEG1WAVEFORMAT*>(mt.Format());
  EXPECT_EQ(f->wfx.wFormatTag, 0x0050);
  EXPECT_EQ(f->wfx.nChannels, 2);
  // 192,000 bits a second / 8.
  EXPECT_EQ(f->wfx.nAvgBytesPerSec, 24'000u);
  // MPEG1WAVEFORMAT has 40 bytes, of which the leading WAVEFORMATEX takes 18; cbSize counts the
  // remaining 22.
  EXPECT_EQ(f->wfx.cbSize, 22);
  EXPECT_EQ(f->fwHeadLayer, 2);
  EXPECT_EQ(f->fwHeadMode, 2);
  // The private bit is in the mask but not in the expected value, so it has to be clear. Flags
  // outside the mask, such as the original/home bit, are not judged.
  EXPECT_EQ(f->fwHeadFlags &
                (ACM_MPEG_COPYRIGHT | ACM_MPEG_PROTECTIONBIT | ACM_MPEG_ID_MPEG1 | ACM_MPEG_PRIVATEBIT),
            ACM_MPEG_COPYRIGHT | ACM_MPEG_PROTECTIONBIT | ACM_MPEG_ID_MPEG1);

  // Each edit spoils one thing in a header that was just accepted: mode 7 does not fit its two
  // bits, and a frame of 70,000 bytes exceeds the 65,535 that the 16-bit nBlockAlign can hold.
  for (auto craft : std::vector<std::function<void(SPL_AES::AESHdr&)>>{
           [](auto& h) { h.samplingRate = 0; }, [](auto& h) { h.layer = 0; }, [](auto& h) { h.mode = 7; },
           [](auto& h) { h.frameSize = 70'000; }, [](auto& h) { h.Reset(); }}) {
    SPL_AES::AESStreamDescriptor bad = d;
    craft(bad.header);
    CMediaType refused;
    EXPECT_EQ(DMX::CreateMediaTypeMPEGAudio(&refused, &bad), VFW_E_INVALIDMEDIATYPE);
    EXPECT_TRUE(IsEmpty(refused));
  }
}

TEST(CraftedAudio, Smpte302mSixChannelsOfTwentyBits) {
  const auto payloads = vqtest::TransportStreamPayloads(Read("mt_s302m_6ch_24.ts"), 0x100);
  SPL_AES3::AES3StreamDescriptor base;
  for (const auto& p : payloads) base.CheckPacket(p.data.data(), uint32_t(p.data.size()), false);
  ASSERT_TRUE(base.IsConfirmed());
  // Recode the sample size of every packet as 20 bits (bits_per_sample 1, SMPTE 302M, 6.1).
  SPL_AES3::AES3StreamDescriptor d;
  // Takes each payload by value, so the recoding leaves the originals alone, and feeds a new
  // descriptor, since base has already seen the packets with their first sample size.
  for (auto p : payloads) {
    ASSERT_GE(p.data.size(), 4u);
    // Bits 4 and 5 of the fourth header byte hold the sample size code; they are cleared and set
    // to 1 while the other six bits stay. The audio data is not repacked, which is enough here
    // because only the media type is examined.
    p.data[3] = uint8_t((p.data[3] & ~0x30) | 0x10);
    d.CheckPacket(p.data.data(), uint32_t(p.data.size()), false);
  }
  ASSERT_TRUE(d.IsConfirmed());
  ASSERT_EQ(d.GetBitsPerSample(), 20);
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeAES3(&mt, &d), S_OK);
  EXPECT_EQ(Wave(mt).nChannels, 6);
  EXPECT_EQ(Wave(mt).nSamplesPerSec, 48'000u);
  // 6 channels × 20 bits / 8 = 15 bytes, and 15 × 48,000 = 720,000 bytes a second below. Rounding
  // each sample up to whole bytes would give 18 instead.
  EXPECT_EQ(Wave(mt).nBlockAlign, 15);
  EXPECT_EQ(Wave(mt).nAvgBytesPerSec, 720'000u);
  EXPECT_EQ(Wave(mt).wFormatTag, 0);
  EXPECT_EQ(Wave(mt).cbSize, 0);
}

TEST(CraftedAudio, AacConfigurationBytes) {
  const BYTE config[2] = {0x12, 0x10};  // AAC LC, 44.1 kHz, stereo
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeAAC(&mt, 44'100, 2, config, 2, false), S_OK);
  // The 18 bytes of WAVEFORMATEX plus the 2 configuration bytes, which follow it directly at
  // offset 18.
  ASSERT_EQ(mt.FormatLength(), 20u);
  EXPECT_EQ(Wave(mt).cbSize, 2);
  EXPECT_EQ(Wave(mt).wFormatTag, 0x00FF);
  EXPECT_EQ(Wave(mt).nAvgBytesPerSec, 0u);
  EXPECT_EQ(std::memcmp(mt.Format() + 18, config, 2), 0);

  CMediaType refused;
  EXPECT_EQ(DMX::CreateMediaTypeAAC(&refused, 0, 2, config, 2, false), VFW_E_INVALIDMEDIATYPE);
  // cbSize has 16 bits, so 70,000 cannot be stored. The array behind the pointer has only 2 bytes,
  // so the length must be refused before anything is copied.
  EXPECT_EQ(DMX::CreateMediaTypeAAC(&refused, 48'000, 2, config, 70'000, false), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(DMX::CreateMediaTypeAAC(&refused, 48'000, 2, nullptr, 2, false), E_POINTER);
  EXPECT_TRUE(IsEmpty(refused));
}

// ---- No type from a descriptor that recognised nothing, so no pin ----

TEST(CraftedDescriptors, NothingDetectedGivesNoType) {
  // Every builder gets a descriptor that has seen no data. The temporary unique_ptr lives until
  // the end of its return statement, so the raw pointer is valid for the whole call.
  const std::vector<std::function<HRESULT(CMediaType*)>> builders = {
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeMPEGVideo(mt, std::make_unique<SPL_VES::VESStreamDetector>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeMPEG2Video(mt, std::make_unique<SPL_VES::VESStreamDetector>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeH264(mt, std::make_unique<SPL_H264::H264StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeMPEG4Video(mt, std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeVC1(mt, std::make_unique<SPL_VC1::VC1StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeH263(mt, std::make_unique<SPL_H263::H263StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeMPEGAudio(mt, std::make_unique<SPL_AES::AESStreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeAC3(mt, std::make_unique<SPL_AC3::AC3StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeLPCM(mt, std::make_unique<SPL_LPCM::LPCMStreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeAES3(mt, std::make_unique<SPL_AES3::AES3StreamDescriptor>().get());
      },
      [](CMediaType* mt) {
        return DMX::CreateMediaTypeAACFromDescriptor(mt,
                                                     std::make_unique<SPL_AAC::AACStreamDescriptor>().get());
      },
  };
  for (size_t i = 0; i < builders.size(); ++i) {
    CMediaType mt;
    EXPECT_EQ(builders[i](&mt), VFW_E_INVALIDMEDIATYPE) << "builder " << i;
    EXPECT_TRUE(IsEmpty(mt)) << "builder " << i;
  }
  CMediaType mt;
  // A missing pointer is a caller's error and gives E_POINTER, kept apart from the
  // VFW_E_INVALIDMEDIATYPE of a descriptor that is there but empty.
  EXPECT_EQ(DMX::CreateMediaTypeH264(&mt, nullptr), E_POINTER);
  EXPECT_EQ(DMX::CreateMediaTypeAC3(nullptr, nullptr), E_POINTER);
}

TEST(Subpicture, FixedOverlay) {
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeDVDSubpicture(&mt), S_OK);
  EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_DVD_SUBPICTURE);
  // The whole MPEG2VIDEOINFO, including its one-element dwSequenceHeader array and the padding to
  // a multiple of 8, although cbSequenceHeader is 0.
  ASSERT_EQ(mt.FormatLength(), 136u);
  const MPEG2VIDEOINFO& info = Mpeg2Info(mt);
  const RECT source = {0, 0, 720, 480};
  EXPECT_TRUE(EqualRect(&info.hdr.rcSource, &source));
  EXPECT_TRUE(IsRectEmpty(&info.hdr.rcTarget));
  EXPECT_EQ(info.hdr.dwBitRate, 2'000'000u);
  // A thirtieth of a second in units of 100 ns, truncated.
  EXPECT_EQ(info.hdr.AvgTimePerFrame, 333'333);
  EXPECT_EQ(info.hdr.bmiHeader.biWidth, 720);
  EXPECT_EQ(info.cbSequenceHeader, 0u);
}

}  // namespace
