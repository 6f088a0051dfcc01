// The output media types of FFmpeg-made streams, built from the descriptors that the library's own probes
// fill, against ffprobe's reading of the same streams: picture sizes, frame durations, picture aspects,
// interlacing, sampling rates, channels and bit rates.
#include "filter/media_types/media_type_builders.h"

#include <velquard/media_subtypes.h>

#include <gtest/gtest.h>

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "filter/media_types/aspect_ratio.h"
#include "support/audio2_media.h"
#include "support/ffprobe_report.h"
#include "support/h264_bits.h"
#include "support/media.h"

namespace {

using Truth = std::map<std::string, std::string>;

// Cuts the name at its last dot, so "mt_mpeg1.m1v" reads the report "mt_mpeg1.streams.txt". Two
// media that differ only in their extension would share one report, so each needs its own stem.
Truth Probe(const std::string& medium) {
  const auto dot = medium.rfind('.');
  return vqtest::ReadKeyValues(vqtest::Media(medium.substr(0, dot) + ".streams.txt"));
}

// "16:9" or "30000/1001" as two numbers.
DMX::AspectRatio Pair(const std::string& text) {
  // The text must hold a separator with a number on both sides: stoul throws when a half doesn't
  // start with a number, as in "N/A".
  const auto at = text.find_first_of(":/");
  return {uint32_t(std::stoul(text.substr(0, at))), uint32_t(std::stoul(text.substr(at + 1)))};
}

// Brings a ratio to lowest terms, so 768:576 becomes 4:3 through the divisor 192. Both parts must
// fit a signed 32-bit integer, since the divisor is computed in int32_t.
DMX::AspectRatio Reduced(DMX::AspectRatio r) {
  const int32_t d = DMX::GreatestCommonDivisor(int32_t(r.x), int32_t(r.y));
  return {r.x / uint32_t(d), r.y / uint32_t(d)};
}

// The frame duration that ffprobe's r_frame_rate gives, in 100-ns units (not always a whole number).
double FrameDuration(const Truth& truth) {
  // The rate is frames per second as a fraction, so the duration is its inverse: 30000/1001 gives
  // about 333,666.67 units and 25/1 gives 400,000. Starting the product with 1e7 keeps the whole
  // calculation in double; integer arithmetic would drop the fraction.
  const DMX::AspectRatio rate = Pair(truth.at("r_frame_rate"));
  return 1e7 * rate.y / rate.x;
}

// What every video type says about its picture, wherever its format keeps it.
struct Picture {
  // The rcSource of the format, which holds the displayed size; the coded size with its padding
  // lines is in bmi.
  RECT source = {};
  REFERENCE_TIME frameDuration = 0;
  // Points into the format block of the media type, as info2 does, so a Picture must not outlive
  // the CMediaType it was made from, nor a change of its format.
  const BITMAPINFOHEADER* bmi = nullptr;
  const VIDEOINFOHEADER2* info2 = nullptr;  // the formats with a picture aspect
};

// Reads any of the video formats through one of two casts. MPEG2VIDEOINFO starts with a
// VIDEOINFOHEADER2 and MPEG1VIDEOINFO with a VIDEOINFOHEADER, so the leading header is enough in
// both cases. Neither the block's presence nor its length is checked here, so callers first assert
// that the builder returned S_OK.
Picture PictureOf(const CMediaType& mt) {
  Picture p;
  if (*mt.FormatType() == FORMAT_MPEG2Video || *mt.FormatType() == FORMAT_VideoInfo2) {
    p.info2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    p.source = p.info2->rcSource;
    p.frameDuration = p.info2->AvgTimePerFrame;
    p.bmi = &p.info2->bmiHeader;
  } else {
    // Any other format type is taken for a VIDEOINFOHEADER; info2 stays null, which is how callers
    // can tell that there is no picture aspect.
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    p.source = info->rcSource;
    p.frameDuration = info->AvgTimePerFrame;
    p.bmi = &info->bmiHeader;
  }
  return p;
}

// Checks the source rectangle against ffprobe's displayed size, with its origin at 0,0. Pass false
// for checkRate when the builder writes a fixed frame duration instead of the stream's own.
void ExpectSizeAndRate(const CMediaType& mt, const Truth& truth, bool checkRate) {
  const Picture p = PictureOf(mt);
  EXPECT_EQ(p.source.left, 0);
  EXPECT_EQ(p.source.top, 0);
  EXPECT_EQ(p.source.right, std::stol(truth.at("width")));
  EXPECT_EQ(p.source.bottom, std::stol(truth.at("height")));
  if (checkRate) {
    // The format stores whole units, so a duration cut from 333,666.67 to 333,666 is 0.67 away and
    // passes; a full unit or more fails.
    EXPECT_LT(std::fabs(double(p.frameDuration) - FrameDuration(truth)), 1.0);
  }
}

// Compares the two numbers one by one, not their quotient, so the type must hold the same terms as
// ffprobe: 1024:576 would fail against 16:9.
void ExpectPictureAspect(const CMediaType& mt, const Truth& truth) {
  const Picture p = PictureOf(mt);
  // Guards the reads through info2 below. A failed ASSERT in a helper leaves only the helper, and
  // the calling test goes on.
  ASSERT_NE(p.info2, nullptr);
  const DMX::AspectRatio dar = Pair(truth.at("display_aspect_ratio"));
  EXPECT_EQ(p.info2->dwPictAspectRatioX, dar.x);
  EXPECT_EQ(p.info2->dwPictAspectRatioY, dar.y);
}

std::vector<uint8_t> Read(const std::string& medium) { return vqtest::ReadFile(vqtest::Media(medium)); }

// ---- MPEG-1/2 video ----

// ffprobe's MPEG-2 level numbers (13818-2, table 8-3) in the numbering of the format's dwLevel.
uint32_t Mpeg2Level(int level) {
  // The two scales run in opposite directions: ffprobe's number falls by two for each step up,
  // while dwLevel rises by one. Main level is 8 there and 2 here. Other numbers give 0, which none
  // of the four levels uses.
  switch (level) {
    case 10:
      return 1;
    case 8:
      return 2;
    case 6:
      return 3;
    case 4:
      return 4;
    default:
      return 0;
  }
}

class MpegVideoMedia : public ::testing::TestWithParam<const char*> {};

// Runs one elementary stream through detection and the common MPEG video builder, then follows the
// descriptor's IsMpeg2 into the checks for the format that belongs to it. Size and frame rate are
// checked for both kinds, before the branch.
TEST_P(MpegVideoMedia, TypeMatchesFfprobe) {
  const std::string medium = GetParam();
  const Truth truth = Probe(medium);
  const std::vector<uint8_t> file = Read(medium);
  SPL_VES::VESStreamDetector descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
  CMediaType mt;
  // Must stop the test on failure: everything below casts the format block, which is only known to
  // be filled after S_OK.
  ASSERT_EQ(DMX::CreateMediaTypeMPEGVideo(&mt, &descriptor), S_OK);
  ExpectSizeAndRate(mt, truth, true);
  const Picture p = PictureOf(mt);
  EXPECT_EQ(p.bmi->biWidth, std::stol(truth.at("width")));
  EXPECT_EQ(p.bmi->biHeight, std::stol(truth.at("height")));
  const uint32_t headerBytes = descriptor.GetHeaderByteCount();
  ASSERT_GT(headerBytes, 0u);
  if (descriptor.IsMpeg2()) {
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_MPEG2_VIDEO);
    // The stored sequence header is compared through memcmp further down, so the length has to be
    // right first. sizeof already includes the one-element dwSequenceHeader array, and the
    // header's full byte count comes on top of that.
    ASSERT_EQ(mt.FormatLength(), sizeof(MPEG2VIDEOINFO) + headerBytes);
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format());
    ExpectPictureAspect(mt, truth);
    // Only asks whether any interlace flag is set, in both directions: a progressive stream must
    // have none, any other field order at least one. Which flags are set is left open.
    EXPECT_EQ(info->hdr.dwInterlaceFlags != 0, truth.at("field_order") != "progressive");
    // A check on the medium itself: the constant 2 on the next line is the number of Main profile
    // and holds only while the stream has that profile.
    EXPECT_EQ(truth.at("profile"), "Main");
    EXPECT_EQ(info->dwProfile, 2u);
    EXPECT_EQ(info->dwLevel, Mpeg2Level(std::stoi(truth.at("level"))));
    EXPECT_EQ(info->cbSequenceHeader, headerBytes);
    EXPECT_EQ(std::memcmp(info->dwSequenceHeader, file.data(), headerBytes),
              0);  // from the sequence header on
  } else {
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_MPEG1Payload);
    EXPECT_EQ(*mt.FormatType(), FORMAT_MPEGVideo);
    ASSERT_EQ(mt.FormatLength(), sizeof(MPEG1VIDEOINFO) + headerBytes);
    const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(mt.Format());
    // Here the format holds bits per second, the unit of ffprobe's bit_rate, so no factor of 8 is
    // needed as it is for the audio formats.
    EXPECT_EQ(info->hdr.dwBitRate, std::stoul(truth.at("bit_rate")));
    // Square samples: one pel density both ways.
    EXPECT_EQ(truth.at("sample_aspect_ratio"), "1:1");
    EXPECT_EQ(info->hdr.bmiHeader.biXPelsPerMeter, 2000);
    EXPECT_EQ(info->hdr.bmiHeader.biYPelsPerMeter, 2000);
    EXPECT_EQ(std::memcmp(info->bSequenceHeader, file.data(), headerBytes), 0);
  }
}

