// The AC-3 sync frame header: the frame size code table, channel layouts and the stream-identity test.
#include <gtest/gtest.h>

#include "stream_parsing/ac3/sync_frame_header.h"
#include "support/mpeg_es_builders.h"

namespace {

using SPL_AC3::AC3Hdr;

bool Parse(AC3Hdr& h, const std::vector<uint8_t>& frame) {
  return h.Parse(frame.data(), static_cast<uint32_t>(frame.size()));
}

TEST(Ac3Header, FrameSizeBitRateAndDuration) {
  struct Case {
    uint32_t fscod, frmsizecod, frameSize, bitRate, samplingRate;
    int64_t duration;
  };
  // Durations are 1536 samples in 100 ns units, rounded down: 1536 * 10,000,000 / 44100 gives
  // 348299. At 44.1 kHz, 192000 bit/s needs about 835.9 bytes a frame, hence the pair 834 and 836
  // for codes 20 and 21.
  for (const Case& c : {Case{0, 28, 1536, 384000, 48000, 320000}, Case{1, 0, 138, 32000, 44100, 348299},
                        Case{1, 1, 140, 32000, 44100, 348299}, Case{2, 37, 3840, 640000, 32000, 480000},
                        Case{1, 20, 834, 192000, 44100, 348299}, Case{1, 21, 836, 192000, 44100, 348299}}) {
    AC3Hdr h;
    ASSERT_TRUE(Parse(h, vqtest::Ac3Frame(c.fscod, c.frmsizecod))) << c.fscod << "/" << c.frmsizecod;
    EXPECT_EQ(h.frameSize, c.frameSize) << c.fscod << "/" << c.frmsizecod;
    EXPECT_EQ(h.bitRate, c.bitRate);
    EXPECT_EQ(h.samplingRate, c.samplingRate);
    EXPECT_EQ(h.duration, c.duration);
    EXPECT_EQ(h.crc1, 0x1234);
  }
}

TEST(Ac3Header, ChannelLayouts) {
  AC3Hdr h;
  // Mode 2 is plain stereo, and the low-frequency channel makes it 3. It carries dsurmod but
  // neither mix level, so those read 0.
  ASSERT_TRUE(Parse(h, vqtest::Ac3Frame(0, 10, 2, 1)));
  EXPECT_EQ(h.dsurmod, 2);
  EXPECT_EQ(h.cmixlev, 0);
  EXPECT_EQ(h.surmixlev, 0);
  EXPECT_EQ(h.channels, 3);
  EXPECT_EQ(h.dialnorm, 27);
  // The same object is parsed again, so the earlier dsurmod of 2 must be cleared. Mode 7 carries
  // both mix levels instead, and dialnorm still reads 27 after a different set of optional fields.
  ASSERT_TRUE(Parse(h, vqtest::Ac3Frame(0, 10, 7, 1)));
  EXPECT_EQ(h.cmixlev, 1);
  EXPECT_EQ(h.surmixlev, 2);
  EXPECT_EQ(h.dsurmod, 0);
  EXPECT_EQ(h.channels, 6);
  EXPECT_EQ(h.dialnorm, 27);
  ASSERT_TRUE(Parse(h, vqtest::Ac3Frame(0, 10, 1, 0)));
  EXPECT_EQ(h.channels, 1);
}

TEST(Ac3Header, Refusals) {
  AC3Hdr h;
  EXPECT_FALSE(Parse(h, vqtest::Ac3Frame(3, 10)));
  // Code 37 is the last one accepted in the size cases above; 38 is the first past the table.
  EXPECT_FALSE(Parse(h, vqtest::Ac3Frame(0, 38)));
  auto swapped = vqtest::Ac3Frame(0, 10);
  std::swap(swapped[0], swapped[1]);
  EXPECT_FALSE(Parse(h, swapped));
  const auto frame = vqtest::Ac3Frame(0, 10);
  // The frame is intact, but the stated length of 6 bytes ends before the header does.
  EXPECT_FALSE(h.Parse(frame.data(), 6));
}

TEST(Ac3Header, AlternatingSizesOfOneBitRateAgree) {
  AC3Hdr a, b;
  ASSERT_TRUE(Parse(a, vqtest::Ac3Frame(1, 20)));
  ASSERT_TRUE(Parse(b, vqtest::Ac3Frame(1, 21)));
  EXPECT_NE(a.frameSize, b.frameSize);
  // Differs has to ignore frameSize, or a 44.1 kHz stream would seem to change at each switch
  // between 834 and 836 bytes.
  EXPECT_FALSE(a.Differs(b));
  ASSERT_TRUE(Parse(b, vqtest::Ac3Frame(1, 22)));
  EXPECT_TRUE(a.Differs(b));
  // Code 20 means 192000 bit/s here too, so the sampling rate alone sets the two headers apart.
  ASSERT_TRUE(Parse(b, vqtest::Ac3Frame(0, 20)));
  EXPECT_TRUE(a.Differs(b));
}

}  // namespace
