// The PVA packet header.
#include <gtest/gtest.h>

#include "stream_parsing/pva/pva_header.h"

using SPL_PVA::PVAHdr;

TEST(PVAHdr, VideoWithAndWithoutPts) {
  // Bytes 6 and 7 give the length, 0x0064 = 100, which includes the 4 PTS bytes: 100 - 4 = 96
  // bytes of payload behind a header of 8 + 4 = 12.
  const uint8_t withPts[] = {0x41, 0x56, 0x01, 0x05, 0x55, 0x10, 0x00, 0x64, 0x12, 0x34, 0x56, 0x78};
  PVAHdr h;
  ASSERT_TRUE(h.Parse(withPts, sizeof withPts));
  EXPECT_EQ(h.streamId, 1u);
  EXPECT_EQ(h.counter, 5);
  EXPECT_EQ(h.ptsFlag, 1);
  EXPECT_EQ(h.length, 100);
  EXPECT_EQ(h.pts, 0x12345678u);
  EXPECT_EQ(h.payloadLength, 96u);
  EXPECT_EQ(h.headerLength, 12u);
  EXPECT_EQ(h.packetLength, 108u);

  uint8_t plain[sizeof withPts];
  std::copy(std::begin(withPts), std::end(withPts), plain);
  // Without the flag the same 4 bytes count as payload, so the total stays 8 + 100 = 108.
  plain[5] = 0;
  ASSERT_TRUE(h.Parse(plain, sizeof plain));
  EXPECT_EQ(h.headerLength, 8u);
  EXPECT_EQ(h.payloadLength, 100u);
  EXPECT_EQ(h.packetLength, 108u);

  plain[2] = 2;
  plain[5] = 0x10;  // audio: the PTS flag adds no PTS field
  ASSERT_TRUE(h.Parse(plain, sizeof plain));
  EXPECT_EQ(h.headerLength, 8u);
}

TEST(PVAHdr, RefusesWhatItCannotRead) {
  const uint8_t shortPts[] = {0x41, 0x56, 0x01, 0x00, 0x55, 0x10, 0x00, 0x02, 0, 0, 0, 0};
  PVAHdr h;
  EXPECT_FALSE(h.Parse(shortPts, sizeof shortPts));  // a length that cannot hold its PTS
  // One byte less than the 8 fixed header bytes.
  EXPECT_FALSE(h.Parse(shortPts, 7));
  // Only the second byte differs from the expected 0x56.
  const uint8_t notPva[] = {0x41, 0x57, 0x01, 0x00, 0x55, 0x00, 0x00, 0x02};
  EXPECT_FALSE(h.Parse(notPva, sizeof notPva));
}
