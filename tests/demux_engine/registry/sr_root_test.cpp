/*
 * Checks the stream registry from outside: entries are added under program and stream keys, then
 * read back through snapshots, lookups and totals. Adding an entry also brings its program into
 * being, so tests set program clocks or read base times only after adding streams. The later tests
 * cover the summary fields, ownership and the bit rate settlement, which combines declared rates,
 * the clock span and the file size. Times count 100 ns units and positions count bytes, so
 * 5,000,000 bytes over 60,000,000 units is 40,000,000 bits in 6 s.
 */
#include "demux_engine/registry/sr_root.h"

#include <gtest/gtest.h>

#include <memory>

#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "fake_navigation.h"

namespace DMX {
namespace {

using test::FakeFactory;

// Leaves the PID and the last key field at zero, whereas PidKey sets that field to 1; this is what
// makes lookup choose between the two matching rules.
SPL::StreamKey PesKey(uint32_t program, uint8_t streamId) {
  return SPL::StreamKey(program, streamId, 0, 0, 0);
}
SPL::StreamKey PidKey(uint32_t program, uint32_t pid) { return SPL::StreamKey(program, 0, 0, pid, 1); }

std::unique_ptr<SRStream> Pes(const SPL::StreamKey& key, uint32_t rate = 0) {
  return std::make_unique<SRStreamPES>(&key, rate);
}

// Program 2 is added first and so stays first: order follows arrival, not program number. Likewise
// 0xE0 precedes 0xC1 within program 1.
TEST(SRRootTest, StreamsComeInProgramOrderThenInTheirOwnOrder) {
  SRRoot root(nullptr);
  root.AddStream(Pes(PesKey(2, 0xC0)));
  root.AddStream(Pes(PesKey(1, 0xE0)));
  root.AddStream(Pes(PesKey(1, 0xC1)));
  const auto streams = root.GetStreams();
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0]->GetKey().stream_id, 0xC0);
  EXPECT_EQ(streams[1]->GetKey().stream_id, 0xE0);
  EXPECT_EQ(streams[2]->GetKey().stream_id, 0xC1);
  const auto programs = root.GetPrograms();
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0]->GetProgramNumber(), 2u);
  EXPECT_EQ(streams[1]->GetProgram(), programs[1]);
  EXPECT_EQ(streams[1]->GetRoot(), &root);
  EXPECT_EQ(root.FindProgram(1), programs[1]);
  EXPECT_EQ(root.FindProgram(3), nullptr);
}

TEST(SRRootTest, FindsByPidAcrossProgramsAndByProgramAndStreamId) {
  SRRoot root(nullptr);
  root.AddStream(Pes(PesKey(1, 0xE0)));
  root.AddStream(Pes(PidKey(7, 0x100)));
  // A transport-stream entry matches by PID alone.
  const SRStream* byPid = root.FindStream(PidKey(9, 0x100));
  ASSERT_NE(byPid, nullptr);
  EXPECT_EQ(byPid->GetKey().program, 7u);
  EXPECT_EQ(root.FindStream(PidKey(7, 0x101)), nullptr);
  // A program-stream entry needs program, stream_id and sub-stream id.
  EXPECT_NE(root.FindStream(PesKey(1, 0xE0)), nullptr);
  EXPECT_EQ(root.FindStream(PesKey(2, 0xE0)), nullptr);
  EXPECT_EQ(root.FindStream(SPL::StreamKey(1, 0xE0, 0x80, 0, 0)), nullptr);
}

// Program 1 holds 5,000,000, -2 and TIME_NONE, and the largest real time wins. Program 2 has only
// TIME_NONE, so its base time stays unset.
TEST(SRRootTest, BaseTimeIsTheLatestFirstTimestampOfEachProgram) {
  SRRoot root(nullptr);
  for (auto [program, id, first] :
       {std::tuple{1u, 0xE0, int64_t(5'000'000)}, std::tuple{1u, 0xC0, int64_t(-2)},
        std::tuple{1u, 0xC1, SPL::TIME_NONE}, std::tuple{2u, 0xC0, SPL::TIME_NONE}}) {
    auto s = Pes(PesKey(program, uint8_t(id)));
    s->FirstTimestamp = first;
    root.AddStream(std::move(s));
  }
  root.UpdateBaseTimes();
  EXPECT_EQ(root.FindProgram(1)->BaseTime, 5'000'000);
  EXPECT_EQ(root.FindProgram(2)->BaseTime, SPL::TIME_NONE);
}