// Every aspect code ffmpeg writes: 1 (square samples: a 720 × 576 picture is 5:4), 2, 3 and 4, progressive
// and interlaced, at 25 and 29.97 Hz.
INSTANTIATE_TEST_SUITE_P(Streams, MpegVideoMedia,
                         ::testing::Values("mt_mpeg1.m1v", "mt_mpeg2_square.m2v", "mt_mpeg2_4x3.m2v",
                                           "mt_mpeg2_16x9.m2v", "mt_mpeg2_221.m2v",
                                           "mt_mpeg2_interlaced.m2v"));

// Pins the result with literal numbers, independent of ffprobe: 720:576 divided by 144 is 5:4.
// Taking code 1 as the aspect of the picture would give 1:1.
TEST(MpegVideoMediaFaults, AspectCodeOneIsSquareSamplesNotASquarePicture) {
  const std::vector<uint8_t> file = Read("mt_mpeg2_square.m2v");
  SPL_VES::VESStreamDetector descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
  // Makes sure that the medium really carries code 1; otherwise the test could pass on another
  // code without touching the case it is for.
  ASSERT_EQ(descriptor.sequenceHeader.aspect_ratio_information, 1);
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeMPEG2Video(&mt, &descriptor), S_OK);
  const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format());
  EXPECT_EQ(info->hdr.dwPictAspectRatioX, 5u);
  EXPECT_EQ(info->hdr.dwPictAspectRatioY, 4u);
}

