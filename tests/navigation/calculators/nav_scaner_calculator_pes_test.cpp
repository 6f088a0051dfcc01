// The timestamp seek calculator of audio inside a container, over FFmpeg's program stream whose audio
// starts after the video and ends well before it (FFmpeg's packet table is the truth for where the audio
// must restart) and over small built collections for the edges: time running backwards, no time at all,
// limits around the lead's anchor, and searches that could otherwise go on for ever.
#include "navigation/calculators/nav_scaner_calculator_pes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "navigation/calculators/scan_emulation.h"
#include "support/media.h"

namespace {

using namespace DMX;
using SPL::RefTime;
using SPL::TIME_NONE;
using vqtest::calc::OwnedCollection;
using vqtest::calc::Packet;
using vqtest::calc::ScanEmulation;

constexpr RefTime kMs = 10'000;

// The PES packets of FFmpeg's table in byte order, with PTS in 100 ns; those of the stream with the given
// index are ours.
std::vector<Packet> ProbedPackets(const std::vector<vqtest::ProbePacket>& table, int streamIndex) {
  std::vector<Packet> packets;
  for (const vqtest::ProbePacket& p : table) {
    if (!p.pos) continue;
    const SPL::RefTime t = p.pts ? SPL::PtsToTime(*p.pts) : SPL::TIME_NONE;
    packets.push_back({*p.pos, t, p.streamIndex == streamIndex});
  }
  std::sort(packets.begin(), packets.end(),
            [](const Packet& a, const Packet& b) { return a.position < b.position; });
  return packets;
}

class PesCalculator : public ::testing::Test {
 protected:
  void SetUp() override {
    const SPL::StreamKey key(0, 0xC0, 0, 0, 0);
    auto entry = std::make_unique<SRStreamPES>(&key, 0);
    stream_ = entry.get();
    root_.AddStream(std::move(entry));
    root_.TimeSource = NTS_PTS;
    root_.Bitrate = 1'000'000;
    SetBaseTime(0);
    calc_ = std::make_unique<NavScanerCalculatorPES>(stream_, &c_);
  }
  void SetBaseTime(RefTime t) { stream_->GetProgram()->BaseTime = t; }
  // A new search: the result fields back to none, then the request (media time, or a byte position).
  void Begin(RefTime time, int64_t byte = TIME_NONE) {
    stream_->ResetTimes();
    NavSeekPosition request;
    request.kind = time == TIME_NONE ? kSeekByByte : kSeekByTime;
    request.time = time;
    request.bytePosition = byte;
    calc_->Init(request);
  }
  SPL::Result Lead() {
    int64_t start = TIME_NONE, stop = 0;
    return calc_->Calculate(&start, &stop);
  }
  SPL::Result Follow(int64_t anchorPosition, RefTime anchorTime, int64_t* start = nullptr,
                     int64_t* stop = nullptr) {
    int64_t s = TIME_NONE, e = 0;
    const SPL::Result r = calc_->CalculateFrom(&s, &e, anchorPosition, anchorTime);
    if (start) *start = s;
    if (stop) *stop = e;
    return r;
  }
  // Packets at key 1000 × (i + 1), timed 40 ms apart from first.
  void FillRegular(int count, RefTime first) {
    for (int i = 0; i < count; ++i) c_.Add(1000 * (i + 1), kUnitPesPacket, first + i * 40 * kMs, i > 0);
  }

  SRRoot root_{nullptr};
  SRStreamPES* stream_ = nullptr;
  OwnedCollection c_;
  std::unique_ptr<NavScanerCalculatorPES> calc_;
};

// An input with video and audio whose PES packets FFmpeg has listed: the audio ones are the calculator's,
// the video ones give the lead's anchors.
class AudioRestart : public PesCalculator {
 protected:
  void Load(const std::filesystem::path& file, const std::filesystem::path& table) {
    length_ = static_cast<int64_t>(std::filesystem::file_size(file));
    const auto rows = vqtest::ReadProbePackets(table);
    int audioIndex = -1, videoIndex = -1;
    for (const auto& r : rows) {
      if (audioIndex < 0 && r.codecType == "audio") audioIndex = r.streamIndex;
      if (videoIndex < 0 && r.codecType == "video") videoIndex = r.streamIndex;
    }
    input_ = ProbedPackets(rows, audioIndex);
    for (const Packet& p : ProbedPackets(rows, videoIndex)) {
      if (p.ours && p.time != TIME_NONE) video_.push_back(p);
    }
    for (const Packet& p : input_) {
      if (p.ours) audio_.push_back(p);
    }
    ASSERT_GT(audio_.size(), 20u);
    ASSERT_GT(video_.size(), 20u);
    std::sort(video_.begin(), video_.end(), [](const Packet& a, const Packet& b) { return a.time < b.time; });
    root_.Bitrate =
        static_cast<uint32_t>(length_ * 8 * 10'000'000 / (video_.back().time - video_.front().time));
    // The program's base time is the latest first timestamp of its streams.
    SetBaseTime(std::max(audio_.front().time, video_.front().time));
  }

