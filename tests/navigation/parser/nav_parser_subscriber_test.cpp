// The router between the navigation parser and its sinks: which packet position and which time each unit
// is handed, how the packet memory is bounded, and which sinks hear which stream.
#include "navigation/parser/nav_parser_subscriber.h"

#include <gtest/gtest.h>

#include "navigation/support/recording_sink.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/pva/pva_header.h"
#include "stream_parsing/system/ss_packet_header.h"
#include "stream_parsing/ts/ts_packet_hdr.h"

namespace {

using DMX::kUnitMpegPicture;
using DMX::kUnitMpegSequence;
using SPL::TIME_NONE;
using vqtest::nav::RecordingSink;
using vqtest::nav::SeenPes;
using vqtest::nav::SeenUnit;

const SPL::StreamKey kVideo{0, 0xE0, 0, 0, 0};
const SPL::StreamKey kAudio{0, 0xC0, 0, 0, 0};
constexpr int64_t kPts = 900'000;           // 10 s at 90 kHz
constexpr int64_t kTime = kPts * 1000 / 9;  // the same in 100-ns units

struct Router : ::testing::Test {
  DMX::NavParserSubscriber router;
  RecordingSink video{kVideo};
  RecordingSink audio{kAudio};
  SPL_PS::PSPesPacket pes;
  SPL_VES::VESPictureHdr picture;
  SPL_VES::VESSeqHdr sequence;
  void SetUp() override {
    router.Subscribe(&video);
    router.Subscribe(&audio);
  }
  void Picture(int64_t at) { router.OnHeader(at, &picture, &kVideo); }
};

TEST_F(Router, ProgramStreamUnitsTakeTheirEnclosingPacketAndItsTimeOnce) {
  router.OnPesPacket(100, &pes, &kVideo, kTime);
  Picture(150);
  Picture(160);  // a second picture in the same packet gets no time
  router.OnHeader(170, &sequence, &kVideo);
  router.OnPesPacket(2000, &pes, &kVideo, kTime + 400'000);
  Picture(1900);  // an older packet's unit (the parser met it late) finds the older packet
  EXPECT_EQ(video.pes, (std::vector<SeenPes>{{100, kTime}, {2000, kTime + 400'000}}));
  EXPECT_EQ(video.units, (std::vector<SeenUnit>{{kUnitMpegPicture, 150, 100, kTime},
                                                {kUnitMpegPicture, 160, 100, TIME_NONE},
                                                {kUnitMpegSequence, 170, 100, TIME_NONE},
                                                {kUnitMpegPicture, 1900, 100, TIME_NONE}}));
  EXPECT_TRUE(audio.units.empty());
  EXPECT_TRUE(audio.pes.empty());
}

TEST_F(Router, APacketThatStartsNoPictureLendsItsTimeToTheNextOne) {
  router.OnPesPacket(100, &pes, &kVideo, kTime);
  router.OnPesPacket(2000, &pes, &kVideo, TIME_NONE);
  Picture(2050);
  EXPECT_EQ(video.units, (std::vector<SeenUnit>{{kUnitMpegPicture, 2050, 2000, kTime}}));
}

TEST_F(Router, UnitsBeforeAnyPacketKeepTheirOwnPosition) {
  Picture(40);
  router.OnHeader(10, &sequence, &kVideo);
  EXPECT_EQ(video.units, (std::vector<SeenUnit>{{kUnitMpegPicture, 40, 40, TIME_NONE},
                                                {kUnitMpegSequence, 10, 10, TIME_NONE}}));
}

TEST_F(Router, TransportPacketsThatStartAUnitPlacePesHeadersAndPidSinksHearEveryStreamOfTheirPid) {
  const SPL::StreamKey pidKey{1, 0, 0, 0x100, 1};
  RecordingSink byPid(pidKey);
  router.Subscribe(&byPid);
  SPL_TS::TSPacketHdr start;
  start.header1 = 0x41;  // PID 0x100 with the unit start flag
  start.header2 = 0x00;
  SPL_TS::TSPacketHdr more = start;
  more.header1 = 0x01;  // PID 0x100, a continuation
  router.OnTransportPacket(188, &start);
  router.OnTransportPacket(376, &more);
  // A header cut by its packet is whole only in the next one: it still belongs to the packet it began in.
  router.OnPesPacket(192, &pes, &pidKey, kTime);
  router.OnHeader(400, &picture, &pidKey);
  router.OnTransportPacket(564, &start);
  router.OnTransportPacket(752, &more);
  router.OnPesPacket(568, &pes, &pidKey, TIME_NONE);
  EXPECT_EQ(byPid.pes, (std::vector<SeenPes>{{188, kTime}, {564, TIME_NONE}}));
  EXPECT_EQ(byPid.units, (std::vector<SeenUnit>{{kUnitMpegPicture, 400, 188, kTime}}));
  EXPECT_TRUE(video.pes.empty());
  router.Unsubscribe(&byPid);
}

TEST_F(Router, SystemAndPvaPacketsConvertTheirTimeStamps) {
  SPL_SS::SSHdrPacket system;
  system.ptsPresent = 1;
  system.pts = kPts;
  router.OnSystemPacket(30, &system, &kVideo);
  system.ptsPresent = 0;
  router.OnSystemPacket(2078, &system, &kVideo);

  SPL_PVA::PVAHdr pva;
  pva.ptsFlag = 1;
  pva.pts = kPts + 9;
  router.OnPvaPacket(5000, &pva, TIME_NONE, &kVideo);
  pva.ptsFlag = 0;
  router.OnPvaPacket(6000, &pva, kPts + 18, &kAudio);  // the PES header inside an audio packet
  router.OnPvaPacket(7000, &pva, TIME_NONE, &kAudio);
  EXPECT_EQ(video.pes, (std::vector<SeenPes>{{30, kTime}, {2078, TIME_NONE}, {5000, kTime + 1000}}));
  EXPECT_EQ(audio.pes, (std::vector<SeenPes>{{6000, kTime + 2000}, {7000, TIME_NONE}}));
}

TEST_F(Router, PackHeadersReachTheStreamsOfTheirLayer) {
  const SPL::StreamKey otherProgram{7, 0xE1, 0, 0, 0};
  RecordingSink other(otherProgram);
  router.Subscribe(&other);
  SPL_PS::PSPackHeader pack;
  router.OnPesPacket(100, &pes, &kVideo, TIME_NONE);
  router.OnPesPacket(200, &pes, &otherProgram, TIME_NONE);
  router.OnPackHeader(300, &pack, 0);
  EXPECT_EQ(video.packs, (std::vector<int64_t>{300}));
  EXPECT_TRUE(audio.packs.empty());  // no state yet: the stream was not met
  EXPECT_TRUE(other.packs.empty());
  router.Unsubscribe(&other);
}

TEST_F(Router, ListsKeepTheNewestHundredAfterTheirTwoHundredAndFirstEntry) {
  DMX::NavParserPacketState state;
  for (int64_t i = 0; i < 201; ++i) state.AddPesPacket(i * 10, i);
  ASSERT_EQ(state.PesPackets().size(), 100u);
  EXPECT_EQ(state.PesPackets().front().position, 1010);
  for (int64_t i = 0; i < 200; ++i) state.AddPacket(i);
  EXPECT_EQ(state.Packets().size(), 200u);
  state.AddPacket(200);
  EXPECT_EQ(state.Packets().size(), 100u);

  // A timed unit older than every kept packet: no time, the oldest kept position.
  int64_t position = 0;
  SPL::RefTime time = 0;
  EXPECT_EQ(state.FindPesTime(5, &position, &time), 1u);
  EXPECT_EQ(position, 1010);
  EXPECT_EQ(time, TIME_NONE);
  EXPECT_EQ(state.FindPesPacket(5, &position), 1u);
  EXPECT_EQ(position, 5);
}

TEST_F(Router, ResetForgetsPacketsAndResetsEverySinkOnce) {
  router.Subscribe(&video);  // listed once only
  ASSERT_EQ(router.GetSinks().size(), 2u);
  router.OnPesPacket(100, &pes, &kVideo, kTime);
  router.Reset();
  Picture(150);
  EXPECT_EQ(video.resets, 1);
  EXPECT_EQ(audio.resets, 1);
  EXPECT_EQ(video.units, (std::vector<SeenUnit>{{kUnitMpegPicture, 150, 150, TIME_NONE}}));

  router.Unsubscribe(&audio);
  router.Unsubscribe(&audio);  // not listed: nothing
  router.Clear();
  EXPECT_EQ(router.GetStateCount(), 0u);
  EXPECT_EQ(router.GetSinks().size(), 1u);
}

}  // namespace
