// The program-stream header records against units built to ISO/IEC 13818-1, including the units that a
// hostile or truncated input yields.
#include <gtest/gtest.h>

#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_system_header.h"
#include "support/ps_builders.h"

using namespace vqtest;
using SPL_PS::PSHdrSysPack;
using SPL_PS::PSPackHeader;
using SPL_PS::PSPesPacket;

// Builds valid units, patches single bytes or shortens the length argument, and parses the result.
// The length is the window the parser may read, so a smaller one stands for truncated data.
// Records are reused between calls, so a refused parse must also clear what an earlier success
// left. The PES tests keep two outcomes apart: a refused header, and an accepted one whose time
// stamp is marked invalid.
TEST(PSPackHeader, ReadsClockReferenceAndMuxRate) {
  Bytes unit;
  AppendPack(unit, 0x1'2345'6789ull, 0x2ABCD, 3);
  PSPackHeader pack;
  ASSERT_TRUE(pack.Parse(unit.data(), uint32_t(unit.size())));
  // This value has bit 32 set, so it is lost if the 33-bit clock base passes through 32 bits.
  EXPECT_EQ(pack.scrBase, 0x1'2345'6789ull);
  EXPECT_EQ(pack.programMuxRate, 0x2ABCDu);
  EXPECT_TRUE(pack.IsValid());
  EXPECT_FALSE(pack.Parse(unit.data(), 13));  // cut before the mux rate's markers

  Bytes mpeg1;
  AppendMpeg1Pack(mpeg1, 1000);
  // Padding to 14 bytes rules out a refusal for shortness; what remains to refuse is the MPEG-1
  // layout.
  mpeg1.resize(14, 0xFF);
  EXPECT_FALSE(pack.Parse(mpeg1.data(), uint32_t(mpeg1.size())));
  EXPECT_FALSE(pack.IsValid());
}

TEST(PSPackHeader, RefusesClearedMarkers) {
  for (size_t at : {4u, 6u, 9u, 12u}) {
    Bytes unit;
    AppendPack(unit, 12345);
    // Bytes 4 and 6 hold their marker in bit 2, between parts of the clock base; bytes 9 and 12
    // end in one at bit 0. One bit is cleared per unit, so the refusal rests on that bit alone.
    const uint8_t marker = at == 4 || at == 6 ? 0x04 : 0x01;
    unit[at] &= uint8_t(~marker);
    PSPackHeader pack;
    EXPECT_FALSE(pack.Parse(unit.data(), uint32_t(unit.size()))) << "marker in byte " << at;
  }
}

TEST(PSHdrSysPack, KeepsThirtyTwoStreamsAndStaysInsideItsLength) {
  std::vector<uint8_t> ids;
  ids.reserve(40);
  for (int i = 0; i < 40; ++i) ids.push_back(uint8_t(0xC0 + i));
  Bytes unit;
  AppendSystemHeader(unit, ids);
  PSHdrSysPack sys;
  ASSERT_TRUE(sys.Parse(unit.data(), uint32_t(unit.size())));
  // Forty ids, 0xC0 to 0xE7, are written. The surplus is dropped without refusing the header, and
  // the last one kept is 0xC0 + 31 = 0xDF.
  EXPECT_EQ(sys.streamCount, 32);
  EXPECT_EQ(sys.streamIds[0], 0xC0);
  EXPECT_EQ(sys.streamIds[31], 0xDF);
  EXPECT_EQ(sys.audioBound, 1);
  EXPECT_EQ(sys.videoBound, 1);
  // The field counts units of 50 bytes per second, which is 400 bits per second.
  EXPECT_EQ(sys.rate, sys.rateBound * 400);

  // A loop whose '1' bits run on past header_length stops at its end: the bytes behind are not read.
  Bytes shortHeader;
  AppendSystemHeader(shortHeader, {0xE0, 0xC0});
  // Byte 5 is the low byte of header_length: 6 fixed bytes and two 3-byte entries make 12, now 9.
  shortHeader[5] -= 3;  // one entry less than written
  PSHdrSysPack two;
  ASSERT_TRUE(two.Parse(shortHeader.data(), uint32_t(shortHeader.size() - 3)));
  EXPECT_EQ(two.streamCount, 1);

  EXPECT_FALSE(sys.Parse(unit.data(), uint32_t(unit.size() - 1)));  // header_length beyond the data
  Bytes broken;
  AppendSystemHeader(broken, {0xE0});
  // The first entry starts at byte 12 with its stream_id, so the two marker bits top byte 13.
  broken[13] &= 0x3F;  // the '11' after the stream_id
  EXPECT_FALSE(sys.Parse(broken.data(), uint32_t(broken.size())));
}

TEST(PSPesPacket, ReadsTimeStampsAndLengths) {
  Bytes unit;
  AppendPes(unit, {.streamId = 0xE0, .pts = 0x1'FFFF'FFFFull, .dts = 7}, Filler(40, 1));
  PSPesPacket pes;
  ASSERT_TRUE(pes.Parse(unit.data(), uint32_t(unit.size()), true));
  EXPECT_EQ(pes.streamId, 0xE0);
  // Nine fixed bytes, then five each for PTS and DTS.
  EXPECT_EQ(pes.GetHeaderLength(), 19u);
  // The length field counts from byte 6 on, so the packet length is the field plus 6: 53 + 6 = 59.
  EXPECT_EQ(pes.GetPacketLength(), unit.size());
  EXPECT_TRUE(pes.IsPTSValid());
  EXPECT_EQ(pes.GetPTS(), 0x1'FFFF'FFFFll);

  Bytes open;
  AppendPes(open, {.streamId = 0xC0, .pts = 90000, .lengthGiven = false}, Filler(30, 2));
  ASSERT_TRUE(pes.Parse(open.data(), uint32_t(open.size()), true));
  // An open length stays 0; adding the 6 leading bytes here would make it look like a real, tiny
  // packet.
  EXPECT_EQ(pes.GetPacketLength(), 0u);
  EXPECT_EQ(pes.GetPTS(), 90000);
}