  // Where the audio must restart for a target on the timestamp scale: the last packet at or before it,
  // output at its distance from the target; before the first packet, the first; after the last, the last
  // at output time 0.
  struct Restart {
    Packet packet;
    RefTime outputTime = 0;
  };
  Restart Truth(RefTime target) const {
    if (target < audio_.front().time) return {audio_.front(), audio_.front().time - target};
    if (target >= audio_.back().time) return {audio_.back(), 0};
    const Packet* q = &audio_.front();
    for (const Packet& p : audio_) {
      if (p.time <= target) q = &p;
    }
    return {*q, q->time - target};
  }
  // The lead's anchor for a target: the timed video packet latest at or before it.
  const Packet& VideoAt(RefTime target) const {
    const Packet* v = &video_.front();
    for (const Packet& p : video_) {
      if (p.time <= target) v = &p;
    }
    return *v;
  }
  void ExpectRestart(RefTime target) {
    const Restart truth = Truth(target);
    EXPECT_EQ(stream_->SeekStartPosition, truth.packet.position);
    EXPECT_EQ(stream_->AnchorPosition, truth.packet.position);
    EXPECT_EQ(stream_->AnchorTime, truth.packet.time);
    EXPECT_EQ(stream_->SupervisorTimestamp, truth.packet.time);
    EXPECT_EQ(stream_->SupervisorOutputTime, truth.outputTime);
  }
  RefTime Base() const { return stream_->GetProgram()->BaseTime; }
  // What the whole-input pass left, less the audio packets between from/10 and to/10 of the input: the
  // first packet after the stretch begins a run of its own.
  void KnowAllBut(int from, int to) {
    c_.Clear();
    c_.FillWhole(input_);
    const auto first = c_.lower_bound(length_ * from / 10), last = c_.lower_bound(length_ * to / 10);
    ASSERT_NE(first, last);
    ASSERT_NE(last, c_.end());
    for (auto it = first; it != last; ++it) delete it->second;
    c_.erase(first, last);
    c_.lower_bound(length_ * to / 10)->second->contiguous = false;
  }

  // The whole-input pass at connection has filled the collection: neither the lead's search nor a
  // follower's needs a range.
  void CheckWhole(RefTime step) {
    c_.FillWhole(input_);
    for (RefTime target = video_.front().time; target <= video_.back().time; target += step) {
      SCOPED_TRACE(target);
      Begin(target - Base());
      ASSERT_EQ(Lead(), kCalcFinished);
      ExpectRestart(target);

      const Packet& anchor = VideoAt(target);
      Begin(0);
      ASSERT_EQ(Follow(anchor.position, anchor.time - Base()), kCalcFinished);
      ExpectRestart(anchor.time);
    }
  }
  // A source that grew: the collection knows the old input and the new end, not the stretch between.
  // Each search starts from that and reads what it needs; then all the searches run in a row over one
  // collection, as repeated seeks leave it.
  void CheckAcrossAStretchNotRead(RefTime step) {
    for (bool fresh : {true, false}) {
      SCOPED_TRACE(fresh ? "fresh" : "accumulated");
      KnowAllBut(2, 6);
      for (RefTime target = video_.front().time; target <= video_.back().time; target += step) {
        SCOPED_TRACE(target);
        if (fresh) KnowAllBut(2, 6);
        const Packet& anchor = VideoAt(target);
        Begin(0);
        ScanEmulation scan(c_, input_, length_);
        const auto outcome = scan.RunFollower(*calc_, anchor.position, anchor.time - Base());
        ASSERT_TRUE(outcome.ended);
        ASSERT_EQ(outcome.result, 0);
        ExpectRestart(anchor.time);
      }
    }
  }

