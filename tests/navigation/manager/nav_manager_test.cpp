// The navigation manager over the whole portable half, driven as the filter drives it: detection and the
// connect-time analysis, seeks through the seeking state in every format, stop times, rates, repeats, the
// end, reverse play pass by pass, a growing source, the application's seek callbacks and an outside index.
// The outputs' recordings are compared with where and when FFmpeg put each picture.
#include "navigation/manager/nav_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/support/nav_driver.h"
#include "navigation/support/table_index_source.h"
#include "support/engine_inputs.h"
#include "support/media.h"
#include "support/sl_builders.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;
using vqtest::Media;
using vqtest::MemoryByteSource;
using vqtest::NavDriver;
using vqtest::ReadFile;
using vqtest::RecordedRange;

constexpr int64_t kSecond = 10'000'000;

// A video frame as ffprobe shows it, in display order.
struct Frame {
  bool key = false;
  int64_t time = 0;  // 100 ns
  int64_t position = -1;
  char type = '?';
};

std::vector<Frame> ReadFrames(const std::string& name) {
  std::ifstream in(Media(name + ".frames.csv"));
  std::vector<Frame> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream row(line);
    std::string key, time, pos, type;
    std::getline(row, key, ',');
    std::getline(row, time, ',');
    std::getline(row, pos, ',');
    std::getline(row, type, ',');
    Frame f;
    f.key = key == "1";
    if (time != "N/A") {
      f.time = static_cast<int64_t>(std::llround(std::stod(time) * 1e7));
    } else if (frames.size() >= 2) {
      // The last picture of a raw stream has no time of its own: it follows the one before.
      f.time = 2 * frames.back().time - frames[frames.size() - 2].time;
    } else {
      continue;
    }
    f.position = pos == "N/A" ? -1 : std::stoll(pos);
    f.type = type.empty() ? '?' : type[0];
    frames.push_back(f);
  }
  return frames;
}

std::vector<RecordedRange> Timed(const vqtest::DriverOutput& output) {
  std::vector<RecordedRange> timed;
  for (const RecordedRange& r : output.sink.Ranges()) {
    if (r.time != TIME_NONE) timed.push_back(r);
  }
  return timed;
}

class NavManagerTest : public ::testing::Test {
 protected:
  void Open(const std::string& name, vqtest::SourceFaults faults = {}) {
    source = std::make_unique<MemoryByteSource>(ReadFile(Media(name)), faults);
    ASSERT_EQ(driver.Connect(*source), SPL::rc::kOk);
    ASSERT_TRUE(driver.Manager().IsReady());
  }
  int64_t Duration() {
    int64_t d = 0;
    EXPECT_EQ(driver.Seeking().GetDuration(&d), SPL::rc::kOk);
    return d;
  }
  vqtest::DriverOutput* Video() {
    for (auto& o : driver.Engine().Outputs()) {
      if (o->pinKind >= OutputPinKind::kVideoMPEG) return o.get();
    }
    return nullptr;
  }
  vqtest::DriverOutput* Audio() {
    for (auto& o : driver.Engine().Outputs()) {
      if (o->pinKind < OutputPinKind::kVideoMPEG) return o.get();
    }
    return nullptr;
  }

  NavDriver driver;
  std::unique_ptr<MemoryByteSource> source;
};