// ---- H.264 ----

struct H264Case {
  const char* medium;
  uint32_t aspectRatioIdc;  // what libx264 signals for the stream's sample aspect
  // The height in whole macroblocks of 16 lines, before cropping: 1088 for a 1080-line picture,
  // while 576, 480 and 288 are multiples of 16 already.
  LONG codedHeight;
};

class H264Media : public ::testing::TestWithParam<H264Case> {};

TEST_P(H264Media, TypeMatchesFfprobe) {
  const H264Case c = GetParam();
  const Truth truth = Probe(c.medium);
  const std::vector<uint8_t> file = Read(c.medium);
  SPL_H264::H264StreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
  // The aspect code is only sent when this flag is set, so without it the comparison on the next
  // line would say nothing about the stream.
  ASSERT_TRUE(descriptor.sps.aspect_ratio_info_present_flag);
  EXPECT_EQ(descriptor.sps.aspect_ratio_idc, c.aspectRatioIdc);
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeH264(&mt, &descriptor), S_OK);
  EXPECT_EQ(*mt.Type(), MEDIATYPE_Video);
  EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardH264);
  EXPECT_EQ(*mt.FormatType(), FORMAT_MPEG2Video);
  ExpectSizeAndRate(mt, truth, true);
  const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format());
  // The picture aspect from ffprobe's sample aspect and size: a table code widens the width, Extended_SAR
  // heightens the height, each by an integer division; the result is ffprobe's display aspect up to that
  // truncation.
  const DMX::AspectRatio sar = Pair(truth.at("sample_aspect_ratio"));
  // 64-bit values keep the products with the sample aspect below from overflowing 32 bits.
  const uint64_t width = std::stoul(truth.at("width")), height = std::stoul(truth.at("height"));
  // Code 255 is Extended_SAR. At 9:8 a height of 576 becomes 8 * 576 / 9 = 512 with nothing lost;
  // at 12:11 a width of 720 would become 785, cut from 785.45. The order of multiplying before
  // dividing matters, as 12 / 11 alone would be 1.
  const DMX::AspectRatio expected = c.aspectRatioIdc == 255
                                        ? Reduced({uint32_t(width), uint32_t(sar.y * height / sar.x)})
                                        : Reduced({uint32_t(sar.x * width / sar.y), uint32_t(height)});
  EXPECT_EQ(info->hdr.dwPictAspectRatioX, expected.x);
  EXPECT_EQ(info->hdr.dwPictAspectRatioY, expected.y);
  const DMX::AspectRatio dar = Pair(truth.at("display_aspect_ratio"));
  // Checks the expectation itself against ffprobe's display aspect. Cutting the widened width
  // loses less than one sample, so the relative error stays below 1 / width, which is the
  // tolerance given.
  EXPECT_NEAR(double(expected.x) / expected.y, double(dar.x) / dar.y, double(dar.x) / dar.y / width);
  EXPECT_EQ(info->hdr.rcTarget.bottom, std::stol(truth.at("height")));
  // Rounds up to whole macroblocks: 1920 stays 1920, while 724 would become 736. The bitmap header
  // thus holds the coded size, unlike the source and target rectangles.
  EXPECT_EQ(info->hdr.bmiHeader.biWidth, (std::stol(truth.at("width")) + 15) / 16 * 16);
  EXPECT_EQ(info->hdr.bmiHeader.biHeight, c.codedHeight);
  EXPECT_EQ(info->hdr.bmiHeader.biXPelsPerMeter, 2868);
  // The vertical density is the horizontal one scaled by the sample aspect in integers: 12:11
  // gives 2868 * 12 / 11 = 3128, cut from 3128.7, and 2:1 gives 5736.
  EXPECT_EQ(info->hdr.bmiHeader.biYPelsPerMeter, LONG(2868 * sar.x / sar.y));
  // Compared with the parsed parameter set, not with ffprobe, so this shows that the builder
  // passes the value through.
  EXPECT_EQ(info->dwProfile, descriptor.sps.profile_idc);
  EXPECT_EQ(info->dwLevel, uint32_t(std::stoi(truth.at("level"))));
  const uint32_t headerBytes = descriptor.GetHeaderByteCount();
  ASSERT_GT(headerBytes, 0u);
  ASSERT_EQ(mt.FormatLength(), sizeof(MPEG2VIDEOINFO) + headerBytes);
  EXPECT_EQ(info->cbSequenceHeader, headerBytes);
  // The reference is the descriptor's own header buffer, so the test doesn't depend on where in
  // the file the parameter sets lie.
  EXPECT_EQ(std::memcmp(info->dwSequenceHeader, descriptor.GetHeaderBytes(), headerBytes), 0);
}