// The start is the smallest known position, min(4096, 188) = 188, and the stop the largest,
// max(10,000, 9,000) = 10,000. The middle entry never gets a position and must not affect either.
// With no position known, the call fails and writes TIME_NONE to the output.
TEST(SRRootTest, StartAndStopPositionsSpanTheStreamsThatHaveOne) {
  SRRoot root(nullptr);
  int64_t p = 0;
  EXPECT_EQ(root.GetStartTime(&p), SPL::rc::kFail);
  root.AddStream(Pes(PesKey(1, 0xE0)));
  root.AddStream(Pes(PesKey(1, 0xC0)));
  root.AddStream(Pes(PesKey(1, 0xC1)));
  EXPECT_EQ(root.GetStartTime(&p), SPL::rc::kFail);
  EXPECT_EQ(p, SPL::TIME_NONE);
  EXPECT_EQ(root.GetStopTime(&p), SPL::rc::kFail);
  EXPECT_EQ(p, SPL::TIME_NONE);

  const auto s = root.GetStreams();
  s[0]->SeekStartPosition = 4096;
  s[0]->SeekStopPosition = 10'000;
  s[2]->SeekStartPosition = 188;
  s[2]->SeekStopPosition = 9'000;
  EXPECT_EQ(root.GetStartTime(&p), SPL::rc::kOk);
  EXPECT_EQ(p, 188);
  EXPECT_EQ(root.GetStopTime(&p), SPL::rc::kOk);
  EXPECT_EQ(p, 10'000);

  // Puts values in the other per-stream fields too, so the reset has something to undo. The
  // entries themselves survive it, which is why the pointers in s can still be read afterwards.
  s[0]->PictureTimes.push_back({0, 4096});
  s[0]->PreviousGopRepeated = 1;
  s[0]->SupervisorTimestamp = 1;
  root.ResetStreamTimes();
  EXPECT_EQ(root.GetStartTime(&p), SPL::rc::kFail);
  EXPECT_TRUE(s[0]->PictureTimes.empty());
  EXPECT_EQ(s[0]->PreviousGopRepeated, 0);
  EXPECT_EQ(s[0]->SupervisorTimestamp, SPL::TIME_NONE);
}

// An audio entry alone leaves the default of 333,333 units, about 30 frames per second. Once two
// video entries exist, the one added first decides, while each keeps its own duration.
TEST(SRRootTest, FrameDurationIsTheFirstVideoEntrysOrTheDefault) {
  SRRoot root(nullptr);
  const SPL::StreamKey audio = PesKey(1, 0xC0);
  root.AddStream(std::make_unique<SRStreamAudio>(&audio, 192'000));
  EXPECT_EQ(root.GetFrameDuration(), 333'333u);

  const SPL::StreamKey vc1 = PesKey(1, 0xFD);
  root.AddStream(std::make_unique<SRStreamVC1>(&vc1, 0, 417'083));  // no sequence layer kept: the given one
  const SPL::StreamKey ves = PesKey(1, 0xE0);
  root.AddStream(std::make_unique<SRStreamVES>(&ves, 0, 400'000, SPL_VES::VESStreamDetector()));
  EXPECT_EQ(root.GetFrameDuration(), 417'083u);
  EXPECT_EQ(root.FindStream(ves)->GetFrameDuration(), 400'000u);
}

TEST(SRRootTest, EntriesDieWithTheirProgramAndSnapshotsOwnNothing) {
  // Declared before the registry so that it is destroyed after it; the navigations write to its
  // log as they die.
  FakeFactory factory;
  SRRoot root(nullptr);
  // Must come before the streams are added, since the created count is expected to be 2 straight
  // after adding them.
  root.SetNavigationFactory(&factory);
  root.AddStream(Pes(PesKey(1, 0xE0)));
  root.AddStream(Pes(PesKey(2, 0xC0)));
  EXPECT_EQ(factory.log.created, 2);
  {
    // Both snapshots go out of scope here, and the destroyed count must stay at zero because they
    // hold plain pointers.
    auto snapshot = root.GetStreams();
    auto programs = root.GetPrograms();
  }
  EXPECT_EQ(factory.log.destroyed, 0);
  EXPECT_EQ(root.GetStreams().size(), 2u);
  root.Clear();
  EXPECT_TRUE(root.GetStreams().empty());
  EXPECT_EQ(factory.log.cleared, 2);
  EXPECT_EQ(factory.log.destroyed, 2);
}

// Each field first gets a value other than its cleared one, so a field that Clear missed would
// show. NavigateByTimestamps comes from the settings, not the file, so it survives Clear and drops
// only when settings with the option off are applied.
TEST(SRRootTest, ClearResetsTheSummaryButKeepsAlwaysPtsNavigation) {
  SRRoot root(nullptr);
  EConfig settings;
  settings.AlwaysPTSNavigation = true;
  root.ApplySettings(settings);
  root.TimestampsUsable = root.VideoRateFlag = root.Analysed = root.PreviousGopMode = 1;
  root.StreamType = ST_TRANSPORT;
  root.Duration = 12.5;
  root.Bitrate = 4'000'000;
  root.TimeSource = NTS_NONE;
  root.Clear();
  EXPECT_EQ(root.NavigateByTimestamps, 1);
  EXPECT_EQ(root.TimestampsUsable, 0);
  EXPECT_EQ(root.VideoRateFlag, 0);
  EXPECT_EQ(root.Analysed, 0);
  EXPECT_EQ(root.PreviousGopMode, 0);
  EXPECT_EQ(root.StreamType, uint32_t(ST_UNKNOWN));
  EXPECT_EQ(root.Duration, 0.0);
  EXPECT_EQ(root.Bitrate, 0u);
  EXPECT_EQ(root.TimeSource, uint32_t(NTS_PTS));
  settings.AlwaysPTSNavigation = false;
  root.ApplySettings(settings);
  EXPECT_EQ(root.NavigateByTimestamps, 0);
}

// The settlement after the entries' own checks: the declared sum, the multiplex overhead and the clock.
struct SettlementCase {
  const char* name;
  uint32_t streamType;
  std::vector<uint32_t> declared;  // one PES entry each
  SPL::PairTimePosition first, last;
  uint32_t expected;
  // Copied to every entry of the case; a jump makes the clock span unusable as a source for the
  // rate.
  bool timestampJump = false;
};

SPL::PairTimePosition Clock(int64_t position, int64_t time) {
  SPL::PairTimePosition p;
  p.position = position;
  p.time = time;
  return p;
}

TEST(SRRootTest, SettlesTheBitRateFromDeclaredRatesAndTheClock) {
  const SPL::PairTimePosition none;
  // The declared sum is 192,000 + 6,000,000 = 6,192,000, and a tenth for multiplexing gives
  // 6,811,200. A clock span of 6 s yields 6,666,666, close enough to replace it; 5 s yields
  // 8,000,000, too far off, so the sum stands. For 302M, 7,200,000 bytes in 20 s give 2,880,000.
  // The wrapping case spans the same 20 s: 5 s before the wrap and 15 s after.
  const SettlementCase cases[] = {
      {"sum plus a tenth", ST_PROGRAM, {192'000, 6'000'000}, none, none, 6'811'200},
      {"clock within 10 %",
       ST_PROGRAM,
       {192'000, 6'000'000},
       Clock(0, 0),
       Clock(5'000'000, 60'000'000),
       6'666'666},
      {"clock off by more",
       ST_PROGRAM,
       {192'000, 6'000'000},
       Clock(0, 0),
       Clock(5'000'000, 50'000'000),
       6'811'200},
      {"clock runs back",
       ST_PROGRAM,
       {192'000, 6'000'000},
       Clock(0, 60'000'000),
       Clock(5'000'000, 0),
       6'811'200},
      {"elementary: no tenth", ST_H264_VIDEO, {192'000, 6'000'000}, none, none, 6'192'000},
      {"not given counts nothing", ST_TRANSPORT, {0xFFFFFFFF, 1'000'000}, none, none, 1'100'000},
      // 20 s of SMPTE 302M whose PES entry declares nothing: the clock span settles it.
      {"302M by its clock", ST_TRANSPORT, {0}, Clock(0, 0), Clock(7'200'000, 200'000'000), 2'880'000},
      {"302M clock with a jump back", ST_TRANSPORT, {0}, Clock(0, 0), Clock(7'200'000, 200'000'000), 0, true},
      // The same 20 s across a wrap of the 33-bit clock (ISO/IEC 13818-1, 2.4.3.7).
      {"302M by a clock that wraps",
       ST_TRANSPORT,
       {0},
       Clock(0, SPL::kClockPeriod - 50'000'000),
       Clock(7'200'000, 150'000'000),
       2'880'000},
      {"nothing at all", ST_PROGRAM, {0}, none, none, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SRRoot root(nullptr);
    root.StreamType = c.streamType;
    // Counting up gives each entry of a case its own key.
    uint8_t id = 0xC0;
    for (uint32_t rate : c.declared) {
      auto s = Pes(PesKey(1, id++), rate);
      s->TimestampJump = c.timestampJump;
      root.AddStream(std::move(s));
    }
    // Index 0 is valid because every case declares at least one rate, and all entries share
    // program 1.
    root.GetPrograms()[0]->FirstClock = c.first;
    root.GetPrograms()[0]->LastClock = c.last;
    EConfig settings;
    // With the init scan disabled, the entries' own result does not end the settlement, so the sum
    // and clock steps under test are reached.
    settings.DisableNavigationInitScan = true;
    root.CalculateBitrate(7'200'000, &settings);
    EXPECT_EQ(root.Bitrate, c.expected);
  }
}

// With the scan on, the audio entry's 192,000 is taken as it is, without the tenth, and 2,400,000
// bytes * 8 / 192,000 gives 100 s. With it off, the same registry settles again to 192,000 * 1.1 =
// 211,200, so an earlier result does not stick.
TEST(SRRootTest, AnEntrysOwnSettlementStandsWhileTheInitScanRuns) {
  SRRoot root(nullptr);
  root.StreamType = ST_PROGRAM;
  const SPL::StreamKey key = PesKey(1, 0xC0);
  root.AddStream(std::make_unique<SRStreamAudio>(&key, 192'000));
  EConfig settings;
  root.CalculateBitrate(2'400'000, &settings);
  EXPECT_EQ(root.Bitrate, 192'000u);
  EXPECT_DOUBLE_EQ(root.Duration, 100.0);
  settings.DisableNavigationInitScan = true;
  root.CalculateBitrate(2'400'000, &settings);
  EXPECT_EQ(root.Bitrate, 211'200u);
}

}  // namespace
}  // namespace DMX