TEST_F(NavManagerTest, ConnectionSetsTheTimeSourceAndTheBitRate) {
  Open("navseek_ps_open.mpg");
  EXPECT_EQ(driver.Registry().TimestampsUsable, 1);
  EXPECT_EQ(driver.Registry().TimeSource, NTS_PTS);
  EXPECT_GT(driver.Manager().GetBitRate(), 0u);
  EXPECT_NE(driver.BaseTimeReported(), TIME_NONE);
  EXPECT_NEAR(static_cast<double>(Duration()), 3.0 * kSecond, 0.04 * 3 * kSecond);
  EXPECT_EQ(driver.Seeking().frameDuration, 400'000u);
}

TEST_F(NavManagerTest, RawVideoHasNoTimestampsAndADurationNearTheTruth) {
  Open("navseek_es.m2v");
  EXPECT_EQ(driver.Registry().TimestampsUsable, 0);
  EXPECT_NE(driver.Registry().TimeSource, NTS_PTS);
  EXPECT_NEAR(static_cast<double>(Duration()), 3.0 * kSecond, 4 * 400'000.0);
}

// Where a delivered range lies in the input: all its bytes are found there (the clip's moving counter makes
// every coded picture differ somewhere).
int64_t FindInInput(const std::vector<uint8_t>& input, const uint8_t* data, uint32_t length) {
  const auto it = std::search(input.begin(), input.end(), data, data + length);
  return it == input.end() ? -1 : static_cast<int64_t>(it - input.begin());
}

// The ffprobe frame whose packet holds the picture header at position: the last one starting at or before it.
const Frame* FrameAt(const std::vector<Frame>& frames, int64_t position) {
  const Frame* best = nullptr;
  for (const Frame& f : frames) {
    if (f.position >= 0 && f.position <= position && (!best || f.position > best->position)) best = &f;
  }
  return best;
}

// The picture a delivered MPEG video range carries, by its picture start code (ISO/IEC 13818-2, 6.2.3).
const Frame* PictureOf(const std::vector<uint8_t>& input, const std::vector<Frame>& frames,
                       const vqtest::DriverOutput& video, const RecordedRange& r) {
  const uint8_t* data = video.sink.Joined().data() + r.offset;
  const int64_t at = FindInInput(input, data, r.length);
  if (at < 0) return nullptr;
  static constexpr uint8_t kPictureStart[] = {0, 0, 1, 0};
  const uint8_t* header = std::search(data, data + r.length, kPictureStart, kPictureStart + 4);
  if (header == data + r.length) return nullptr;
  return FrameAt(frames, at + (header - data));
}

// A seek to the middle of pictures of a raw MPEG-2 clip with open GOPs: playback restarts at an I picture at
// or before the target, the target is stamped 0 and every later picture by its display time.
TEST_F(NavManagerTest, ASeekToTheMiddleOfAPictureStampsItZero) {
  Open("navseek_es.m2v");
  const std::vector<uint8_t> input = ReadFile(Media("navseek_es.m2v"));
  const std::vector<Frame> frames = ReadFrames("navseek_es.m2v");
  ASSERT_GT(frames.size(), 40u);
  vqtest::DriverOutput* video = Video();
  ASSERT_TRUE(video);
  driver.Start();
  for (size_t k : {size_t{1}, size_t{5}, size_t{13}, size_t{26}, size_t{40}, frames.size() - 2}) {
    SCOPED_TRACE(k);
    const int64_t target = frames[k].time - frames[0].time + 200'000;
    ASSERT_EQ(driver.SeekTo(target), SPL::rc::kOk);
    const std::vector<RecordedRange> timed = Timed(*video);
    ASSERT_FALSE(timed.empty());
    const RecordedRange& first = video->sink.Ranges().front();
    const int64_t restart = FindInInput(input, video->sink.Joined().data() + first.offset, first.length);
    const Frame* opening = FrameAt(frames, restart);
    ASSERT_TRUE(opening);
    EXPECT_TRUE(opening->key) << "restarts at " << restart;
    EXPECT_LE(restart, frames[k].position);
    bool targetAtZero = false;
    for (const RecordedRange& r : timed) {
      const Frame* picture = PictureOf(input, frames, *video, r);
      if (!picture) continue;  // the sequence headers in front of the first picture
      if (r.time >= 0) {
        EXPECT_NEAR(r.time, picture->time - frames[k].time, 10'000);
      }
      targetAtZero |= r.time == 0 && picture == &frames[k];
    }
    EXPECT_TRUE(targetAtZero);
  }
}

// In a container the seek's list stamps the pictures of the group it restarts with, and every picture after
// them keeps the time of its own packet: the one that opens the next group too, though it is the one that
// ends the list. Each picture has a PES packet of its own here, so the packet tells the picture.
TEST_F(NavManagerTest, InAContainerEveryPictureFromTheRestartOnIsTimed) {
  Open("navseek_ts_mpeg2.ts");
  const std::vector<Frame> frames = ReadFrames("navseek_ts_mpeg2.ts");
  ASSERT_GT(frames.size(), 40u);
  vqtest::DriverOutput* video = Video();
  ASSERT_TRUE(video);
  driver.Start();
  const Frame& target = frames[30];
  ASSERT_EQ(driver.SeekTo(target.time - frames[0].time), SPL::rc::kOk);
  ASSERT_FALSE(video->sink.Ranges().empty());
  const int64_t restart = video->sink.Ranges().front().position;
  static constexpr uint8_t kPictureStart[] = {0, 0, 1, 0};  // ISO/IEC 13818-2, 6.2.3
  std::map<const Frame*, int> timed;
  for (const RecordedRange& r : Timed(*video)) {
    const uint8_t* data = video->sink.Joined().data() + r.offset;
    if (std::search(data, data + r.length, kPictureStart, kPictureStart + 4) == data + r.length) continue;
    const Frame* picture = FrameAt(frames, r.position);
    ASSERT_TRUE(picture);
    ++timed[picture];
    EXPECT_EQ(r.time, picture->time - target.time) << "the picture at " << picture->position;
  }
  int pictures = 0;
  for (const Frame& f : frames) {
    if (f.position < restart - 188) continue;
    ++pictures;
    EXPECT_EQ(timed[&f], 1) << "the picture at " << f.position;
  }
  EXPECT_GT(pictures, 12);
}

// MPEG-2 video at 15 frames a second is coded as frame_rate_code 3 (25) with the sequence extension's factor
// 3/5 (ISO/IEC 13818-2, 6.3.5): raw and in a transport stream, the duration is the clip's 24 s, and a seek
// anywhere restarts at the intra picture the target needs, with every timed picture at its own time from
// the target picture's, as FFmpeg reads them.
struct ScaledRateClip {
  const char* name;
  bool container;
  friend void PrintTo(const ScaledRateClip& c, std::ostream* os) { *os << c.name; }
};

class ScaledFrameRate : public NavManagerTest, public ::testing::WithParamInterface<ScaledRateClip> {};

TEST_P(ScaledFrameRate, GivesTheDurationAndEverySeekLandsOnItsPicture) {
  const ScaledRateClip& clip = GetParam();
  Open(clip.name);
  const std::vector<uint8_t> input = ReadFile(Media(clip.name));
  std::vector<Frame> frames = ReadFrames(clip.name);
  ASSERT_EQ(frames.size(), 360u);
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.time < b.time; });
  constexpr int64_t kFrame = 666'667;
  EXPECT_EQ(driver.Seeking().frameDuration, 666'666u);
  // Within a picture of the clip's 24 s (a container's timestamps span it less its last picture).
  EXPECT_NEAR(static_cast<double>(Duration()), 24.0 * kSecond, kFrame);
  vqtest::DriverOutput* video = Video();
  ASSERT_TRUE(video);
  driver.Start();
  for (const int64_t target : {int64_t{7'300'000}, int64_t{73'000'000}, int64_t{199'000'000},
                               int64_t{143'400'000}, int64_t{239'000'000}}) {
    SCOPED_TRACE(target);
    const auto shown = std::upper_bound(frames.begin(), frames.end(), frames[0].time + target,
                                        [](int64_t t, const Frame& f) { return t < f.time; }) -
                       1;
    ASSERT_EQ(driver.SeekTo(target), SPL::rc::kOk);
    const std::vector<RecordedRange> timed = Timed(*video);
    ASSERT_FALSE(timed.empty());
    // A raw stream comes out as one stretch of the input from the restart on; its first bytes, a sequence
    // and a GOP header, occur once. A container's ranges carry their packet's position.
    const RecordedRange& first = video->sink.Ranges().front();
    const int64_t restart =
        clip.container ? first.position
                       : FindInInput(input, video->sink.Joined().data() + first.offset, first.length);
    const Frame* opening = FrameAt(frames, restart);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->type, 'I') << "restarts at " << restart;
    EXPECT_LE(restart, shown->position);
    int pictures = 0;
    bool targetAtZero = false;
    static constexpr uint8_t kPictureStart[] = {0, 0, 1, 0};  // ISO/IEC 13818-2, 6.2.3
    for (const RecordedRange& r : timed) {
      const uint8_t* data = video->sink.Joined().data() + r.offset;
      const uint8_t* header = std::search(data, data + r.length, kPictureStart, kPictureStart + 4);
      if (header == data + r.length) continue;  // the sequence headers in front of the first picture
      const int64_t at = clip.container
                             ? r.position
                             : restart + static_cast<int64_t>(r.offset - first.offset) + (header - data);
      const Frame* picture = FrameAt(frames, at);
      ASSERT_TRUE(picture);
      ++pictures;
      EXPECT_NEAR(r.time, picture->time - shown->time, 1'000) << "the picture at " << picture->position;
      targetAtZero |= r.time == 0 && picture->position == shown->position;
    }
    EXPECT_TRUE(targetAtZero);
    EXPECT_GE(pictures, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, ScaledFrameRate,
                         ::testing::Values(ScaledRateClip{"navseek_es_15fps.m2v", false},
                                           ScaledRateClip{"navseek_ts_15fps.ts", true}),
                         [](const auto& info) { return vqtest::TestName(info.param.name); });

// In a container the audio restarts with the video: its first timed frame lies within a picture's duration of
// the target, and the video's target picture is stamped 0.
TEST_F(NavManagerTest, AudioRestartsInStepWithTheVideo) {
  for (const char* name : {"navseek_ps_open.mpg", "navseek_ps_closed.mpg", "navseek_ts_h264.ts"}) {
    SCOPED_TRACE(name);
    NavDriver seek;
    MemoryByteSource memory(ReadFile(Media(name)));
    ASSERT_EQ(seek.Connect(memory), SPL::rc::kOk);
    seek.Start();
    for (int64_t target : {kSecond / 2 + 200'000, kSecond + 300'000, 2 * kSecond + 100'000}) {
      ASSERT_EQ(seek.SeekTo(target), SPL::rc::kOk);
      vqtest::DriverOutput* video = nullptr;
      vqtest::DriverOutput* audio = nullptr;
      for (auto& o : seek.Engine().Outputs()) {
        (o->pinKind >= OutputPinKind::kVideoMPEG ? video : audio) = o.get();
      }
      ASSERT_TRUE(video && audio);
      const std::vector<RecordedRange> pictures = Timed(*video);
      const std::vector<RecordedRange> frames = Timed(*audio);
      ASSERT_FALSE(pictures.empty());
      ASSERT_FALSE(frames.empty());
      bool zero = false;
      for (const RecordedRange& r : pictures) zero |= r.time == 0;
      EXPECT_TRUE(zero) << target;
      EXPECT_NEAR(static_cast<double>(frames.front().time), 0.0, 400'000.0) << target;
    }
  }
}

// Seeks on both sides of a wrap of the 33-bit clock, which FFmpeg's times place at 0 (12.3 s in): one lands
// 3.6 s after the wrap; one aims 30 ms before it, so that its group begins before the wrap and ends after
// it and the audio restarts across it. Each restarts at the key picture of the group that shows the target,
// stamps the picture on show at the target 0, and times every picture by FFmpeg's unwrapped time less that
// picture's, to a tick of the 90 kHz clock. The audio restarts at 0 with its last packet at or before the
// target, and times every later packet the same way.
TEST_F(NavManagerTest, SeeksAcrossAWrapOfTheClockRestartAtTheRightPictureWithFFmpegsTimes) {
  constexpr int64_t kTick = 112;
  for (const std::string name : {"eng_wrap_m2v", "eng_wrap_h264"}) {
    SCOPED_TRACE(name);
    NavDriver seek;
    MemoryByteSource memory(ReadFile(Media(name + ".ts")));
    ASSERT_EQ(seek.Connect(memory), SPL::rc::kOk);
    const std::vector<Frame> frames = ReadFrames(name + ".ts");
    const std::vector<vqtest::ProbePacket> packets = vqtest::ReadProbePackets(Media(name + ".packets.csv"));
    ASSERT_GT(frames.size(), 500u);
    ASSERT_LT(frames.front().time, -12 * kSecond);
    seek.Start();
    for (const int64_t fromWrap : {int64_t{-300'000}, 36 * kSecond / 10}) {
      SCOPED_TRACE(fromWrap);
      ASSERT_EQ(seek.SeekTo(fromWrap - frames.front().time), SPL::rc::kOk);
      vqtest::DriverOutput* video = nullptr;
      vqtest::DriverOutput* audio = nullptr;
      for (auto& o : seek.Engine().Outputs())
        (o->pinKind >= OutputPinKind::kVideoMPEG ? video : audio) = o.get();
      ASSERT_TRUE(video && audio);
      // The picture on show at the target, and the key picture that opens its group in the stream.
      const Frame* shown = nullptr;
      for (const Frame& f : frames) {
        if (f.time <= fromWrap && (!shown || f.time > shown->time)) shown = &f;
      }
      ASSERT_TRUE(shown);
      const Frame* key = nullptr;
      for (const Frame& f : frames) {
        if (f.key && f.position <= shown->position && (!key || f.position > key->position)) key = &f;
      }
      ASSERT_TRUE(key);
      const std::vector<RecordedRange> pictures = Timed(*video);
      ASSERT_FALSE(pictures.empty());
      EXPECT_EQ(FrameAt(frames, pictures.front().position), key);
      bool shownTimed = false;
      for (const RecordedRange& r : pictures) {
        const Frame* picture = FrameAt(frames, r.position);
        ASSERT_TRUE(picture);
        EXPECT_NEAR(r.time, picture->time - shown->time, kTick) << "the picture at " << picture->position;
        shownTimed |= picture == shown;
      }
      EXPECT_TRUE(shownTimed);
      const std::vector<RecordedRange> frameTimes = Timed(*audio);
      ASSERT_FALSE(frameTimes.empty());
      for (const RecordedRange& r : frameTimes) {
        const vqtest::ProbePacket* packet = nullptr;
        for (const vqtest::ProbePacket& p : packets) {
          if (p.streamIndex == 1 && p.pos && *p.pos <= r.position && (!packet || *p.pos > *packet->pos))
            packet = &p;
        }
        ASSERT_TRUE(packet && packet->pts);
        const int64_t time = SPL::PtsToTime(*packet->pts) - shown->time;
        if (&r == &frameTimes.front()) {
          EXPECT_EQ(r.time, 0);
          EXPECT_LE(time, 0);
        } else {
          EXPECT_NEAR(r.time, time, kTick) << "the packet at " << *packet->pos;
        }
      }
    }
  }
}

// A seek while stopped is searched and kept; streaming then starts there, answered from the record.
TEST_F(NavManagerTest, ASeekWhileStoppedTakesEffectWhenStreamingStarts) {
  Open("navseek_ps_open.mpg");
  ASSERT_EQ(driver.SeekStopped(kSecond + kSecond / 2), SPL::rc::kOk);
  EXPECT_TRUE(driver.Passes().empty());
  const NavSegment searched = driver.Manager().GetSegment();
  EXPECT_EQ(searched.startTime, kSecond + kSecond / 2);
  driver.Start();
  ASSERT_EQ(driver.Passes().size(), 1u);
  EXPECT_EQ(driver.Passes()[0].start, searched.startPosition);
  bool zero = false;
  for (const RecordedRange& r : Timed(*Video())) zero |= r.time == 0;
  EXPECT_TRUE(zero);
}

TEST_F(NavManagerTest, FramesAndBytesSeekAsTimeDoes) {
  Open("navseek_es.m2v");
  const std::vector<Frame> frames = ReadFrames("navseek_es.m2v");
  vqtest::DriverOutput* video = Video();
  driver.Start();
  ASSERT_EQ(driver.SeekTo(20 * 400'000 + 200'000), SPL::rc::kOk);
  const int64_t byTime = video->sink.Ranges().front().position;
  ASSERT_EQ(driver.Seeking().ChangeTimeFormat(NavTimeFormat::kFrame), SPL::rc::kOk);
  EXPECT_NEAR(static_cast<double>(Duration()), static_cast<double>(frames.size()), 4.0);
  ASSERT_EQ(driver.SeekTo(20), SPL::rc::kOk);
  EXPECT_EQ(video->sink.Ranges().front().position, byTime);
  ASSERT_EQ(driver.Seeking().ChangeTimeFormat(NavTimeFormat::kByte), SPL::rc::kOk);
  EXPECT_NEAR(static_cast<double>(Duration()), static_cast<double>(source->GetLength()), 16.0);
  ASSERT_EQ(driver.SeekTo(frames[20].position), SPL::rc::kOk);
  EXPECT_LE(video->sink.Ranges().front().position, frames[20].position);
  int64_t current = 0;
  ASSERT_EQ(driver.Seeking().GetCurrentPosition(&current), SPL::rc::kOk);
  EXPECT_EQ(current, driver.Passes().back().start);
}

TEST_F(NavManagerTest, RepeatsAreAnsweredFromTheRecordAndAFailedSearchIsNotRecorded) {
  Open("navseek_ps_open.mpg");
  driver.Start();
  ASSERT_EQ(driver.SeekTo(kSecond), SPL::rc::kOk);
  const NavSegment first = driver.Manager().GetSegment();
  ASSERT_EQ(driver.SeekTo(kSecond), SPL::rc::kOk);
  EXPECT_EQ(driver.Manager().GetSegment().startPosition, first.startPosition);
  EXPECT_EQ(driver.Passes().back().start, driver.Passes()[driver.Passes().size() - 2].start);
  // Beyond the end: refused, and the seeking state keeps the last position.
  EXPECT_EQ(driver.SeekTo(Duration() + 1), SPL::rc::kInvalidArg);
  int64_t current = 0;
  driver.Seeking().GetPositions(&current, nullptr);
  EXPECT_EQ(current, kSecond);
  // The very end is a position like any other, and the search ends.
  EXPECT_EQ(driver.SeekTo(Duration()), SPL::rc::kOk);
  EXPECT_EQ(driver.Registry().TimeSource, NTS_PTS);
}

TEST_F(NavManagerTest, AFailedSearchIsNotRepeatedFromTheRecord) {
  Open("navseek_ps_open.mpg");
  driver.Start();
  // An outside index of a stream that is not there: every search through it fails.
  auto index = std::make_unique<vqtest::TableIndexSource>(
      vqtest::TableIndexSource::Pattern("IPPP", 40, 400'000, 1000));
  index->streamId = 0xEF;
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(std::move(index)), SPL::rc::kOk);
  const size_t passes = driver.Passes().size();
  EXPECT_EQ(driver.SeekTo(kSecond), SPL::rc::kFail);
  EXPECT_EQ(driver.Passes().size(), passes);  // the input was not moved
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(nullptr), SPL::rc::kOk);
  ASSERT_EQ(driver.SeekTo(kSecond), SPL::rc::kOk);
  EXPECT_GT(driver.Passes().back().start, 0);
  const std::vector<Naw_SEEK_POSITION> pictures = Video()->entry->PictureTimes;
  ASSERT_FALSE(pictures.empty());

  // A seek that fails after a good one: streaming again repeats the good one by a new search, since the
  // failure has rewritten the streams' results.
  index = std::make_unique<vqtest::TableIndexSource>(
      vqtest::TableIndexSource::Pattern("IPPP", 40, 400'000, 1000));
  index->streamId = 0xEF;
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(std::move(index)), SPL::rc::kOk);
  EXPECT_EQ(driver.SeekTo(kSecond + kSecond / 5), SPL::rc::kFail);
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(nullptr), SPL::rc::kOk);
  driver.Start();
  EXPECT_EQ(driver.Manager().GetSegment().startTime, kSecond);
  EXPECT_EQ(Video()->entry->PictureTimes.size(), pictures.size());
  EXPECT_FALSE(Timed(*Video()).empty());
}

TEST_F(NavManagerTest, WithoutTheScanASeekGoesByTheBitRateAndASettingCanFixTheDuration) {
  Open("navseek_ps_open.mpg");
  driver.Config().DisableNavigationScan = true;
  driver.Start();
  ASSERT_EQ(driver.SeekTo(kSecond, 2 * kSecond), SPL::rc::kOk);
  const int64_t rate = driver.Manager().GetBitRate();
  EXPECT_EQ(driver.Passes().back().start, kSecond * rate / 80'000'000);
  EXPECT_EQ(driver.Passes().back().stop, NavSegment::kOpenStop);
  // Each seek writes the streams' results from its own request, its stop included, and a stop asked twice
  // (the record answers the second) is gone with the next seek.
  for (SRStream* s : driver.Registry().GetStreams()) EXPECT_EQ(s->SegmentStopTime, kSecond);
  ASSERT_EQ(driver.SeekTo(kSecond / 2, kSecond), SPL::rc::kOk);
  ASSERT_EQ(driver.SeekTo(kSecond / 2, kSecond), SPL::rc::kOk);
  for (SRStream* s : driver.Registry().GetStreams()) EXPECT_EQ(s->SegmentStopTime, kSecond / 2);
  ASSERT_EQ(driver.SeekTo(kSecond), SPL::rc::kOk);
  for (SRStream* s : driver.Registry().GetStreams()) EXPECT_EQ(s->SegmentStopTime, TIME_NONE);

  // "External specified duration": every duration query takes the bit rate from it.
  StoreSetting(driver.Config().ExternalSpecifiedDuration, int64_t{6} * kSecond);
  EXPECT_NEAR(static_cast<double>(Duration()), 6.0 * kSecond, 1e4);
  EXPECT_EQ(driver.Manager().GetBitRate(),
            static_cast<uint32_t>(source->GetLength() * 80'000'000 / (6 * kSecond)));
}

TEST_F(NavManagerTest, AStopEndsTheOutputsAndARateScalesTheTimes) {
  Open("navseek_ps_open.mpg");
  driver.Start();
  ASSERT_EQ(driver.SeekTo(kSecond, kSecond + kSecond / 2), SPL::rc::kOk);
  for (SRStream* s : driver.Registry().GetStreams()) EXPECT_EQ(s->SegmentStopTime, kSecond / 2);
  for (auto& o : driver.Engine().Outputs()) {
    const std::vector<RecordedRange> timed = Timed(*o);
    ASSERT_FALSE(timed.empty()) << o->name;
    EXPECT_LE(timed.back().time, kSecond / 2 + 400'000) << o->name;
    EXPECT_GE(o->sink.endOfStreams, 1);
  }
  // A stop within three frames of the end is no stop.
  ASSERT_EQ(driver.SeekTo(kSecond, Duration() - 400'000), SPL::rc::kOk);
  for (SRStream* s : driver.Registry().GetStreams()) EXPECT_EQ(s->SegmentStopTime, TIME_NONE);

  ASSERT_EQ(driver.ChangeRate(2.0), SPL::rc::kOk);
  const std::vector<RecordedRange> timed = Timed(*Video());
  ASSERT_GT(timed.size(), 10u);
  int64_t largest = 0;
  for (const RecordedRange& r : timed) largest = std::max(largest, r.time);
  EXPECT_NEAR(static_cast<double>(largest), (Duration() - kSecond) / 2.0, 2 * 400'000.0);
  EXPECT_EQ(driver.Seeking().SetRate(0.0), SPL::rc::kInvalidArg);
  EXPECT_EQ(driver.Seeking().GetRate(), 2.0);
}

// Reverse play: every pass starts one group of pictures earlier than the one before, without a flush, until
// the first group, and then end of stream goes out.
TEST_F(NavManagerTest, ReversePlayStepsBackGroupByGroupAndEnds) {
  for (const char* name : {"navseek_es.m2v", "navseek_ps_open.mpg", "navseek_ps_closed.mpg"}) {
    SCOPED_TRACE(name);
    NavDriver reverse;
    auto input = std::make_unique<MemoryByteSource>(ReadFile(Media(name)));
    ASSERT_EQ(reverse.Connect(*input), SPL::rc::kOk);
    reverse.Start();
    ASSERT_EQ(reverse.ChangeRate(-1.0), SPL::rc::kOk);
    // From the start there is nothing earlier: one pass, then the end.
    EXPECT_EQ(reverse.Passes().size(), 2u);
    reverse.ClearPasses();
    int64_t duration = 0;
    ASSERT_EQ(reverse.Seeking().GetDuration(&duration), SPL::rc::kOk);
    ASSERT_EQ(reverse.SeekTo(duration - kSecond / 5), SPL::rc::kOk);
    const auto& passes = reverse.Passes();
    ASSERT_GT(passes.size(), 2u);
    EXPECT_TRUE(passes.front().flushed);
    for (size_t i = 0; i < passes.size(); ++i) {
      EXPECT_GT(passes[i].stop, passes[i].start) << i;  // the first pass too: it reads after the step
      if (i == 0) continue;
      EXPECT_FALSE(passes[i].flushed);
      EXPECT_LT(passes[i].start, passes[i - 1].start) << i;
    }
    EXPECT_LT(passes.back().start, 4096);  // the first group
    if (std::string(name) == "navseek_es.m2v") {
      // Every earlier group, none skipped, each pass reaching at least to the next group's start.
      std::vector<int64_t> keys;
      for (const Frame& f : ReadFrames(name)) {
        if (f.key) keys.push_back(f.position);
      }
      std::sort(keys.begin(), keys.end());
      auto k = std::find(keys.begin(), keys.end(), passes.front().start);
      ASSERT_NE(k, keys.end());
      for (const NavDriver::Pass& pass : passes) {
        ASSERT_NE(k, keys.end());
        EXPECT_EQ(pass.start, *k);
        if (k + 1 != keys.end()) {
          EXPECT_GE(pass.stop, *(k + 1));
        }
        if (k == keys.begin()) break;
        --k;
      }
      EXPECT_EQ(
          passes.size(),
          static_cast<size_t>(std::find(keys.begin(), keys.end(), passes.front().start) - keys.begin()) + 1);
    }
    EXPECT_FALSE(reverse.Stuck());
    for (auto& o : reverse.Engine().Outputs()) EXPECT_GE(o->sink.endOfStreams, 1);
    // Streaming again repeats the request: reverse play runs afresh from its start, not from where the
    // steps left the calculators.
    const std::vector<NavDriver::Pass> first = passes;
    reverse.ClearPasses();
    reverse.Start();
    ASSERT_EQ(reverse.Passes().size(), first.size());
    EXPECT_EQ(reverse.Passes().front().start, first.front().start);
    // Reverse play's end leaves timestamps in use.
    if (reverse.Registry().TimestampsUsable) {
      EXPECT_EQ(reverse.Registry().TimeSource, NTS_PTS);
    }
  }
}

// PVA carries its video without a video stream_id; the registry's kind tells it, and reverse play works.
TEST_F(NavManagerTest, ReversePlayWorksOnPva) {
  const vqtest::PackedInput pva =
      vqtest::PackPva(ReadFile(Media("pva_video.m2v")), ReadFile(Media("pva_audio.mp2")));
  source = std::make_unique<MemoryByteSource>(pva.file);
  ASSERT_EQ(driver.Connect(*source), SPL::rc::kOk);
  ASSERT_TRUE(Video());
  driver.Start();
  ASSERT_EQ(driver.ChangeRate(-1.0), SPL::rc::kOk);
  driver.ClearPasses();
  ASSERT_EQ(driver.SeekTo(Duration() - kSecond / 5), SPL::rc::kOk);
  const auto& passes = driver.Passes();
  ASSERT_GT(passes.size(), 2u);
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_LT(passes[i].start, passes[i - 1].start) << i;
  EXPECT_FALSE(driver.Stuck());
}

TEST_F(NavManagerTest, AGrowingSourceExtendsTheDurationAndCanBeSoughtInItsNewPart) {
  const std::vector<uint8_t> bytes = ReadFile(Media("navseek_ps_open.mpg"));
  const int64_t length = static_cast<int64_t>(bytes.size());
  source = std::make_unique<MemoryByteSource>(bytes);
  MemoryByteSource growing(bytes, {.available = length / 3});
  ASSERT_EQ(driver.Connect(*source, {}, &growing), SPL::rc::kOk);
  const int64_t before = Duration();
  EXPECT_LT(before, 2 * kSecond);
  // A target beyond what has arrived is refused.
  EXPECT_EQ(driver.SeekTo(before + kSecond / 2), SPL::rc::kInvalidArg);
  growing.GrowTo(length);
  const int64_t after = Duration();
  EXPECT_GT(after, before + kSecond / 2);
  EXPECT_NEAR(static_cast<double>(after), 3.0 * kSecond, 0.04 * 3 * kSecond);
  driver.Start();
  ASSERT_EQ(driver.SeekTo(before + kSecond / 2), SPL::rc::kOk);
  EXPECT_GE(driver.Passes().back().start, length / 3 - 65536);
  EXPECT_FALSE(Timed(*Video()).empty());
  EXPECT_FALSE(Timed(*Audio()).empty());
}

// The analysis at connection reads what has arrived, not the length the source announces: an input that has
// grown to that length before anyone asks for the duration is still analysed again over its new part.
TEST_F(NavManagerTest, AGrowingSourceThatReachesItsLengthBeforeTheFirstQueryIsAnalysedToItsEnd) {
  const std::vector<uint8_t> bytes = ReadFile(Media("navseek_ps_open.mpg"));
  const int64_t length = static_cast<int64_t>(bytes.size());
  source = std::make_unique<MemoryByteSource>(bytes);
  MemoryByteSource growing(bytes, {.available = length / 3});
  ASSERT_EQ(driver.Connect(*source, {}, &growing), SPL::rc::kOk);
  growing.GrowTo(length);
  EXPECT_NEAR(static_cast<double>(Duration()), 3.0 * kSecond, 0.04 * 3 * kSecond);
  driver.Start();
  ASSERT_EQ(driver.SeekTo(2 * kSecond), SPL::rc::kOk);
  EXPECT_GE(driver.Passes().back().start, length / 3 - 65536);
  EXPECT_FALSE(Timed(*Video()).empty());
}

TEST_F(NavManagerTest, AnOutsideIndexSteersTheSeek) {
  Open("navseek_es.m2v");
  const std::vector<Frame> frames = ReadFrames("navseek_es.m2v");
  // The index lists the pictures in decode order, numbered from 1, as an application's own index would.
  std::vector<Frame> decode = frames;
  std::sort(decode.begin(), decode.end(),
            [](const Frame& a, const Frame& b) { return a.position < b.position; });
  std::vector<vqtest::TableIndexSource::Entry> entries;
  for (uint32_t i = 0; i < decode.size(); ++i) {
    entries.push_back(
        {decode[i].time - frames[0].time, i + 1, decode[i].position, std::string(1, decode[i].type)});
  }
  auto index = std::make_unique<vqtest::TableIndexSource>(entries);
  const SPL::StreamKey& key = driver.Registry().GetStreams()[0]->GetKey();
  index->hasStreamId = true;
  index->streamId = key.stream_id;
  index->hasProgram = true;
  index->program = key.program;
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(std::move(index)), SPL::rc::kOk);
  EXPECT_EQ(driver.Manager().GetIndex().HasIndex(), SPL::rc::kOk);
  driver.Start();
  ASSERT_EQ(driver.SeekTo(frames[60].time - frames[0].time), SPL::rc::kOk);
  EXPECT_LE(driver.Passes().back().start, frames[60].position);
  // Reverse play steps back by the index's "I" entries: each pass plays the group stepped to and the one the
  // pass before began with, and the times keep rising from one pass to the next.
  driver.ClearPasses();
  ASSERT_EQ(driver.ChangeRate(-1.0), SPL::rc::kOk);
  const auto& passes = driver.Passes();
  ASSERT_GT(passes.size(), 2u);
  std::vector<int64_t> keys;
  for (const auto& e : entries) {
    if (e.type == "I") keys.push_back(e.position);
  }
  for (size_t i = 1; i < passes.size(); ++i) {
    EXPECT_LT(passes[i].start, passes[i - 1].start);
    EXPECT_NE(std::find(keys.begin(), keys.end(), passes[i].start), keys.end()) << passes[i].start;
  }
  EXPECT_EQ(passes.back().start, keys.front());
  const std::vector<Naw_SEEK_POSITION>& times = driver.Registry().GetStreams()[0]->PictureTimes;
  ASSERT_FALSE(times.empty());
  EXPECT_GT(times.front().time, 0);  // later passes start above 0
  // Cleared, the analysed duration comes back.
  ASSERT_EQ(driver.Manager().GetIndex().SetIndex(nullptr), SPL::rc::kOk);
  EXPECT_EQ(driver.Manager().GetIndex().HasIndex(), SPL::rc::kFalse);
}

// An index that cannot name its stream is refused and not kept in force: the index it replaced is gone, and
// with it the duration it implied; seeks run by scan again.
TEST_F(NavManagerTest, ARefusedIndexLeavesNoIndexAndTheAnalysedDuration) {
  Open("navseek_es.m2v");
  const int64_t analysed = Duration();
  ASSERT_GT(analysed, 0);
  // Ten pictures spread over twice the analysed duration.
  std::vector<vqtest::TableIndexSource::Entry> entries;
  for (uint32_t i = 0; i < 10; ++i) {
    entries.push_back({2 * analysed * i / 9, i + 1, int64_t{i} * 1000, i % 5 == 0 ? "I" : "P"});
  }
  NavIndexProcessor& index = driver.Manager().GetIndex();
  ASSERT_EQ(index.SetIndex(std::make_unique<vqtest::TableIndexSource>(entries)), SPL::rc::kOk);
  EXPECT_NEAR(static_cast<double>(Duration()), 2.0 * analysed, analysed / 1000.0);

  auto refused = std::make_unique<vqtest::TableIndexSource>(entries);
  refused->failKeyQueries = true;
  EXPECT_EQ(index.SetIndex(std::move(refused)), SPL::rc::kFail);
  EXPECT_EQ(index.HasIndex(), SPL::rc::kFalse);
  EXPECT_NEAR(static_cast<double>(Duration()), static_cast<double>(analysed), analysed / 1000.0);
  driver.Start();
  EXPECT_EQ(driver.SeekTo(analysed / 2), SPL::rc::kOk);
}

// Damaged inputs: a clip cut in the middle of a packet, and one whose middle is wiped. Whatever the seeks
// and reverse play find there, each of them ends.
TEST_F(NavManagerTest, EverySearchEndsOnDamagedInputs) {
  for (const char* name : {"navseek_ps_open.mpg", "navseek_es.m2v", "navseek_ts_h264.ts"}) {
    std::vector<uint8_t> bytes = ReadFile(Media(name));
    std::vector<std::vector<uint8_t>> inputs;
    inputs.emplace_back(bytes.begin(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3 + 77));
    std::vector<uint8_t> wiped = bytes;
    std::fill(wiped.begin() + static_cast<std::ptrdiff_t>(wiped.size() / 3),
              wiped.begin() + static_cast<std::ptrdiff_t>(wiped.size() / 2), uint8_t{0});
    inputs.push_back(std::move(wiped));
    int connected = 0;
    for (std::vector<uint8_t>& input : inputs) {
      SCOPED_TRACE(name);
      NavDriver damaged;
      MemoryByteSource memory(input);
      if (damaged.Connect(memory) != SPL::rc::kOk) continue;
      ++connected;
      damaged.Start();
      int64_t duration = 0;
      ASSERT_EQ(damaged.Seeking().GetDuration(&duration), SPL::rc::kOk);
      for (int i = 0; i <= 10; ++i) damaged.SeekTo(duration * i / 10);
      damaged.ChangeRate(-1.0);
      damaged.SeekTo(duration * 9 / 10);
      EXPECT_FALSE(damaged.Stuck());
    }
    EXPECT_EQ(connected, 2) << name;
  }
}

// The application's seek callbacks: its duration fixes the bit rate from the first connection on, and the
// H.264 search asks its position callbacks first.
class Callbacks final : public SeekCallbacks {
 public:
  bool HasPositionCallbacks() const override { return positions; }
  SPL::Result LookupEntry(int64_t time, SeekEntryRecord* record) override {
    times.push_back(time);
    if (!positions || entries.empty()) return SPL::rc::kFail;
    const Frame* best = &entries.front();
    for (const Frame& f : entries) {
      if (f.time <= time) best = &f;
    }
    record->time = best->time;
    record->position = best->position;
    record->length = 1000;
    return SPL::rc::kOk;
  }
  int64_t GetDuration() override { return duration; }

  bool positions = false;
  int64_t duration = INT64_MAX;
  std::vector<Frame> entries;
  std::vector<int64_t> times;
};

TEST_F(NavManagerTest, TheApplicationsDurationFixesTheBitRateAtTheFirstConnection) {
  Callbacks callbacks;
  callbacks.duration = 5 * kSecond;
  SeekCallbacks* const none = driver.Registry().GetSeeking();
  driver.Registry().SetSeeking(&callbacks);
  Open("navseek_ps_open.mpg");
  const int64_t length = source->GetLength();
  EXPECT_EQ(driver.Manager().GetBitRate(), static_cast<uint32_t>(length * 80'000'000 / (5 * kSecond)));
  EXPECT_NEAR(static_cast<double>(Duration()), 5.0 * kSecond, 1e4);
  driver.Registry().SetSeeking(none);
}

TEST_F(NavManagerTest, TheApplicationsPositionCallbacksAreAskedFirst) {
  Callbacks callbacks;
  SeekCallbacks* const none = driver.Registry().GetSeeking();
  driver.Registry().SetSeeking(&callbacks);
  Open("navseek_ts_h264.ts");
  for (const Frame& f : ReadFrames("navseek_ts_h264.ts")) {
    if (f.key && f.position >= 0)
      callbacks.entries.push_back({true, f.time - ReadFrames("navseek_ts_h264.ts")[0].time, f.position, 'I'});
  }
  callbacks.positions = true;
  driver.Start();
  ASSERT_EQ(driver.SeekTo(kSecond + kSecond / 2), SPL::rc::kOk);
  ASSERT_FALSE(callbacks.times.empty());
  EXPECT_NEAR(static_cast<double>(callbacks.times.back()), 1.5 * kSecond, 0.1 * kSecond);
  ASSERT_TRUE(Video());
  EXPECT_FALSE(Timed(*Video()).empty());
  driver.Registry().SetSeeking(none);
}

// The truth of a file's duration: from its earliest presentation time to the end of its last packet, as
// ffprobe reads them (stream, pts_time, duration_time, pos).
double ProbedSeconds(const std::string& timesCsv) {
  std::ifstream in(Media(timesCsv));
  double first = 1e300;
  double end = -1e300;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string stream, pts, duration;
    if (!std::getline(fields, stream, ',') || !std::getline(fields, pts, ',') ||
        !std::getline(fields, duration, ',') || pts == "N/A") {
      continue;
    }
    const double t = std::stod(pts);
    first = std::min(first, t);
    end = std::max(end, t + (duration == "N/A" ? 0.0 : std::stod(duration)));
  }
  return end - first;
}

class ContainerDuration : public ::testing::TestWithParam<const char*> {};

// Containers with and without video, at constant and variable rate: within 1 % or four frames of the truth.
// The system clock alone would not do for audio in a program stream, where it also counts the multiplexer's
// lead.
TEST_P(ContainerDuration, IsWithinOnePercentOfTheTruth) {
  NavDriver driver;
  MemoryByteSource source(ReadFile(Media(GetParam())));
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  int64_t duration = 0;
  ASSERT_EQ(driver.Seeking().GetDuration(&duration), SPL::rc::kOk);
  const double truth = ProbedSeconds(std::string(GetParam()) + ".times.csv");
  ASSERT_GT(truth, 1.0);
  const double fourFrames = 4.0 * driver.Registry().GetFrameDuration() / kSecond;
  EXPECT_NEAR(static_cast<double>(duration) / kSecond, truth, std::max(0.01 * truth, fourFrames));
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerDuration,
                         ::testing::Values("nav_ps_8s.mpg", "nav_ps_vbr_8s.mpg", "nav_ss_8s.mpg",
                                           "nav_ts_h264_aac_8s.ts", "nav_ts_mpeg4_8s.ts",
                                           "nav_ts_audio_8s.ts", "nav_ps_audio_8s.mpg",
                                           "nav_ps_short_audio.mpg", "ts_programs.ts"));

// MPEG-4 SL-packetised streams count their time stamps at the resolution of their SLConfigDescriptor, here
// a millisecond clock: the duration is that of the pictures, and a seek into the middle of a picture restarts
// at the IDR picture at or before it, with every access unit from there timed by its composition time less
// that picture's, and the audio with its last unit at or before that picture.
TEST_F(NavManagerTest, SLStreamsAreNavigatedAtTheirTimeStampResolution) {
  const vqtest::SLTransportFile sl = vqtest::SLTransportStream(ReadFile(Media("ts_sl_gops.264")), 1000, 32);
  const size_t pictures = sl.videoTimes.size();
  ASSERT_EQ(pictures, 100u);
  source = std::make_unique<MemoryByteSource>(sl.file);
  ASSERT_EQ(driver.Connect(*source), SPL::rc::kOk);
  ASSERT_TRUE(driver.Manager().IsReady());
  const int64_t frame = sl.videoTimes[1] - sl.videoTimes[0];
  EXPECT_NEAR(static_cast<double>(Duration()), static_cast<double>(pictures * frame), 2.0 * frame);
  vqtest::DriverOutput* video = driver.Engine().Find("H264");
  ASSERT_TRUE(video);
  driver.Start();
  for (size_t k : {size_t{5}, size_t{30}, size_t{61}, pictures - 3}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(driver.SeekTo(sl.videoTimes[k] - sl.videoTimes[0] + frame / 2), SPL::rc::kOk);
    size_t restart = k;
    while (!sl.idr[restart]) --restart;
    // Everything from the restart picture's unit on, and nothing before it.
    const vqtest::Bytes& out = video->sink.Joined();
    ASSERT_EQ(out.size(), sl.videoUnits.size() - sl.videoOffsets[restart]);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), sl.videoUnits.begin() + sl.videoOffsets[restart]));
    const std::vector<RecordedRange> timed = Timed(*video);
    ASSERT_EQ(timed.size(), pictures - restart);
    for (size_t i = 0; i < timed.size(); ++i) {
      EXPECT_EQ(timed[i].time, sl.videoTimes[restart + i] - sl.videoTimes[k]) << restart + i;
    }
    const std::vector<RecordedRange> audio = Timed(*driver.Engine().Find("AAC"));
    ASSERT_FALSE(audio.empty());
    EXPECT_LE(audio.front().time, 0);
    EXPECT_GT(audio.front().time, -frame);
  }
}

}  // namespace