// 1080-line pictures crop 8 of 1088 coded lines: 4 crop units in 4:2:0 frames, 8 in 4:2:2 and 4:4:4 frames
// (one line each), 2 in 4:2:0 field coding. Sample aspects from table E-1 (1, 2 and the codes 14 to 16)
// and one that needs Extended_SAR.
INSTANTIATE_TEST_SUITE_P(
    Streams, H264Media,
    ::testing::Values(H264Case{"mt_h264_1080.264", 1, 1088}, H264Case{"mt_h264_422_1080.264", 1, 1088},
                      H264Case{"mt_h264_444_1080.264", 1, 1088},
                      H264Case{"mt_h264_interlaced_1080.264", 1, 1088},
                      H264Case{"mt_h264_sar12x11.264", 2, 576}, H264Case{"mt_h264_sar4x3.264", 14, 576},
                      H264Case{"mt_h264_sar3x2.264", 15, 480}, H264Case{"mt_h264_sar2x1.264", 16, 288},
                      H264Case{"mt_h264_sar9x8.264", 255, 576}));

// The lines cropped are the offset times the chroma's vertical subsampling, doubled when
// frame_mbs_only_flag is 0. Each row comes to 8: 4 * 2, 8 * 1, 8 * 1 and 2 * 2 * 2. Using the
// 4:2:0 unit for the 4:2:2 stream would crop 16 lines and give 1072.
TEST(H264MediaFaults, CropUnitsFollowTheChromaFormat) {
  struct Row {
    const char* medium;
    // chroma_format_idc: 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4.
    uint32_t chromaFormat;
    uint8_t frameMbsOnly;
    uint32_t cropBottom;
  };
  for (const Row& row : {Row{"mt_h264_1080.264", 1, 1, 4}, Row{"mt_h264_422_1080.264", 2, 1, 8},
                         Row{"mt_h264_444_1080.264", 3, 1, 8}, Row{"mt_h264_interlaced_1080.264", 1, 0, 2}}) {
    // The rows share the same assertion lines, so the trace is what names the failing medium. A
    // failed ASSERT ends the whole test, and the rows after it don't run.
    SCOPED_TRACE(row.medium);
    const std::vector<uint8_t> file = Read(row.medium);
    SPL_H264::H264StreamDescriptor descriptor;
    ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
    EXPECT_EQ(descriptor.sps.chroma_format_idc, row.chromaFormat);
    EXPECT_EQ(descriptor.sps.frame_mbs_only_flag, row.frameMbsOnly);
    EXPECT_EQ(descriptor.sps.frame_crop_bottom_offset, row.cropBottom);
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeH264(&mt, &descriptor), S_OK);
    EXPECT_EQ(reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format())->hdr.rcSource.bottom, 1080);
  }
}

