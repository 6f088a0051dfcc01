// The H.264 probe: it recognises libx264's streams from the first parameter sets on, keeps their bytes,
// and refuses other video streams and streams broken between the parameter sets and the first slice.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "support/h264_bits.h"
#include "support/media.h"

namespace SPL_H264 {
namespace {

using vqtest::Bytes;
using vqtest::h264::Nal;

bool Detect(H264StreamDescriptor& d, const Bytes& data) {
  return d.Detect(data.data(), uint32_t(data.size()));
}

// Start codes back in front of units split from a stream.
Bytes Join(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

class H264ProbeOfLibx264 : public testing::TestWithParam<const char*> {};

TEST_P(H264ProbeOfLibx264, RecognisesTheStreamAndKeepsItsParameterSets) {
  const Bytes stream = vqtest::ReadFile(vqtest::Media(std::string(GetParam()) + ".264"));
  H264StreamDescriptor d;
  ASSERT_TRUE(Detect(d, stream));
  EXPECT_TRUE(d.IsDetected());
  EXPECT_TRUE(d.sps.IsValid());
  EXPECT_TRUE(d.pps.IsValid());
  EXPECT_TRUE(d.slice.IsValid());
  EXPECT_TRUE(H264HdrSlice::IsIDR(d.slice));
  // The header bytes run from the SPS's start code to the unit after the PPS.
  const auto units = vqtest::h264::SplitAnnexB(stream);
  ASSERT_GE(d.GetHeaderByteCount(), 8u);
  const uint8_t* bytes = d.GetHeaderBytes();
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(bytes[4] & 31, 7);
  size_t spsAndPps = 0;
  for (const Bytes& u : units) {
    if ((u[0] & 31) == 7 || (u[0] & 31) == 8) spsAndPps += u.size() + 4;
    if ((u[0] & 31) == 8) break;
  }
  EXPECT_EQ(d.GetHeaderByteCount(), spsAndPps);
  // A copy carries the records and the bytes.
  const H264StreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.sps.profile_idc, d.sps.profile_idc);
  EXPECT_EQ(copy.GetHeaderByteCount(), d.GetHeaderByteCount());
  EXPECT_EQ(d.GetResumePosition(), stream.data() + (bytes - d.GetHeaderBytes()));
}

INSTANTIATE_TEST_SUITE_P(H264, H264ProbeOfLibx264,
                         testing::Values("h264_baseline", "h264_high", "h264_high422", "h264_high10",
                                         "h264_high444", "h264_rgb", "h264_ildct", "h264_slices",
                                         "h264_pyramid", "h264_opengop", "h264_nob_g17"));

TEST(H264Probe, RefusesOtherVideoStreamsAndNoise) {
  H264StreamDescriptor d;
  for (const char* name : {"h264_refuse_mpeg2.m2v", "h264_refuse_mpeg4.m4v", "smoke.mpg"}) {
    EXPECT_FALSE(Detect(d, vqtest::ReadFile(vqtest::Media(name)))) << name;
    EXPECT_FALSE(d.IsDetected()) << name;
  }
  std::mt19937 random(5);
  Bytes noise(200'000);
  for (uint8_t& b : noise) b = uint8_t(random() % 4 == 0 ? 0 : random());
  EXPECT_FALSE(Detect(d, noise));
  EXPECT_FALSE(Detect(d, {}));
}

TEST(H264Probe, BetweenTheParameterSetsAndTheFirstSliceOnlyNalUnits) {
  const auto units = vqtest::h264::SplitAnnexB(vqtest::ReadFile(vqtest::Media("h264_high.264")));
  std::vector<Bytes> sps, pps, sei, idr, slices;
  for (const Bytes& u : units) {
    const int type = u[0] & 31;
    (type == 7 ? sps : type == 8 ? pps : type == 6 ? sei : type == 5 ? idr : slices).push_back(u);
  }
  ASSERT_FALSE(slices.empty());
  H264StreamDescriptor d;
  // Slices before the parameter sets are passed over; an SEI and a delimiter may come between.
  EXPECT_TRUE(
      Detect(d, Join({slices[0], slices[1], sps[0], pps[0], sei[0], {0x09, 0x10}, idr[0], slices[0]})));
  // A NAL header of type 0 between them is not H.264.
  EXPECT_FALSE(Detect(d, Join({sps[0], pps[0], sei[0], {0x00, 0x42, 0x42}, idr[0], slices[0]})));
  // Nor is a set forbidden bit.
  EXPECT_FALSE(Detect(d, Join({sps[0], pps[0], {0x89, 0x10}, idr[0], slices[0]})));
  // The data ends before a slice.
  EXPECT_FALSE(Detect(d, Join({sps[0], pps[0], sei[0]})));
  // Without a picture parameter set nothing is detected.
  EXPECT_FALSE(Detect(d, Join({sps[0], sei[0], idr[0], slices[0]})));
  // A stream cut in the first slice: the slice header is still whole.
  Bytes cut = Join({sps[0], pps[0], idr[0]});
  cut.resize(cut.size() - idr[0].size() / 2);
  EXPECT_TRUE(Detect(d, cut));
}

}  // namespace
}  // namespace SPL_H264