  int64_t length_ = 0;
  std::vector<Packet> input_;  // every packet; the audio ones are ours
  std::vector<Packet> audio_;
  std::vector<Packet> video_;  // by time
};

// The FFmpeg stream: video from 0.54 s to 5.5 s, audio from 1.13 s to 3.1 s.
class LateAudio : public AudioRestart {
 protected:
  void SetUp() override {
    AudioRestart::SetUp();
    Load(vqtest::Media("seek_late_audio.mpg"), vqtest::Media("seek_late_audio.packets.csv"));
    ASSERT_GT(audio_.front().time, video_.front().time + 500 * kMs);
    ASSERT_LT(audio_.back().time + 2 * 1000 * kMs, video_.back().time);
  }
};

TEST_F(LateAudio, RestartsAtTheLastPacketAtOrBeforeTheTarget) { CheckWhole(20 * kMs); }

TEST_F(LateAudio, AudioThatStartsLateKeepsItsFirstPacket) {
  // Plain play from the start: the video anchors at its first picture, 0.6 s before the first audio.
  c_.FillWhole(input_);
  Begin(0);
  ASSERT_EQ(Follow(video_.front().position, video_.front().time - Base()), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, audio_.front().position);
  EXPECT_EQ(stream_->SupervisorOutputTime, audio_.front().time - video_.front().time);
}

TEST_F(LateAudio, FollowsTheLeadAcrossAStretchNotRead) { CheckAcrossAStretchNotRead(20 * kMs); }

// Broadcast recordings: MPEG-2 video with MPEG audio, H.264 with AAC, each audio PID against its video.
class RecordedAudio : public AudioRestart, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AudioRestart::SetUp();
    const auto file = vqtest::Recording(std::string(GetParam()) + ".ts");
    if (!file) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
    Load(*file, vqtest::Media(std::string("rec_") + GetParam() + ".packets.csv"));
  }
};

TEST_P(RecordedAudio, RestartsAtTheLastPacketAtOrBeforeTheTarget) { CheckWhole(37 * kMs); }
TEST_P(RecordedAudio, FollowsTheLeadAcrossAStretchNotRead) { CheckAcrossAStretchNotRead(111 * kMs); }

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedAudio, ::testing::Values("dvb_mpeg2_mp2", "h264_aac"));

// Proposes one range and then finishes: a lead that has read a stretch of the input.
class OneRange final : public NavScanerCalculator {
 public:
  explicit OneRange(int64_t start) : start_(start) {}
  SPL::Result Calculate(int64_t* start, int64_t* stop) override {
    if (done_) return kCalcFinished;
    done_ = true;
    *start = start_;
    *stop = SPL::TIME_NONE;
    return kCalcScanRange;
  }

 private:
  int64_t start_;
  bool done_ = false;
};