TEST(PSPesPacket, TimeStampValidity) {
  Bytes unit;
  AppendPes(unit, {.pts = 1234}, Filler(20, 3));
  PSPesPacket pes;
  ASSERT_TRUE(pes.Parse(unit.data(), uint32_t(unit.size()), true));
  EXPECT_TRUE(pes.IsPTSValid());

  Bytes prefix = unit;
  // A bad stamp costs only the stamp: Parse still succeeds, so callers must ask IsPTSValid before
  // using the PTS.
  prefix[9] = (prefix[9] & 0x0F) | 0x30;  // '0011' prefix with PTS_DTS_flags '10'
  ASSERT_TRUE(pes.Parse(prefix.data(), uint32_t(prefix.size()), true));
  EXPECT_FALSE(pes.IsPTSValid());

  Bytes forbidden = unit;
  forbidden[7] = 0x40;  // PTS_DTS_flags '01'
  ASSERT_TRUE(pes.Parse(forbidden.data(), uint32_t(forbidden.size()), true));
  EXPECT_FALSE(pes.IsPTSValid());

  Bytes pair;
  AppendPes(pair, {.pts = 5, .dts = 4}, Filler(20, 3));
  pair[9] = (pair[9] & 0x0F) | 0xF0;  // the pair's prefixes are not tested, only its markers
  ASSERT_TRUE(pes.Parse(pair.data(), uint32_t(pair.size()), true));
  EXPECT_TRUE(pes.IsPTSValid());
  // Byte 18 is the last of the DTS and bit 0 its marker; a damaged DTS makes the PTS invalid too.
  pair[18] &= 0xFE;
  ASSERT_TRUE(pes.Parse(pair.data(), uint32_t(pair.size()), true));
  EXPECT_FALSE(pes.IsPTSValid());
}

TEST(PSPesPacket, SubstreamIds) {
  PSPesPacket pes;
  Bytes ac3;
  AppendPes(ac3, {.streamId = 0xBD, .pts = 1}, {0x80, 1, 0, 1, 0x0B, 0x77});
  ASSERT_TRUE(pes.Parse(ac3.data(), uint32_t(ac3.size()), true));
  EXPECT_EQ(pes.subStreamId, 0x80);
  // The 14-byte header plus the substream byte.
  EXPECT_EQ(pes.GetCompleteLength(), 15u);
  ASSERT_TRUE(pes.Parse(ac3.data(), 14, true));  // the substream byte is not in the window
  EXPECT_EQ(pes.subStreamId, 0);

  Bytes nav;
  AppendPes(nav, {.streamId = 0xBF}, {0x01, 0x02});
  ASSERT_TRUE(pes.Parse(nav.data(), uint32_t(nav.size()), true));
  EXPECT_EQ(pes.subStreamId, 0x01);
  // private_stream_2 has no flags or stamps, so its payload, and with it the substream id, starts
  // at byte 6.
  EXPECT_EQ(pes.GetHeaderLength(), 6u);

  Bytes video;
  AppendPes(video, {.pts = 1}, {0x80, 0x81});
  ASSERT_TRUE(pes.Parse(video.data(), uint32_t(video.size()), true));
  // The same leading 0x80 in a video packet is plain payload.
  EXPECT_EQ(pes.subStreamId, 0);
}

TEST(PSPesPacket, RefusesMalformedAndTruncatedHeaders) {
  PSPesPacket pes;
  Bytes mpeg1;
  AppendPes(mpeg1, {.pts = 1}, Filler(20, 4));
  mpeg1[6] = 0x41;  // '01': the MPEG-1 layout
  EXPECT_FALSE(pes.Parse(mpeg1.data(), uint32_t(mpeg1.size()), true));

  Bytes unit;
  AppendPes(unit, {.pts = 1, .dts = 2}, Filler(20, 4));
  // The header ends at 9 + 5 + 5 = 19, so 18 is one byte short, while 19 passes below with no
  // payload at all.
  EXPECT_FALSE(pes.Parse(unit.data(), 18, true));  // the DTS is cut
  EXPECT_FALSE(pes.Parse(unit.data(), 8, true));
  EXPECT_TRUE(pes.Parse(unit.data(), 19, true));

  Bytes tooShortForStamps = unit;
  // Both stamps need 10 bytes.
  tooShortForStamps[8] = 4;  // PTS and DTS announced in a 4-byte header extension
  EXPECT_FALSE(pes.Parse(tooShortForStamps.data(), uint32_t(tooShortForStamps.size()), true));

  Bytes headerPastPacket = unit;
  headerPastPacket[4] = 0;
  // 5 + 6 = 11 bytes in all, against a header of 19.
  headerPastPacket[5] = 5;  // a packet shorter than its own header
  EXPECT_FALSE(pes.Parse(headerPastPacket.data(), uint32_t(headerPastPacket.size()), true));

  Bytes notPacket = unit;
  // 0xBB is the system header's start code, not a PES stream_id.
  notPacket[3] = 0xBB;
  EXPECT_FALSE(pes.Parse(notPacket.data(), uint32_t(notPacket.size()), true));
  EXPECT_FALSE(pes.IsValid());
}