// ---- MPEG-4 Part 2 and H.263: the size from the stream, the frame duration a fixed 333,333 ----

TEST(VideoInfoMedia, Mpeg4SizeMatchesFfprobe) {
  const Truth truth = Probe("mt_mpeg4.m4v");
  const std::vector<uint8_t> file = Read("mt_mpeg4.m4v");
  SPL_MPEG4::MPEG4StreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeMPEG4Video(&mt, &descriptor), S_OK);
  EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardMPEG4Video);
  EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo);
  EXPECT_TRUE(mt.IsFixedSize());
  EXPECT_EQ(mt.GetSampleSize(), 65'535u);
  // The rate is left out because the duration is the fixed value checked below, whatever the
  // stream's own rate is.
  ExpectSizeAndRate(mt, truth, false);
  const Picture p = PictureOf(mt);
  EXPECT_EQ(p.frameDuration, 333'333);
  EXPECT_EQ(p.bmi->biWidth, 320);
  EXPECT_EQ(p.bmi->biHeight, 240);
  EXPECT_EQ(p.bmi->biPlanes, 1);
  const uint32_t headerBytes = descriptor.GetHeaderByteCount();
  ASSERT_GT(headerBytes, 0u);
  // The stream header follows the VIDEOINFOHEADER directly, with no count or padding in between;
  // the memcmp below relies on that offset.
  ASSERT_EQ(mt.FormatLength(), sizeof(VIDEOINFOHEADER) + headerBytes);
  EXPECT_EQ(std::memcmp(mt.Format() + sizeof(VIDEOINFOHEADER), descriptor.GetHeaderBytes(), headerBytes), 0);
}

TEST(VideoInfoMedia, H263SizeMatchesFfprobe) {
  const Truth truth = Probe("mt_h263.h263");
  const std::vector<uint8_t> file = Read("mt_h263.h263");
  SPL_H263::H263StreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size())));
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeH263(&mt, &descriptor), S_OK);
  EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardH263);
  EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo2);
  ExpectSizeAndRate(mt, truth, false);
  const Picture p = PictureOf(mt);
  EXPECT_EQ(p.frameDuration, 333'333);
  EXPECT_EQ(p.bmi->biCompression, velquard::FourCC('H', '2', '6', '3'));
  EXPECT_EQ(p.bmi->biBitCount, 24);
  // Three bytes a pixel, in line with the 24 bits above: 352 * 288 * 3 = 304,128.
  EXPECT_EQ(p.bmi->biSizeImage, 352u * 288 * 3);
  const uint32_t headerBytes = descriptor.GetHeaderByteCount();
  // One extra byte, checked to be 1, sits between the VIDEOINFOHEADER2 and the stream header, so
  // the header starts one byte later than in the MPEG-4 type.
  ASSERT_EQ(mt.FormatLength(), sizeof(VIDEOINFOHEADER2) + 1 + headerBytes);
  EXPECT_EQ(mt.Format()[sizeof(VIDEOINFOHEADER2)], 1);
  EXPECT_EQ(std::memcmp(mt.Format() + sizeof(VIDEOINFOHEADER2) + 1, descriptor.GetHeaderBytes(), headerBytes),
            0);
}

