// The MPEG audio frame header: tables, frame sizes and durations, refusals and the stream-identity test.
#include <gtest/gtest.h>

#include "stream_parsing/mpeg_audio/frame_header.h"
#include "support/mpeg_es_builders.h"

namespace {

using SPL_AES::AESHdr;

bool Parse(AESHdr& h, uint32_t header) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(header >> 24), static_cast<uint8_t>(header >> 16),
                            static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
  return h.Parse(bytes, 4);
}

TEST(MpegAudioHeader, SizesAndDurations) {
  struct Case {
    uint32_t header, bitRate, samplingRate, frameSize;
    int64_t duration;
  };
  for (const Case& c : {
           Case{0xFFFB9064, 128000, 44100, 417, 261224},  // MPEG-1 layer III
           Case{0xFFFB9264, 128000, 44100, 418, 261224},  // the same, padded
           Case{0xFFF38064, 64000, 22050, 208, 261224},   // MPEG-2 layer III, 576 samples
           Case{0xFFF58464, 64000, 24000, 384, 480000},   // MPEG-2 layer II, 1152 samples
           Case{0xFFFFC464, 384000, 48000, 384, 80000},   // MPEG-1 layer I
           Case{0xFFE38464, 64000, 12000, 384, 480000},   // MPEG-2.5 layer III
           Case{0xFFFDA404, 192000, 48000, 576, 240000},  // MPEG-1 layer II
       }) {
    AESHdr h;
    ASSERT_TRUE(Parse(h, c.header)) << std::hex << c.header;
    EXPECT_EQ(h.bitRate, c.bitRate) << std::hex << c.header;
    EXPECT_EQ(h.samplingRate, c.samplingRate) << std::hex << c.header;
    EXPECT_EQ(h.frameSize, c.frameSize) << std::hex << c.header;
    EXPECT_EQ(h.frameSize, vqtest::MpegAudioFrameSize(c.header)) << std::hex << c.header;
    EXPECT_EQ(h.duration, c.duration) << std::hex << c.header;
  }
}

TEST(MpegAudioHeader, FieldsAndRefusals) {
  AESHdr h;
  ASSERT_TRUE(Parse(h, 0xFFFD9A6D));  // layer II, padded, joint stereo, mode ext 2, copyright, original
  EXPECT_EQ(h.version, 3u);
  EXPECT_EQ(h.layer, 2u);
  EXPECT_EQ(h.protectionBit, 1);
  EXPECT_EQ(h.paddingBit, 1);
  EXPECT_EQ(h.mode, 1u);
  EXPECT_EQ(h.modeExtension, 2);
  EXPECT_EQ(h.copyright, 1);
  EXPECT_EQ(h.original, 1);
  for (uint32_t bad : {0xFFFB0064u,   // free format
                       0xFFFBF064u,   // bit rate index 15
                       0xFFFB9C64u,   // sampling frequency index 3
                       0xFFEB9064u,   // version 1
                       0xFFF99064u,   // layer 0
                       0xFF7B9064u})  // no sync
  {
    EXPECT_FALSE(Parse(h, bad)) << std::hex << bad;
    EXPECT_FALSE(h.IsValid());
  }
  const uint8_t cut[] = {0xFF, 0xFB, 0x90};
  EXPECT_FALSE(h.Parse(cut, sizeof cut));
}

TEST(MpegAudioHeader, DiffersOnStreamIdentityOnly) {
  AESHdr a, b;
  ASSERT_TRUE(Parse(a, 0xFFFB9064));
  ASSERT_TRUE(Parse(b, 0xFFFBA2C4));  // other bit rate, padding and mode: the same stream
  EXPECT_FALSE(a.Differs(b));
  for (uint32_t other : {0xFFFB9068u, 0xFFFB9060u, 0xFFFA9064u, 0xFFFB9464u, 0xFFFD9064u}) {
    ASSERT_TRUE(Parse(b, other)) << std::hex << other;
    EXPECT_TRUE(a.Differs(b)) << std::hex << other;
  }
  b.Reset();
  EXPECT_TRUE(a.Differs(b));
}

}  // namespace