TEST_F(LateAudio, PastTheEndOfTheTrackTheSearchWalksBackInAFewReads) {
  c_.FillWhole(input_);
  const Packet& anchor = video_.back();
  // Nothing follows the anchor: the walk starts from the end of the collection, without a read.
  Begin(0);
  ASSERT_EQ(Follow(anchor.position, anchor.time - Base()), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, audio_.back().position);
  EXPECT_EQ(stream_->SupervisorOutputTime, 0);

  // The lead has read the last 40 KB, which holds video only: the audio collection now has scanned-range
  // marks there and a gap in front of them. Crawling back over the gap one twenty-fifth of a second per
  // read would take a dozen ranges.
  const int64_t tail = length_ - 40'000;
  ASSERT_GT(tail, audio_.back().position + 20'000);
  OneRange lead(tail);
  ScanEmulation(c_, input_, length_).RunLead(lead);
  Begin(0);
  ScanEmulation scan(c_, input_, length_);
  const auto outcome = scan.RunFollower(*calc_, anchor.position, anchor.time - Base());
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_LE(outcome.ranges, 6);
  EXPECT_EQ(stream_->SeekStartPosition, audio_.back().position);
  EXPECT_EQ(stream_->SupervisorOutputTime, 0);
}

TEST_F(LateAudio, WithoutTimestampsRestartsAtTheNearestPacket) {
  root_.TimeSource = NTS_NONE;
  for (int64_t p = 0; p < length_; p += 7919) {
    SCOPED_TRACE(p);
    KnowAllBut(3, 7);
    Begin(TIME_NONE, p);
    ScanEmulation scan(c_, input_, length_);
    const auto outcome = scan.RunLead(*calc_);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(outcome.result, 0);
    // Nearest by distance, the earlier at a tie; outside the packets, the first or the last.
    const Packet* best = &audio_.front();
    for (const Packet& a : audio_) {
      const int64_t d = a.position > p ? a.position - p : p - a.position;
      const int64_t bd = best->position > p ? best->position - p : p - best->position;
      if (d < bd) best = &a;
    }
    EXPECT_EQ(stream_->SeekStartPosition, best->position);
    EXPECT_EQ(stream_->AnchorTime, TIME_NONE);
  }
}

TEST_F(PesCalculator, ATargetOnAPacketsTimeIsThatPacket) {
  FillRegular(10, 1000 * kMs);
  Begin(1000 * kMs + 4 * 40 * kMs);
  ASSERT_EQ(Lead(), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 5000);
  EXPECT_EQ(stream_->SupervisorOutputTime, 0);
}

TEST_F(PesCalculator, ByPositionTheNearerPacketWinsAndTheEarlierAtATie) {
  root_.TimeSource = NTS_NONE;
  FillRegular(5, 1000 * kMs);
  for (auto [p, expected] :
       {std::pair<int64_t, int64_t>{1500, 1000}, {1501, 2000}, {3000, 3000}, {9000, 5000}}) {
    SCOPED_TRACE(p);
    Begin(TIME_NONE, p);
    EXPECT_EQ(Lead(), kCalcFinished);
    EXPECT_EQ(stream_->SeekStartPosition, expected);
  }
  // Nothing tells that the bytes before the first packet were read: they are asked for first.
  Begin(TIME_NONE, 10);
  int64_t start = 0, stop = 0;
  EXPECT_EQ(calc_->Calculate(&start, &stop), kCalcScanRange);
  EXPECT_EQ(start, 10 - 5000);
  EXPECT_EQ(stop, TIME_NONE);
}

TEST_F(PesCalculator, TimeRunningBackwardsSwitchesToPositions) {
  for (int i = 0; i < 6; ++i) c_.Add(1000 * (i + 1), kUnitPesPacket, (10 - i) * 1000 * kMs, i > 0);
  Begin(7 * 1000 * kMs);
  int64_t start = 0, stop = 0;
  EXPECT_EQ(calc_->Calculate(&start, &stop), kCalcScanRange);
  EXPECT_EQ(root_.TimeSource, uint32_t{NTS_NONE});
  EXPECT_EQ(stream_->SeekStartPosition, TIME_NONE);
}

TEST_F(PesCalculator, NoTimePassesThrough) {
  FillRegular(10, 1000 * kMs);
  SetBaseTime(900 * kMs);
  // The lead found nothing: its anchor time less the base time, and no position. Nothing to follow.
  Begin(0);
  int64_t start = 0;
  EXPECT_EQ(Follow(TIME_NONE, static_cast<RefTime>(static_cast<uint64_t>(TIME_NONE) - 900 * kMs), &start),
            kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, TIME_NONE);
  // A lead with a position and no time: the packet nearest to it.
  Begin(0);
  EXPECT_EQ(Follow(4400, TIME_NONE), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 4000);
  EXPECT_EQ(stream_->AnchorTime, TIME_NONE);
  // A lead whose program has no base time passes its anchor time less TIME_NONE.
  SetBaseTime(TIME_NONE);
  Begin(0);
  EXPECT_EQ(Follow(4400, static_cast<RefTime>(static_cast<uint64_t>(1080 * kMs) -
                                              static_cast<uint64_t>(TIME_NONE))),
            kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 3000);
  EXPECT_EQ(stream_->AnchorTime, 1080 * kMs);
  // TIME_NONE less TIME_NONE: the lead found nothing.
  Begin(0);
  EXPECT_EQ(Follow(TIME_NONE, 0), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, TIME_NONE);
  SetBaseTime(900 * kMs);
  // A request without time or position.
  Begin(TIME_NONE, TIME_NONE);
  EXPECT_EQ(Lead(), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, TIME_NONE);
  // Without a base time the request's time is the target.
  SetBaseTime(TIME_NONE);
  Begin(1000 * kMs + 2 * 40 * kMs);
  EXPECT_EQ(Lead(), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 3000);
}

TEST_F(PesCalculator, LimitsAroundTheLeadsAnchor) {
  // Packets from byte 5,000,000 on, from 5 s; an anchor more than 2,000,000 bytes before the first one is
  // kept as the start, one at exactly that distance is refined by time.
  for (int i = 0; i < 5; ++i) c_.Add(5'000'000 + 1000 * i, kUnitPesPacket, (5000 + 40 * i) * kMs, i > 0);
  Begin(0);
  EXPECT_EQ(Follow(2'999'999, 5000 * kMs), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 2'999'999);
  EXPECT_EQ(stream_->AnchorTime, TIME_NONE);
  Begin(0);
  EXPECT_EQ(Follow(3'000'000, 5000 * kMs), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 5'000'000);
  EXPECT_EQ(stream_->AnchorTime, 5000 * kMs);
  // A unit more than 3 s from the target ends the follower without a result; the lead knows no such limit
  // and starts at the first packet.
  Begin(0);
  EXPECT_EQ(Follow(4'999'000, 1000 * kMs), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, TIME_NONE);
  Begin(1000 * kMs);
  EXPECT_EQ(Lead(), kCalcFinished);
  EXPECT_EQ(stream_->SeekStartPosition, 5'000'000);
  EXPECT_EQ(stream_->SupervisorOutputTime, 4000 * kMs);
}

TEST_F(PesCalculator, ARangeThatAddsNothingFailsWhenProposedAgain) {
  // Two runs with a gap between them, the second without times; the follower finds nothing timed after
  // the anchor, and its walk back stops at the gap and asks for the bytes in front of it. A parser that
  // finds nothing there leaves the collection as it was: the search fails instead of asking for ever.
  for (int i = 0; i < 4; ++i) c_.Add(1000 * (i + 1), kUnitPesPacket, (1000 + 40 * i) * kMs, i > 0);
  for (int i = 0; i < 4; ++i) c_.Add(900'000 + 1000 * i, kUnitPesPacket, TIME_NONE, i > 0);
  for (uint32_t rate : {8'000'000u, 0u}) {
    SCOPED_TRACE(rate);
    root_.Bitrate = rate;
    Begin(0);
    int64_t first = TIME_NONE, firstStop = TIME_NONE;
    SPL::Result r = Follow(900'500, 3000 * kMs, &first, &firstStop);
    ASSERT_EQ(r, kCalcScanRange);
    EXPECT_LT(first, 900'000);  // a zero rate still backs off
    EXPECT_GE(first, 4000);     // never past the unit before the gap
    EXPECT_EQ(firstStop, 900'100);
    int asks = 1;
    for (; r == kCalcScanRange && asks < 100; ++asks) {
      int64_t start = TIME_NONE, stop = TIME_NONE;
      r = Follow(900'500, 3000 * kMs, &start, &stop);
      if (r == kCalcScanRange) {
        EXPECT_EQ(start, first);
      }
    }
    EXPECT_EQ(r, SPL::rc::kFail);
    EXPECT_LT(asks, 20);
  }
}

TEST_F(PesCalculator, EverySearchEndsWhateverTheInput) {
  // Inputs of packets at random places with random times (some missing, some running backwards), of
  // which the collection knows a random part in random runs, searched for random targets, by time and by
  // position, as lead and as follower.
  std::mt19937 random(8);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int64_t length = pick(1000, 3'000'000);
    std::vector<Packet> input;
    for (int64_t n = pick(0, 120); n > 0; --n) {
      const RefTime t = pick(0, 9) == 0 ? TIME_NONE : pick(0, 100) * 40 * kMs;
      input.push_back({pick(0, length - 1), t, pick(0, 3) != 0});
    }
    std::sort(input.begin(), input.end(),
              [](const Packet& a, const Packet& b) { return a.position < b.position; });
    c_.Clear();
    for (const Packet& p : input) {
      if (p.ours && pick(0, 2) != 0) c_.Add(p.position, kUnitPesPacket, p.time, pick(0, 4) != 0);
    }
    for (int64_t n = pick(0, 4); n > 0; --n)
      c_.Add(pick(0, length), kUnitScanMarker, TIME_NONE, pick(0, 1) != 0);
    root_.TimeSource = pick(0, 1) ? NTS_PTS : NTS_NONE;
    root_.Bitrate = static_cast<uint32_t>(pick(0, 1) ? 0 : pick(1, 20'000'000));
    SetBaseTime(pick(0, 3) == 0 ? TIME_NONE : pick(0, 50) * 40 * kMs);

    Begin(pick(0, 4) == 0 ? TIME_NONE : pick(-1000, 5000) * kMs,
          pick(0, 4) == 0 ? TIME_NONE : pick(-100, length + 100));
    const auto lead = ScanEmulation(c_, input, length).RunLead(*calc_);
    ASSERT_TRUE(lead.ended);
    Begin(0);
    const int64_t anchor = pick(0, 4) == 0 ? TIME_NONE : pick(0, length);
    const RefTime anchorTime = pick(0, 4) == 0 ? TIME_NONE : pick(0, 5000) * kMs;
    const auto follower = ScanEmulation(c_, input, length).RunFollower(*calc_, anchor, anchorTime);
    ASSERT_TRUE(follower.ended);
  }
}

}  // namespace