// ---- Audio ----

const WAVEFORMATEX& Wave(const CMediaType& mt) { return *reinterpret_cast<const WAVEFORMATEX*>(mt.Format()); }

// The checks go from the major type to the format type to the length, because Wave casts the block
// without looking at any of them. A failure returns to the caller, which carries on with its own
// checks.
void ExpectRateAndChannels(const CMediaType& mt, const Truth& truth) {
  ASSERT_EQ(*mt.Type(), MEDIATYPE_Audio);
  ASSERT_EQ(*mt.FormatType(), FORMAT_WaveFormatEx);
  ASSERT_GE(mt.FormatLength(), sizeof(WAVEFORMATEX));
  EXPECT_EQ(Wave(mt).nSamplesPerSec, std::stoul(truth.at("sample_rate")));
  EXPECT_EQ(Wave(mt).nChannels, std::stoul(truth.at("channels")));
}

struct MpegAudioCase {
  const char* medium;
  // The expected wFormatTag; it also selects which of the two extended formats the test reads.
  WORD tag;
};

class MpegAudioMedia : public ::testing::TestWithParam<MpegAudioCase> {};

TEST_P(MpegAudioMedia, TypeMatchesFfprobe) {
  const MpegAudioCase c = GetParam();
  const Truth truth = Probe(c.medium);
  const std::vector<uint8_t> file = Read(c.medium);
  SPL_AES::AESStreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size()), true));
  CMediaType mt;
  ASSERT_EQ(DMX::CreateMediaTypeMPEGAudio(&mt, &descriptor), S_OK);
  ExpectRateAndChannels(mt, truth);
  EXPECT_EQ(Wave(mt).wFormatTag, c.tag);
  // The wave format counts bytes per second, ffprobe bits: 24,000 bytes stand for 192,000 bits.
  // The product is exact only because the bit rate divides by 8.
  EXPECT_EQ(Wave(mt).nAvgBytesPerSec * 8, std::stoul(truth.at("bit_rate")));
  EXPECT_EQ(Wave(mt).nBlockAlign, descriptor.header.frameSize);
  if (c.tag == 0x0055) {
    EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardMP3);
    // 18 bytes of WAVEFORMATEX and the 12 that cbSize announces. The length is asserted before the
    // cast to the longer structure reads beyond the base.
    ASSERT_EQ(mt.FormatLength(), 30u);
    const auto* mp3 = reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(mt.Format());
    EXPECT_EQ(mp3->wfx.cbSize, 12);
    EXPECT_EQ(mp3->wID, 1);
  } else {
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_MPEG1AudioPayload);
    // 18 bytes of WAVEFORMATEX and 22 of MPEG-1 audio fields.
    ASSERT_EQ(mt.FormatLength(), 40u);
    const auto* mpeg = reinterpret_cast<const MPEG1WAVEFORMAT*>(mt.Format());
    EXPECT_EQ(mpeg->fwHeadLayer, ACM_MPEG_LAYER2);
    EXPECT_EQ(mpeg->dwHeadBitrate, std::stoul(truth.at("bit_rate")));
    // Compares two yes-or-no answers, so it also fails when a stereo stream is marked as single
    // channel. The kind of stereo mode is not checked.
    EXPECT_EQ(mpeg->fwHeadMode == ACM_MPEG_SINGLECHANNEL, truth.at("channels") == "1");
    EXPECT_TRUE(mpeg->fwHeadFlags & ACM_MPEG_ID_MPEG1);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegAudioMedia,
                         ::testing::Values(MpegAudioCase{"mt_mp2.mp2", 0x0050},
                                           MpegAudioCase{"mt_mp2_mono.mp2", 0x0050},
                                           MpegAudioCase{"mt_mp3.mp3", 0x0055},
                                           MpegAudioCase{"mt_mp3_lsf.mp3", 0x0055}));

