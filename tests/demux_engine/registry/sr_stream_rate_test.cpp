/*
 * Settles the bit rate of a one-stream registry and checks which source won: the rate the stream
 * declares, the rate measured earlier, its timestamps or its time codes. Tables of cases feed one
 * runner, which builds an entry, hands it to a registry, calls the entry's rate update and reads
 * the result back from the registry. In each table row the expected duration is the input's size
 * in bits divided by the expected rate, so the two columns must be changed together. The last
 * tests cover the settling without any facts, the detection of backward timestamp jumps and the
 * choice of navigation calculator.
 */
#include <gtest/gtest.h>

#include <memory>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "fake_navigation.h"

namespace DMX {
namespace {

using test::FakeNavigation;
using test::FakeSeeking;
using test::NavigationLog;

// The two Vbr values build the same entry classes as kH264 and kVES, with header fields that mark
// the declared rate as a peak, so the rate rule halves it first.
enum class Codec { kAudio, kH264, kH264VbrHrd, kMPEG4, kH263, kVC1, kVES, kVESVbr };

// Builds an entry with the declared rate and otherwise default headers. The entries share one key,
// which works because a registry here holds one entry at a time.
std::unique_ptr<SRStream> MakeEntry(Codec codec, uint32_t declared) {
  static const SPL::StreamKey key(1, 0xE0, 0, 0, 0);
  switch (codec) {
    case Codec::kAudio:
      return std::make_unique<SRStreamAudio>(&key, declared);
    case Codec::kH264:
    case Codec::kH264VbrHrd: {
      auto e = std::make_unique<SRStreamH264>(&key, declared, SPL_H264::H264StreamDescriptor());
      if (codec == Codec::kH264VbrHrd) {
        // The HRD's cbr_flag counts once both presence flags are set. With it at 0, a declared
        // 8,000,000 is treated as a peak and becomes 4,000,000.
        e->Descriptor.sps.vui_parameters_present_flag = 1;
        e->Descriptor.sps.nal_hrd_parameters_present_flag = 1;
        e->Descriptor.sps.nalHrd.cbr_flag[0] = 0;
      }
      return e;
    }
    case Codec::kMPEG4:
      return std::make_unique<SRStreamMPEG4>(&key, declared, SPL_MPEG4::MPEG4StreamDescriptor());
    case Codec::kH263:
      return std::make_unique<SRStreamH263>(&key, declared, SPL_H263::H263StreamDescriptor());
    case Codec::kVC1:
      return std::make_unique<SRStreamVC1>(&key, declared, 333'333);
    case Codec::kVES:
    case Codec::kVESVbr: {
      SPL_VES::VESStreamDetector detector;
      // In MPEG video a vbv_delay of 0xFFFF signals a variable bit rate; the other value is an
      // ordinary delay and leaves the declared rate whole.
      detector.pictureHeader.vbv_delay = codec == Codec::kVESVbr ? 0xFFFF : 0x1234;
      return std::make_unique<SRStreamVES>(&key, declared, 333'333, detector);
    }
  }
  // Each enumerator returns inside the switch; this satisfies the compiler for values outside the
  // enum.
  return nullptr;
}

constexpr SPL::RefTime kSecond = SPL::kUnitsPerSecond;
constexpr SPL::RefTime N = SPL::TIME_NONE;

// Rows fill these fields by position, so a new field belongs at the end with a default, or every
// table shifts.
struct RateCase {
  const char* name;
  Codec codec;
  uint32_t streamType;
  uint32_t initMode;
  // Goes to the entry's constructor. 0 means undeclared for video, 0xFFFFFFFF for audio.
  uint32_t declared;
  // Stored in the entry's Bitrate before the update, as if a scan had measured it; 0 means nothing
  // was measured.
  uint32_t measured;
  SPL::RefTime first, last;  // timestamps
  int64_t totalBytes;
  uint32_t rate;    // expected registry bit rate
  double duration;  // expected registry duration, seconds
  bool videoRateFlag;
  // Times the fake navigation reports, for the jump check; an empty list gives no jump.
  std::vector<SPL::RefTime> unitTimes = {};
  // Time codes of the first and last picture group. RunCase passes them on for MPEG video alone;
  // other codecs ignore them.
  SPL::RefTime gopFirst = N, gopLast = N;
  uint32_t timeSource = NTS_PTS;
};

// Runs one row twice on the same entry and expects the same outcome both times.
void RunCase(const RateCase& c) {
  SCOPED_TRACE(c.name);
  NavigationLog log;  // outlives the registry, which frees the entry's navigation
  SRRoot root(nullptr);
  root.StreamType = c.streamType;
  auto entry = MakeEntry(c.codec, c.declared);
  // The registry takes ownership below; this pointer stays valid as long as the registry keeps the
  // entry.
  SRStream* e = entry.get();
  e->Bitrate = c.measured;
  e->FirstTimestamp = c.first;
  e->LastTimestamp = c.last;
  if (auto* ves = dynamic_cast<SRStreamVES*>(e)) {
    ves->GopTimeBase = c.gopFirst;
    ves->GopEndTime = c.gopLast;
  }
  e->AttachNavigation(std::make_unique<FakeNavigation>(&log, c.unitTimes));
  root.AddStream(std::move(entry));
  // A growing input settles again with the same facts: the first check's substitutions change nothing.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // Cleared so that the second pass must produce both values itself. Duration and TimeSource
    // stay as the first pass left them, and so do the entry's own fields.
    root.Bitrate = 0;
    root.VideoRateFlag = 0;
    e->UpdateRate(c.totalBytes, c.initMode);
    EXPECT_EQ(root.Bitrate, c.rate);
    EXPECT_NEAR(root.Duration, c.duration, 1e-6);
    EXPECT_EQ(root.VideoRateFlag != 0, c.videoRateFlag);
    EXPECT_EQ(root.TimeSource, c.timeSource);
  }
}

// Several rows put 4,000,000 against timestamps of 6,000,000 x 8 / 10 = 4,800,000 bit/s. The
// timestamps win in a transport stream, but lose in video-only input or after a jump back of 15 s.
// A declared 1,000,000 is 4.8 times off: kept in normal mode, replaced in simple mode. An
// implausible rate with nothing measured gives way to the byte count taken as bit/s, hence 8 s.
TEST(SRStreamRateTest, H264) {
  const RateCase cases[] = {
      {"VBR HRD peak halved meets the timestamps", Codec::kH264VbrHrd, ST_TRANSPORT, IM_NORMAL, 8'000'000, 0,
       0, 10 * kSecond, 5'000'000, 4'000'000, 10.0, true},
      {"timestamps close to the rate win", Codec::kH264VbrHrd, ST_TRANSPORT, IM_NORMAL, 8'000'000, 0, 0,
       10 * kSecond, 6'000'000, 4'800'000, 10.0, false},
      {"video-only input keeps its declared rate", Codec::kH264, ST_H264_VIDEO, IM_NORMAL, 4'000'000, 0, 0,
       10 * kSecond, 6'000'000, 4'000'000, 12.0, true},
      {"timestamps far off: declared rate kept", Codec::kH264, ST_TRANSPORT, IM_NORMAL, 1'000'000, 0, 0,
       10 * kSecond, 6'000'000, 1'000'000, 48.0, true},
      {"simple mode takes close timestamps", Codec::kH264, ST_TRANSPORT, IM_SIMPLE, 1'000'000, 0, 0,
       10 * kSecond, 6'000'000, 4'800'000, 10.0, false},
      {"jump back keeps the declared rate",
       Codec::kH264,
       ST_TRANSPORT,
       IM_NORMAL,
       4'000'000,
       0,
       0,
       10 * kSecond,
       6'000'000,
       4'000'000,
       12.0,
       true,
       {200'000'000, 50'000'000}},
      {"implausible, nothing measured", Codec::kH264, ST_TRANSPORT, IM_NORMAL, 200'000'000, 0, N, N, 3'000,
       3'000, 8.0, true},
      {"implausible, measured", Codec::kH264, ST_TRANSPORT, IM_NORMAL, 200'000'000, 2'000'000, N, N,
       2'500'000, 2'000'000, 10.0, true},
      // 30 s of libx264 in a transport stream that opens on black: measured 248,447 bit/s over the first
      // seconds would give 483 s. The stream declares nothing, so its timestamps settle it.
      {"opening on black", Codec::kH264, ST_TRANSPORT, IM_NORMAL, 0, 248'447, 0, 30 * kSecond, 15'000'000,
       4'000'000, 30.0, false},
      // The same without timestamps: the measured rate is all there is.
      {"undeclared, no timestamps", Codec::kH264, ST_TRANSPORT, IM_NORMAL, 0, 248'447, N, N, 15'000'000,
       248'447, 15'000'000 * 8.0 / 248'447, true},
  };
  for (const auto& c : cases) RunCase(c);
}

// These codecs tolerate a wider gap than H.264: timestamps 5 times above the declared 1000 are
// taken, 1000 times above are not. The video rate flag stays set even when the timestamps supply
// the rate.
TEST(SRStreamRateTest, Mpeg4H263AndVc1) {
  const RateCase cases[] = {
      {"declared 1000, timestamps 1,000,000", Codec::kMPEG4, ST_TRANSPORT, IM_NORMAL, 1000, 0, 0,
       10 * kSecond, 1'250'000, 1000, 10'000.0, true},
      {"declared 1000, timestamps 5000", Codec::kMPEG4, ST_TRANSPORT, IM_NORMAL, 1000, 0, 0, 10 * kSecond,
       6'250, 5000, 10.0, true},
      {"implausible", Codec::kMPEG4, ST_TRANSPORT, IM_NORMAL, 200'000'000, 0, N, N, 3'000, 3000, 8.0, true},
      {"undeclared yields to timestamps", Codec::kMPEG4, ST_TRANSPORT, IM_NORMAL, 0, 100'000, 0, 10 * kSecond,
       5'000'000, 4'000'000, 10.0, true},
      {"H.263 shares the rule", Codec::kH263, ST_H263_VIDEO, IM_NORMAL, 1000, 0, 0, 10 * kSecond, 6'250, 5000,
       10.0, true},
      {"VC-1 shares the rule", Codec::kVC1, ST_TRANSPORT, IM_NORMAL, 1000, 0, 0, 10 * kSecond, 1'250'000,
       1000, 10'000.0, true},
  };
  for (const auto& c : cases) RunCase(c);
}

// Without timestamps the time codes can settle an elementary stream: 80,000,000 bits over 20 s
// give 4,000,000, close to the declared 5,000,000. Over 200 s they give 400,000, 12.5 times off,
// so the declared rate and the default time source stand. In a container, 24,000,000 against
// 6,000,000 is already too far.
TEST(SRStreamRateTest, MpegVideo) {
  const RateCase cases[] = {
      {"elementary stream by its time codes",
       Codec::kVES,
       ST_MPEG2_VIDEO,
       IM_NORMAL,
       5'000'000,
       0,
       N,
       N,
       10'000'000,
       4'000'000,
       20.0,
       true,
       {},
       0,
       20 * kSecond,
       NTS_GOP_TIME_CODES},
      {"elementary stream, time codes far off",
       Codec::kVES,
       ST_MPEG2_VIDEO,
       IM_NORMAL,
       5'000'000,
       0,
       N,
       N,
       10'000'000,
       5'000'000,
       16.0,
       true,
       {},
       0,
       200 * kSecond},
      {"container: timestamps and time codes agree",
       Codec::kVES,
       ST_PROGRAM,
       IM_NORMAL,
       6'000'000,
       0,
       0,
       10 * kSecond,
       7'500'000,
       6'000'000,
       10.0,
       false,
       {},
       0,
       10 * kSecond},
      {"container: timestamps far off", Codec::kVES, ST_PROGRAM, IM_NORMAL, 6'000'000, 0, 0, 10 * kSecond,
       30'000'000, 6'000'000, 40.0, true},
      {"container: timestamps close", Codec::kVES, ST_PROGRAM, IM_NORMAL, 6'000'000, 0, 0, 10 * kSecond,
       9'000'000, 7'200'000, 10.0, false},
      {"variable rate halves and takes the timestamps", Codec::kVESVbr, ST_PROGRAM, IM_NORMAL, 15'000'000, 0,
       0, 10 * kSecond, 30'000'000, 24'000'000, 10.0, false},
      {"jump back keeps the rate",
       Codec::kVES,
       ST_PROGRAM,
       IM_NORMAL,
       6'000'000,
       0,
       0,
       10 * kSecond,
       9'000'000,
       6'000'000,
       12.0,
       true,
       {200'000'000, 50'000'000}},
      {"simple mode by time codes",
       Codec::kVES,
       ST_PROGRAM,
       IM_SIMPLE,
       6'000'000,
       0,
       N,
       N,
       9'000'000,
       7'200'000,
       10.0,
       false,
       {},
       0,
       10 * kSecond},
      // No rate in the sequence header: the 3,000,000 guess must not give 40 s to 30 s of timestamps.
      {"undeclared yields to timestamps", Codec::kVES, ST_PROGRAM, IM_NORMAL, 0, 0, 0, 30 * kSecond,
       15'000'000, 4'000'000, 30.0, false},
  };
  for (const auto& c : cases) RunCase(c);
}

// A declared audio rate stands even against timestamps: 2,400,000 bytes over 10 s would be
// 1,920,000 bit/s, yet 192,000 is kept. Undeclared, the timestamps come first, then the measured
// rate, then a guess of 100,000. Audio never sets the video rate flag.
TEST(SRStreamRateTest, Audio) {
  const RateCase cases[] = {
      {"declared", Codec::kAudio, ST_MPEG2_AUDIO, IM_NORMAL, 192'000, 0, 0, 10 * kSecond, 2'400'000, 192'000,
       100.0, false},
      {"not given, nothing measured", Codec::kAudio, ST_MPEG2_AUDIO, IM_NORMAL, 0xFFFFFFFF, 0, N, N,
       1'250'000, 100'000, 100.0, false},
      {"not given, measured", Codec::kAudio, ST_MPEG2_AUDIO, IM_NORMAL, 0xFFFFFFFF, 128'000, N, N, 1'600'000,
       128'000, 100.0, false},
      // 20 s of SMPTE 302M (2,880,000 bit/s): the 100,000 guess gave 570 s.
      {"SMPTE 302M by its timestamps", Codec::kAudio, ST_TRANSPORT, IM_NORMAL, 0xFFFFFFFF, 0, 0, 20 * kSecond,
       7'200'000, 2'880'000, 20.0, false},
  };
  for (const auto& c : cases) RunCase(c);
}

TEST(SRStreamRateTest, RawLibx264WithoutInitScanIsNotRefused) {
  // No HRD, so no declared rate; with the init scan disabled nothing is measured and there are no times.
  SRRoot root(nullptr);
  root.StreamType = ST_H264_VIDEO;
  const SPL::StreamKey key(0, 0xE0, 0, 0, 0);
  root.AddStream(std::make_unique<SRStreamH264>(&key, 0, SPL_H264::H264StreamDescriptor()));
  EConfig settings;
  settings.DisableNavigationInitScan = true;
  root.CalculateBitrate(10'000'000, &settings);
  // Any nonzero rate will do; the fallback's value is deliberately left open.
  EXPECT_NE(root.Bitrate, 0u);
}

// A jump is a step back of more than 10 s between neighbouring known times. Unknown times are
// skipped, so 30 s and 15 s around a gap still count as a jump, and a later rise does not clear
// it. Small steps don't add up, which rules out comparing with the highest time seen.
TEST(SRStreamRateTest, TimestampContinuity) {
  const struct {
    std::vector<SPL::RefTime> times;
    uint8_t jump;
  } cases[] = {
      {{0, 40'000'000, 20'000'000}, 0},
      {{200'000'000, 50'000'000}, 1},
      {{200'000'000, N, 100'000'000}, 0},  // exactly 10 s back is no jump
      {{N, 300'000'000, N, 150'000'000, 400'000'000}, 1},
      {{300'000'000, 250'000'000, 180'000'000}, 0},  // steps of 5 and 7 s, 12 s in all
  };
  for (const auto& c : cases) {
    NavigationLog log;
    const SPL::StreamKey key;
    SRStreamPES entry(&key, 0);
    entry.AttachNavigation(std::make_unique<FakeNavigation>(&log, c.times));
    entry.CheckTimestampContinuity();
    EXPECT_EQ(entry.TimestampJump, c.jump);
  }
}

// The special calculator needs both a codec that has one and callbacks installed at the moment of
// the call.
TEST(SRStreamRateTest, SpecialCalculatorExactlyWhileCallbacksAreInstalled) {
  FakeSeeking seeking;
  NavigationLog log;
  SRRoot root(&seeking);
  struct Row {
    Codec codec;
    bool hasSpecial;
  };
  for (Row row : {Row{Codec::kH264, true}, Row{Codec::kVC1, true}, Row{Codec::kVES, true},
                  Row{Codec::kMPEG4, false}, Row{Codec::kAudio, false}}) {
    // Drops the previous row's entry along with its fake, so the pointers below must be taken anew
    // for each row.
    root.Clear();
    auto entry = MakeEntry(row.codec, 0);
    SRStream* e = entry.get();
    auto nav = std::make_unique<FakeNavigation>(&log, std::vector<SPL::RefTime>{});
    FakeNavigation* fake = nav.get();
    e->AttachNavigation(std::move(nav));
    root.AddStream(std::move(entry));
    // Going back to false shows that the state is read at each call and not remembered from the
    // first.
    for (bool installed : {false, true, false}) {
      seeking.installed = installed;
      e->GetNavCalculator();
      EXPECT_EQ(fake->lastSpecial, installed && row.hasSpecial);
    }
  }
  // A registry without a seeking object must count as having no callbacks.
  SRRoot bare(nullptr);
  const SPL::StreamKey key;
  auto entry = std::make_unique<SRStreamH264>(&key, 0, SPL_H264::H264StreamDescriptor());
  SRStream* e = entry.get();
  auto nav = std::make_unique<FakeNavigation>(&log, std::vector<SPL::RefTime>{});
  FakeNavigation* fake = nav.get();
  e->AttachNavigation(std::move(nav));
  bare.AddStream(std::move(entry));
  // Preset to true, so the check passes only if the call itself writes false.
  fake->lastSpecial = true;
  e->GetNavCalculator();
  EXPECT_FALSE(fake->lastSpecial);
}

}  // namespace
}  // namespace DMX
