// The media pipeline itself: FFmpeg's packet table must point at PES packets of the file it describes, or
// every comparison built on it would compare against nothing.
#include <gtest/gtest.h>

#include "support/media.h"

TEST(MediaPipeline, ProbePositionsPointAtPesStartCodes) {
  const auto file = vqtest::ReadFile(vqtest::Media("smoke.mpg"));
  const auto packets = vqtest::ReadProbePackets(vqtest::Media("smoke.packets.csv"));
  ASSERT_GT(packets.size(), 40u);
  for (const auto& p : packets) {
    ASSERT_TRUE(p.pos.has_value());
    ASSERT_LT(*p.pos + 4, static_cast<int64_t>(file.size()));
    const uint8_t* at = file.data() + *p.pos;
    EXPECT_EQ(at[0] | at[1] | (at[2] ^ 1), 0) << "at " << *p.pos;
    EXPECT_EQ(at[3], p.codecType == "video" ? 0xE0 : 0xC0) << "at " << *p.pos;
  }
}