TEST(AudioMedia, Ac3MatchesFfprobe) {
  for (const char* medium : {"mt_ac3_51.ac3", "mt_ac3_44k.ac3"}) {
    SCOPED_TRACE(medium);
    const Truth truth = Probe(medium);
    const std::vector<uint8_t> file = Read(medium);
    SPL_AC3::AC3StreamDescriptor descriptor;
    ASSERT_TRUE(descriptor.Detect(file.data(), uint32_t(file.size()), true));
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeAC3(&mt, &descriptor), S_OK);
    ExpectRateAndChannels(mt, truth);
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_DOLBY_AC3);
    // 18 bytes of WAVEFORMATEX and 5 extra bytes, the count that cbSize must give.
    ASSERT_EQ(mt.FormatLength(), 23u);
    EXPECT_EQ(Wave(mt).wFormatTag, 0x2000);
    EXPECT_EQ(Wave(mt).cbSize, 5);
    EXPECT_EQ(Wave(mt).nAvgBytesPerSec * 8, std::stoul(truth.at("bit_rate")));
  }
}

TEST(AudioMedia, AacAdtsAndLatmMatchFfprobe) {
  struct Row {
    const char* medium;
    // Selects the detection call, the expected subtype and the expected format tag together.
    bool latm;
  };
  for (const Row& row : {Row{"mt_aac_adts.aac", false}, Row{"mt_aac_latm.latm", true}}) {
    SCOPED_TRACE(row.medium);
    const Truth truth = Probe(row.medium);
    const std::vector<uint8_t> file = Read(row.medium);
    SPL_AAC::AACStreamDescriptor descriptor;
    // Both detection calls fill the same descriptor type, so a single builder serves both framings
    // and has to tell them apart from the descriptor alone.
    ASSERT_TRUE(row.latm ? descriptor.DetectLATM(file.data(), uint32_t(file.size()))
                         : descriptor.Detect(file.data(), uint32_t(file.size()), true));
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeAACFromDescriptor(&mt, &descriptor), S_OK);
    ExpectRateAndChannels(mt, truth);
    EXPECT_EQ(*mt.Subtype(),
              row.latm ? velquard::MEDIASUBTYPE_VelquardAACLatm : velquard::MEDIASUBTYPE_VelquardAAC);
    EXPECT_EQ(Wave(mt).wFormatTag, row.latm ? 0x01FF : 0x00FF);
    const uint32_t extra = descriptor.GetHeaderByteCount();
    ASSERT_GT(extra, 0u);
    ASSERT_EQ(mt.FormatLength(), sizeof(WAVEFORMATEX) + extra);
    // cbSize must agree with the bytes really appended, since a reader of the format finds the end
    // of the decoder's header by it.
    EXPECT_EQ(Wave(mt).cbSize, extra);
    EXPECT_EQ(std::memcmp(mt.Format() + sizeof(WAVEFORMATEX), descriptor.GetHeaderBytes(), extra), 0);
  }
}

