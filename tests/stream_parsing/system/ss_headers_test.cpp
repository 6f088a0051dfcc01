// The MPEG-1 system-stream header records against units built to ISO/IEC 11172-1.
#include <gtest/gtest.h>

#include "stream_parsing/system/ss_pack_header.h"
#include "stream_parsing/system/ss_packet_header.h"
#include "support/ps_builders.h"

using namespace vqtest;
using SPL_SS::SSHdrPack;
using SPL_SS::SSHdrPacket;

TEST(SSHdrPack, ReadsClockAndIgnoresMuxRateMarkers) {
  Bytes unit;
  AppendMpeg1Pack(unit, 0x1'0000'0001ull, 0x12345);
  SSHdrPack pack;
  ASSERT_TRUE(pack.Parse(unit.data(), uint32_t(unit.size())));
  EXPECT_EQ(pack.scr, 0x1'0000'0001ull);
  EXPECT_EQ(pack.muxRate, 0x12345u);
  unit[9] &= 0x7F;
  unit[11] &= 0xFE;
  EXPECT_TRUE(pack.Parse(unit.data(), uint32_t(unit.size())));
  unit[6] &= 0xFE;  // an SCR marker
  EXPECT_FALSE(pack.Parse(unit.data(), uint32_t(unit.size())));
  Bytes mpeg2;
  AppendPack(mpeg2, 1);
  EXPECT_FALSE(pack.Parse(mpeg2.data(), uint32_t(mpeg2.size())));
}

TEST(SSHdrPacket, HeaderLayouts) {
  struct Case {
    Mpeg1PacketSpec spec;
    uint32_t headerLength = 0;
  };
  const Case cases[] = {
      {{.pts = 0x1'2345'6789ull, .dts = 3, .stuffing = 2, .std = true}, 20},
      {{}, 7},
      {{.pts = 90000, .std = true}, 13},
  };
  for (const auto& c : cases) {
    Bytes unit;
    AppendMpeg1Packet(unit, c.spec, Filler(50, 5));
    SSHdrPacket packet;
    ASSERT_TRUE(packet.Parse(unit.data(), uint32_t(unit.size())));
    EXPECT_EQ(packet.headerLength, c.headerLength);
    EXPECT_EQ(packet.GetPacketLength(), unit.size());
    EXPECT_EQ(packet.ptsPresent, c.spec.pts.has_value());
    if (c.spec.pts) {
      EXPECT_EQ(packet.pts, *c.spec.pts);  // bit 32 kept
    }
    if (c.spec.dts) {
      EXPECT_EQ(packet.dts, *c.spec.dts);
    }
  }
}

TEST(SSHdrPacket, StuffingAndTimeStampsStayInsideTheData) {
  SSHdrPacket packet;
  // A padding packet of 0xFF bytes: the stuffing loop ends at the packet's end, and the packet is refused.
  Bytes padding = {0, 0, 1, 0xBE, 0, 40};
  padding.insert(padding.end(), 40, 0xFF);
  padding.insert(padding.end(), {0, 0, 1, 0xE0});
  EXPECT_FALSE(packet.Parse(padding.data(), uint32_t(padding.size())));
  // Stuffing that runs to the end of the bytes given.
  Bytes open = {0, 0, 1, 0xC0, 0, 0};
  open.insert(open.end(), 30, 0xFF);
  EXPECT_FALSE(packet.Parse(open.data(), uint32_t(open.size())));

  Bytes unit;
  AppendMpeg1Packet(unit, {.pts = 1, .dts = 1}, Filler(10, 1));
  EXPECT_FALSE(packet.Parse(unit.data(), 15));  // the DTS is cut
  EXPECT_TRUE(packet.Parse(unit.data(), 16));

  Bytes marker = unit;
  marker[8] &= 0xFE;
  EXPECT_FALSE(packet.Parse(marker.data(), uint32_t(marker.size())));
  Bytes other = unit;
  other[6] = 0x80;  // neither time stamps nor '00001111': refused unless the length is 0
  EXPECT_FALSE(packet.Parse(other.data(), uint32_t(other.size())));
  other[4] = other[5] = 0;
  ASSERT_TRUE(packet.Parse(other.data(), uint32_t(other.size())));
  EXPECT_EQ(packet.headerLength, 6u);
}