TEST(AudioMedia, LpcmMatchesFfprobe) {
  for (const char* medium : {"mt_lpcm_48k_2ch.vob", "mt_lpcm_96k_1ch_24.vob"}) {
    SCOPED_TRACE(medium);
    const Truth truth = Probe(medium);
    // 0xBD is the stream id of private stream 1, where a program stream carries LPCM.
    const auto payloads = vqtest::ProgramStreamPayloads(Read(medium), 0xBD);
    ASSERT_FALSE(payloads.empty());
    const std::vector<uint8_t>& first = payloads.front().data;
    // At least one byte has to remain after the substream id, or the length handed to ParseHeader
    // would be zero, or wrap around for an empty payload.
    ASSERT_GT(first.size(), 1u);
    SPL_LPCM::LPCMStreamDescriptor descriptor;
    ASSERT_TRUE(
        descriptor.ParseHeader(first.data() + 1, uint32_t(first.size() - 1)));  // past the substream id
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeLPCM(&mt, &descriptor), S_OK);
    ExpectRateAndChannels(mt, truth);
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_DVD_LPCM_AUDIO);
    // A bare WAVEFORMATEX with nothing appended.
    ASSERT_EQ(mt.FormatLength(), 18u);
    EXPECT_EQ(Wave(mt).wBitsPerSample, std::stoul(truth.at("bits_per_raw_sample")));
    EXPECT_EQ(Wave(mt).nAvgBytesPerSec * 8, std::stoul(truth.at("bit_rate")));
    // One sample for every channel, in bytes: 16 bits and 2 channels give 4, 24 bits and 1 channel
    // give 3.
    EXPECT_EQ(Wave(mt).nBlockAlign, Wave(mt).wBitsPerSample * Wave(mt).nChannels / 8);
  }
}

TEST(AudioMedia, Smpte302mMatchesFfprobe) {
  constexpr uint32_t kFirstPid = 0x100;  // FFmpeg's first elementary-stream PID
  for (const char* medium : {"mt_s302m_2ch_16.ts", "mt_s302m_6ch_24.ts"}) {
    SCOPED_TRACE(medium);
    const Truth truth = Probe(medium);
    const auto payloads = vqtest::TransportStreamPayloads(Read(medium), kFirstPid);
    // Confirmation takes several matching packets, so the stream must hold more payloads than
    // that. This separates a medium that is too short from a detector that fails.
    ASSERT_GT(payloads.size(), SPL_AES3::AES3StreamDescriptor::kMatchesToConfirm + 1);
    SPL_AES3::AES3StreamDescriptor descriptor;
    // One descriptor sees all payloads in stream order, as it gathers its matches from call to
    // call; a new one for each payload could not build on earlier packets.
    for (const auto& payload : payloads)
      descriptor.CheckPacket(payload.data.data(), uint32_t(payload.data.size()), false);
    ASSERT_TRUE(descriptor.IsConfirmed());
    CMediaType mt;
    ASSERT_EQ(DMX::CreateMediaTypeAES3(&mt, &descriptor), S_OK);
    ExpectRateAndChannels(mt, truth);
    EXPECT_EQ(*mt.Subtype(), velquard::MEDIASUBTYPE_VelquardSMPTE302M);
    EXPECT_EQ(Wave(mt).wBitsPerSample, std::stoul(truth.at("bits_per_raw_sample")));
    EXPECT_EQ(Wave(mt).nBlockAlign, Wave(mt).wBitsPerSample * Wave(mt).nChannels / 8);
    // Computed from the fixed rate of 48,000 and the block size rather than from ffprobe's
    // bit_rate: 16 bits and 2 channels give 4 * 48,000 = 192,000 bytes a second, 24 bits and 6
    // channels 18 * 48,000 = 864,000.
    EXPECT_EQ(Wave(mt).nAvgBytesPerSec, 48'000u * Wave(mt).nBlockAlign);
  }
}

}  // namespace
