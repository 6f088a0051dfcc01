// The video seek calculators over FFmpeg's streams, their collections filled by the streams' own scanners:
// for a target in the middle of every frame (by timestamp, by byte and, for MPEG-2, by GOP time code) the
// search restarts at the intra picture that the target needs and lists every picture of the GOPs it plays
// with its time counted from the target; reverse play delivers every earlier GOP whole, latest first, and
// ends; the application's index steers the search; and searches over a collection with unscanned
// stretches end with the same results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "navigation/calculators/video/video_seek_rig.h"
#include "support/media.h"
#include "support/video2_vc1.h"

namespace {

using namespace vqtest::vseek;
using DMX::Naw_SEEK_POSITION;

constexpr RefTime kBase = 10'000'000;  // the timestamp of the first frame in the container-like runs

struct Clip {
  const char* name;
  Codec codec;
  friend void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }
};

// MPEG-2 and H.264 B pictures shown before their GOP's intra picture refer to the GOP before.
bool LeadingNeedPrevious(Codec c) { return c == Codec::kMpeg || c == Codec::kH264; }

// Durations are whole 100-ns units and ffprobe's clock is 1.2 MHz: times may drift by a unit a picture.
constexpr RefTime kSlack = 300;

// The seek result of the stream against what the frame needs.
void ExpectResultFor(Rig& rig, const Gops& gops, const Frame& target) {
  const DMX::SRStream& s = rig.Stream();
  const size_t restart = gops.RestartOf(target);
  const size_t own = gops.IndexOf(target);
  EXPECT_EQ(s.SeekStartPosition, restart == 0 ? 0 : gops.starts[restart]);
  // The target picture restarts at the first header of its access unit (for MPEG-4 Part 2 the video
  // object layer, not the visual object sequence in front that ffprobe's packet begins with).
  EXPECT_EQ(gops.At(s.AnchorPosition).position, target.position);
  std::vector<Frame> played;
  for (size_t g = restart; g <= own; ++g) {
    const auto frames = gops.FramesIn(g);
    played.insert(played.end(), frames.begin(), frames.end());
  }
  ASSERT_EQ(s.PictureTimes.size(), played.size());
  bool targetListed = false;
  for (size_t i = 0; i < played.size(); ++i) {
    const Naw_SEEK_POSITION& listed = s.PictureTimes[i];
    const Frame& f = gops.At(listed.position);
    EXPECT_EQ(f.position, played[i].position) << "picture " << i;
    EXPECT_LE(std::llabs(listed.time - (f.time - target.time)), kSlack) << "picture " << i;
    if (f.position == target.position) {
      EXPECT_EQ(listed.time, 0);
      targetListed = true;
    }
  }
  EXPECT_TRUE(targetListed);
}

class VideoSeek : public ::testing::TestWithParam<Clip> {
 protected:
  void SetUp() override {
    const Clip& c = GetParam();
    frames = FramesOf(c.name);
    ASSERT_GT(frames.size(), 20u);
    rig = std::make_unique<Rig>(c.codec, vqtest::ReadFile(vqtest::Media(c.name)));
    rig->ScanAll();
    rig->MakeEntry();
  }
  Gops Truth() const { return Gops(frames, LeadingNeedPrevious(GetParam().codec)); }

  std::vector<Frame> frames;
  std::unique_ptr<Rig> rig;
};

TEST_P(VideoSeek, ByTimestampEveryFrameRestartsWhereItsPictureCanBeDecoded) {
  rig->StampTimes(frames, kBase);
  const Gops gops = Truth();
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "frame at " << f.time);
    rig->Root().TimeSource = DMX::NTS_PTS;
    ASSERT_EQ(rig->Search(rig->AtTime(f.time + f.duration / 2)), SPL::rc::kOk);
    EXPECT_EQ(rig->Root().TimeSource, uint32_t{DMX::NTS_PTS});  // reordered B pictures are no disorder
    ExpectResultFor(*rig, gops, f);
  }
  // At and past the end: the last GOP, with timestamp seeking still on.
  const Frame& last = *std::max_element(frames.begin(), frames.end(),
                                        [](const Frame& a, const Frame& b) { return a.time < b.time; });
  for (RefTime t : {last.time + last.duration, last.time + 50'000'000}) {
    ASSERT_EQ(rig->Search(rig->AtTime(t)), SPL::rc::kOk);
    EXPECT_EQ(rig->Root().TimeSource, uint32_t{DMX::NTS_PTS});
    ExpectResultFor(*rig, gops, last);
  }
}

TEST_P(VideoSeek, ByBytePositionEveryFrameRestartsWhereItsPictureCanBeDecoded) {
  rig->Root().TimeSource = DMX::NTS_NONE;
  const Gops gops = Truth();
  for (size_t i = 0; i < gops.byPosition.size(); ++i) {
    const Frame& f = gops.byPosition[i];
    const int64_t end = i + 1 < gops.byPosition.size() ? gops.byPosition[i + 1].position : f.position + 2;
    SCOPED_TRACE(testing::Message() << "frame at byte " << f.position);
    ASSERT_EQ(rig->Search(rig->AtByte((f.position + end) / 2)), SPL::rc::kOk);
    ExpectResultFor(*rig, gops, f);
  }
}

// Reverse play from the last frame: each step the GOP before the last one delivered, whole and with output
// times that run on upwards, until the first GOP has been delivered once; then no earlier GOP.
TEST_P(VideoSeek, ReversePlayDeliversEveryEarlierGopWholeAndEnds) {
  rig->StampTimes(frames, kBase);
  rig->Root().TimeSource = DMX::NTS_PTS;
  const Gops gops = Truth();
  const Frame& last = gops.byPosition.back();
  ASSERT_EQ(rig->Search(rig->AtTime(last.time + last.duration / 2)), SPL::rc::kOk);
  rig->Calculator().Reset();
  size_t expected = gops.IndexOf(last);
  if (expected == 0) expected = 1;  // a one-GOP input plays its GOP
  RefTime previousStart = -1;
  for (size_t g = expected; g-- > 0;) {
    SCOPED_TRACE(testing::Message() << "GOP " << g);
    ASSERT_EQ(rig->Step(), SPL::rc::kOk);
    const DMX::SRStream& s = rig->Stream();
    EXPECT_EQ(s.SeekStartPosition, g == 0 ? 0 : gops.starts[g]);
    EXPECT_EQ(s.GopStartPosition, s.SeekStartPosition);
    // The pass ends where the next GOP begins, or, with open GOPs, where the next GOP's pictures stop needing
    // this one.
    if (g + 1 < gops.starts.size()) {
      EXPECT_GE(s.SeekStopPosition, gops.starts[g + 1]);
      EXPECT_LT(s.SeekStopPosition, g + 2 < gops.starts.size() ? gops.starts[g + 2] : INT64_MAX);
    }
    const auto whole = gops.FramesIn(g);
    ASSERT_GE(s.PictureTimes.size(), whole.size());
    RefTime earliest = INT64_MAX;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(gops.At(s.PictureTimes[i].position).position, whole[i].position) << i;
      earliest = std::min(earliest, s.PictureTimes[i].time);
    }
    EXPECT_GT(earliest, previousStart);
    previousStart = earliest;
  }
  EXPECT_EQ(rig->Step(), DMX::kNoEarlierGop);
  EXPECT_EQ(rig->Step(), DMX::kNoEarlierGop);
  EXPECT_EQ(rig->Root().TimeSource, uint32_t{DMX::NTS_PTS});
}

INSTANTIATE_TEST_SUITE_P(
    FFmpegStreams, VideoSeek,
    ::testing::Values(Clip{"es_mpeg2.m2v", Codec::kMpeg}, Clip{"gops_mpeg2_bf.m2v", Codec::kMpeg},
                      Clip{"videoseek_onegop.m2v", Codec::kMpeg},
                      Clip{"gops_mpeg2_bf_interlaced.m2v", Codec::kMpeg},
                      Clip{"gops_h264_opengop_bf.264", Codec::kH264}, Clip{"h264_pyramid.264", Codec::kH264},
                      Clip{"h264_slices.264", Codec::kH264}, Clip{"gops_mpeg4_bf3.m4v", Codec::kMpeg4},
                      Clip{"video2_qcif.m4v", Codec::kMpeg4}, Clip{"video2_qcif.h263", Codec::kH263},
                      Clip{"gops_h263_long.h263", Codec::kH263}),
    [](const auto& info) { return vqtest::TestName(info.param.name); });

// --- MPEG-2 by GOP time codes

TEST(VideoSeekTimeCodes, EveryFrameRestartsWhereItsPictureCanBeDecoded) {
  // One GOP header alone is a time code to search by as well.
  for (const char* name : {"gops_mpeg2_bf.m2v", "es_mpeg2.m2v", "videoseek_onegop.m2v"}) {
    SCOPED_TRACE(name);
    const auto frames = FramesOf(name);
    Rig rig(Codec::kMpeg, vqtest::ReadFile(vqtest::Media(name)));
    rig.ScanAll();
    rig.MakeEntry();
    rig.Root().TimeSource = DMX::NTS_GOP_TIME_CODES;
    const Gops gops(frames, true);
    for (const Frame& f : frames) {
      SCOPED_TRACE(testing::Message() << "frame at " << f.time);
      ASSERT_EQ(rig.Search(rig.AtTime(f.time + f.duration / 2)), SPL::rc::kOk);
      ExpectResultFor(rig, gops, f);
    }
    // Past the last time code: the last GOP, still by time code.
    const Frame& last = *std::max_element(frames.begin(), frames.end(),
                                          [](const Frame& a, const Frame& b) { return a.time < b.time; });
    ASSERT_EQ(rig.Search(rig.AtTime(last.time + 30'000'000)), SPL::rc::kOk);
    EXPECT_EQ(rig.Root().TimeSource, uint32_t{DMX::NTS_GOP_TIME_CODES});
    ExpectResultFor(rig, gops, last);
  }
}

// --- Unscanned stretches: the calculators ask for them and end with what the whole scan gives

TEST(VideoSeekGaps, SearchesAcrossUnscannedStretchesEndWithTheWholeScansResults) {
  for (const Clip& c :
       {Clip{"gops_mpeg2_bf.m2v", Codec::kMpeg}, Clip{"gops_h264_opengop_bf.264", Codec::kH264},
        Clip{"gops_mpeg4_bf3.m4v", Codec::kMpeg4}, Clip{"video2_qcif.h263", Codec::kH263}}) {
    SCOPED_TRACE(c.name);
    const auto file = vqtest::ReadFile(vqtest::Media(c.name));
    const auto frames = FramesOf(c.name);
    const Gops gops(frames, LeadingNeedPrevious(c.codec));
    const auto size = static_cast<int64_t>(file.size());
    int scanned = 0;  // searches that had a stretch scanned for them
    for (uint32_t source : {uint32_t{DMX::NTS_NONE}, uint32_t{DMX::NTS_GOP_TIME_CODES}}) {
      if (source == DMX::NTS_GOP_TIME_CODES && c.codec != Codec::kMpeg) continue;
      for (size_t i = 0; i < gops.byPosition.size(); i += 3) {
        const Frame& f = gops.byPosition[i];
        SCOPED_TRACE(testing::Message() << "frame at byte " << f.position << ", time source " << source);
        // The middle third never scanned, as in a source that has grown and been looked at in parts.
        Rig rig(c.codec, file);
        rig.ScanAll();
        rig.Forget(size / 3, 2 * size / 3);
        rig.MakeEntry();
        rig.Root().TimeSource = source;
        const SPL::Result r = rig.Search(source == DMX::NTS_NONE ? rig.AtByte(f.position + 1)
                                                                 : rig.AtTime(f.time + f.duration / 2));
        EXPECT_TRUE(rig.ended);
        ASSERT_EQ(r, SPL::rc::kOk);
        ExpectResultFor(rig, gops, f);
        scanned += rig.asks > 1;
      }
    }
    EXPECT_GT(scanned, 2);
  }
}

// --- The application's index

class TableCallbacks final : public DMX::SeekCallbacks {
 public:
  bool HasPositionCallbacks() const override { return true; }
  SPL::Result LookupEntry(int64_t time, DMX::SeekEntryRecord* record) override {
    ++lookups;
    lastTime = time;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->time <= time) {
        *record = *it;
        return SPL::rc::kOk;
      }
    }
    return SPL::rc::kFalse;
  }
  int64_t GetDuration() override { return INT64_MAX; }

  std::vector<DMX::SeekEntryRecord> entries;
  int lookups = 0;
  int64_t lastTime = 0;
};

// An index of every GOP by its byte range and first display time: the search takes the entry's GOP, times
// it from the entry, and finds what the plain search finds; the last GOP's entry too. A reverse step asks
// nothing.
TEST(VideoSeekCallbacks, TheApplicationsEntriesSteerTheSearch) {
  const char* name = "gops_h264_opengop_bf.264";
  const auto frames = FramesOf(name);
  const Gops gops(frames, true);
  TableCallbacks callbacks;
  Rig rig(Codec::kH264, vqtest::ReadFile(vqtest::Media(name)), &callbacks);
  rig.ScanAll();
  rig.MakeEntry();
  rig.Root().TimeSource = DMX::NTS_NONE;  // nothing else could find a GOP by time here
  for (size_t g = 0; g < gops.starts.size(); ++g) {
    DMX::SeekEntryRecord e{};
    const auto in = gops.FramesIn(g);
    RefTime first = INT64_MAX;
    for (const Frame& f : in) first = std::min(first, f.time);
    e.time = first;
    e.position = g == 0 ? 0 : gops.starts[g];
    e.length = (g + 1 < gops.starts.size() ? gops.starts[g + 1] : in.back().position + 100) - e.position;
    callbacks.entries.push_back(e);
  }
  // Entries at their GOP's first byte, then inside their GOP (the search steps forward to the GOP that
  // holds them).
  for (const int64_t into : {int64_t{0}, int64_t{60}}) {
    for (auto& e : callbacks.entries) {
      e.position += into;
      e.length -= into;
    }
    for (const Frame& f : frames) {
      SCOPED_TRACE(testing::Message() << "frame at " << f.time << ", " << into << " bytes into its GOP");
      ASSERT_EQ(rig.Search(rig.AtTime(f.time + f.duration / 2), true), SPL::rc::kOk);
      EXPECT_EQ(callbacks.lastTime, f.time + f.duration / 2);
      ExpectResultFor(rig, gops, f);
    }
  }
  // Reverse play steps back by the collection, without a time to ask the application with.
  rig.Calculator(true).Reset();
  const int lookups = callbacks.lookups;
  ASSERT_EQ(rig.Step(true), SPL::rc::kOk);
  EXPECT_EQ(rig.Stream().SeekStartPosition, gops.starts[gops.starts.size() - 2]);
  EXPECT_EQ(callbacks.lookups, lookups);
  // No entry: the plain search, here by position from the request's byte.
  callbacks.entries.clear();
  const Frame& middle = gops.byPosition[gops.byPosition.size() / 2];
  ASSERT_EQ(rig.Search(rig.AtByte(middle.position + 1), true), SPL::rc::kOk);
  ExpectResultFor(rig, gops, middle);
}

// --- VC-1, written bit by bit: GOPs open at their sequence layer or entry point

TEST(VideoSeekVc1, GopsOpenAtTheirEntryPointAndReversePlayEnds) {
  namespace vc1 = vqtest::vc1;
  std::vector<uint8_t> s = vc1::SequenceHeader{}.Build();
  std::vector<int64_t> gopStarts;
  for (int g = 0; g < 4; ++g) {
    gopStarts.push_back(g == 0 ? 0 : static_cast<int64_t>(s.size()));
    const auto entry = vc1::EntryPoint{}.Build();
    s.insert(s.end(), entry.begin(), entry.end());
    for (int i = 0; i < 6; ++i) {
      const auto frame = vc1::Frame(i == 0 ? vc1::Ptype::kI : (i % 2 ? vc1::Ptype::kB : vc1::Ptype::kP),
                                    false, 0, 300 + 17 * i);
      s.insert(s.end(), frame.begin(), frame.end());
    }
  }
  Rig rig(Codec::kVC1, s);
  rig.ScanAll();
  rig.MakeEntry();
  rig.Root().TimeSource = DMX::NTS_NONE;
  for (size_t g = 0; g < gopStarts.size(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(rig.Search(rig.AtByte(gopStarts[g] + 40)), SPL::rc::kOk);
    EXPECT_EQ(rig.Stream().SeekStartPosition, gopStarts[g]);
    EXPECT_EQ(rig.Stream().PictureTimes.size(), 6u);
  }
  rig.Calculator().Reset();
  for (size_t g = gopStarts.size() - 1; g-- > 0;) {
    ASSERT_EQ(rig.Step(), SPL::rc::kOk);
    EXPECT_EQ(rig.Stream().SeekStartPosition, gopStarts[g]);
    EXPECT_EQ(rig.Stream().SeekStopPosition, gopStarts[g + 1]);
  }
  EXPECT_EQ(rig.Step(), DMX::kNoEarlierGop);
}

}  // namespace

// --- Program streams: packet positions to restart at, header bytes to stop at

namespace program {

struct Shown {
  RefTime time;
  char type;
};

// ffprobe's frames of the program stream's video, in display order, times in 100 ns.
std::vector<Shown> ShownFrames(const std::string& name) {
  std::ifstream in(vqtest::Media(name + ".frames.csv"));
  std::vector<Shown> frames;
  std::string line;
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || comma + 1 >= line.size()) continue;
    // A frame that ffprobe could not time (the last one) is shown a frame period after the one before.
    const bool timed = std::isdigit(static_cast<unsigned char>(line[0])) != 0;
    if (!timed && frames.size() < 2) continue;
    const RefTime t = timed ? SPL::PtsToTime(std::stoll(line.substr(0, comma)))
                            : 2 * frames.back().time - frames[frames.size() - 2].time;
    frames.push_back({t, line[comma + 1]});
  }
  return frames;
}

bool StartCodeAt(const std::vector<uint8_t>& f, int64_t at, std::initializer_list<uint8_t> codes) {
  if (at < 0 || static_cast<size_t>(at) + 4 > f.size()) return false;
  const auto i = static_cast<size_t>(at);
  if (f[i] != 0 || f[i + 1] != 0 || f[i + 2] != 1) return false;
  return std::find(codes.begin(), codes.end(), f[i + 3]) != codes.end();
}

// The time of the frame shown at t (within half a frame), or TIME_NONE.
RefTime ShownAt(const std::vector<Shown>& frames, RefTime t) {
  for (const Shown& s : frames) {
    if (std::llabs(s.time - t) < 2000) return s.time;
  }
  return TIME_NONE;
}

}  // namespace program

// In a program stream the search restarts at the PES packet that holds the needed GOP's first header and
// lists that GOP from its sequence header on: the intra picture that the target needs first, every listed
// time a frame's, the target at 0. The restart packet often begins with pictures of the GOP before, which
// the list leaves out. Reverse passes stop at the byte where the next GOP's first header lies, so the
// packet that holds the end of their last picture goes whole into the pass.
TEST(VideoSeekProgramStream, RestartsAtPacketsAndListsFromTheGopsFirstHeader) {
  for (const char* name : {"videoseek_ps_open.mpg", "videoseek_ps_closed.mpg"}) {
    SCOPED_TRACE(name);
    const auto shown = program::ShownFrames(name);
    ASSERT_GT(shown.size(), 50u);
    Rig rig(Codec::kMpeg, vqtest::ReadFile(vqtest::Media(name)), nullptr, Input::kPS);
    rig.ScanAll();
    rig.MakeEntry();
    rig.SetBaseTimeFromUnits();
    rig.Root().TimeSource = DMX::NTS_PTS;
    const RefTime base = rig.Root().FindProgram(0)->BaseTime;
    const auto& file = rig.File();
    int sharedRestartPackets = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      const program::Shown& f = shown[i];
      SCOPED_TRACE(testing::Message() << "frame at " << f.time);
      const RefTime duration = i + 1 < shown.size() ? shown[i + 1].time - f.time : 400'000;
      ASSERT_EQ(rig.Search(rig.AtTime(f.time + duration / 2 - base)), SPL::rc::kOk);
      const DMX::SRStream& s = rig.Stream();
      ASSERT_FALSE(s.PictureTimes.empty());
      EXPECT_TRUE(program::StartCodeAt(file, s.SeekStartPosition, {0xE0, 0xBA}) || s.SeekStartPosition == 0);
      const int64_t firstHeader = s.PictureTimes[0].position;
      EXPECT_TRUE(program::StartCodeAt(file, firstHeader, {0xB3, 0xB8}));
      EXPECT_LT(s.SeekStartPosition, firstHeader);
      EXPECT_GT(s.SeekStartPosition + 2048 + 32, firstHeader);
      // The restart packet holds a picture of the GOP before: the list must not take it for its own.
      for (int64_t at = s.SeekStartPosition; at < firstHeader; ++at) {
        if (program::StartCodeAt(file, at, {0x00})) {
          ++sharedRestartPackets;
          break;
        }
      }
      // The first listed picture is the intra picture the target needs: the last one shown at or before it.
      RefTime key = TIME_NONE;
      for (const program::Shown& k : shown) {
        if (k.type == 'I' && k.time <= f.time) key = k.time;
      }
      EXPECT_EQ(f.time + s.PictureTimes[0].time, key);
      bool target = false;
      for (const Naw_SEEK_POSITION& p : s.PictureTimes) {
        EXPECT_NE(program::ShownAt(shown, f.time + p.time), TIME_NONE) << p.time;
        target |= p.time == 0;
      }
      EXPECT_TRUE(target);
    }
    EXPECT_GT(sharedRestartPackets, 0);

    // Reverse play from the last frame.
    rig.Calculator().Reset();
    int passes = 0;
    int64_t previous = INT64_MAX;
    for (SPL::Result r; (r = rig.Step()) == SPL::rc::kOk; ++passes) {
      const DMX::SRStream& s = rig.Stream();
      EXPECT_LT(s.SeekStartPosition, previous);
      previous = s.SeekStartPosition;
      EXPECT_TRUE(program::StartCodeAt(file, s.SeekStopPosition, {0xB3, 0xB8, 0x00}));
      ASSERT_LT(passes, 100);
    }
    EXPECT_EQ(previous, 0);
    EXPECT_GT(passes, 5);
  }
}

// Without timestamps a time request finds its GOP by the byte that the bit rate gives, and its picture by the
// frame's offset into the GOP. Display orders step by 2 (H.264, and below 0 in open GOPs) or by 1001 clock
// ticks (MPEG-4 at 29.97 Hz): the offset counts pictures in display order.
TEST(VideoSeekFrameOffset, TheOffsetIntoTheGopCountsPicturesShown) {
  for (const Clip& c :
       {Clip{"gops_h264_opengop_bf.264", Codec::kH264}, Clip{"gops_mpeg4_ntsc_g90.m4v", Codec::kMpeg4},
        Clip{"gops_mpeg2_bf.m2v", Codec::kMpeg}}) {
    SCOPED_TRACE(c.name);
    const auto frames = FramesOf(c.name);
    const Gops gops(frames, LeadingNeedPrevious(c.codec));
    Rig rig(c.codec, vqtest::ReadFile(vqtest::Media(c.name)));
    rig.ScanAll();
    rig.MakeEntry();
    rig.Root().TimeSource = DMX::NTS_NONE;
    const auto size = static_cast<int64_t>(rig.File().size());
    for (RefTime t = 0;; t += 1'000'000) {
      const DMX::NavSeekPosition request = rig.AtTime(t);
      if (request.bytePosition >= size) break;
      SCOPED_TRACE(testing::Message() << "time " << t);
      ASSERT_EQ(rig.Search(request), SPL::rc::kOk);
      size_t g =
          static_cast<size_t>(std::upper_bound(gops.starts.begin(), gops.starts.end(), request.bytePosition) -
                              gops.starts.begin()) -
          1;
      auto shown = gops.FramesIn(g);
      std::sort(shown.begin(), shown.end(), [](const Frame& a, const Frame& b) { return a.time < b.time; });
      const int64_t gopStart = g == 0 ? 0 : gops.starts[g];
      int64_t offset =
          static_cast<int32_t>(request.frame) - static_cast<int32_t>(gopStart / request.bytesPerFrame);
      offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(shown.size()) - 1);
      const Frame& target = shown[static_cast<size_t>(offset)];
      ExpectResultFor(rig, gops, target);
    }
  }
}

// Timestamps that jump back by seconds along the bytes (a splice) cannot be bisected: the calculator lowers
// the registry's time source and the search runs again by position, and stays so for later searches. A
// step back within three seconds passes.
TEST(VideoSeekTimeOrder, TimestampsRunningBackwardsTurnTheSearchToPositions) {
  for (const Clip& c : {Clip{"gops_mpeg2_bf.m2v", Codec::kMpeg}, Clip{"h264_pyramid.264", Codec::kH264}}) {
    for (const RefTime jump : {RefTime{-30'000'000}, RefTime{-30'000'001} - 20'000'000}) {
      SCOPED_TRACE(testing::Message() << c.name << ", jump " << jump);
      const auto frames = FramesOf(c.name);
      Rig rig(c.codec, vqtest::ReadFile(vqtest::Media(c.name)));
      rig.ScanAll();
      rig.MakeEntry();
      rig.StampTimes(frames, kBase);
      // From the middle on, every picture shows the jump, and the time line ends earlier than it began.
      const int64_t middle = static_cast<int64_t>(rig.File().size() / 2);
      RefTime lastBefore = 0, first = TIME_NONE, last = 0;
      for (auto& [key, unit] : rig.Collection()) {
        if (unit->time == TIME_NONE) continue;
        if (first == TIME_NONE) first = unit->time;
        if (key < middle) lastBefore = std::max(lastBefore, unit->time);
        if (key >= middle) unit->time += jump - (lastBefore - kBase);
        last = unit->time;
      }
      rig.Root().TimeSource = DMX::NTS_PTS;
      const bool disorder = first - last > 30'000'000;
      ASSERT_EQ(rig.Search(rig.AtTime(frames[frames.size() / 4].time)), SPL::rc::kOk);
      EXPECT_EQ(rig.Root().TimeSource, disorder ? uint32_t{DMX::NTS_NONE} : uint32_t{DMX::NTS_PTS});
      EXPECT_NE(rig.Stream().SeekStartPosition, TIME_NONE);
    }
  }
}

// --- GOP boundaries on a crafted collection

// H.263 pictures I1 P2 P3 I4 P5 P6, with another unit between I4 and P5: the GOP of P3 ends right after P3,
// so the next GOP's intra picture is never taken into it; intra pictures alone are a GOP each.
TEST(VideoSeekGopCut, AGopEndsRightAfterItsLastPicture) {
  DMX::SRRoot root(nullptr);
  const SPL::StreamKey& key = vqtest::nav::kRawVideoKey;
  auto entry = std::make_unique<DMX::SRStreamH263>(&key, 0, SPL_H263::H263StreamDescriptor{});
  DMX::SRStreamH263* stream = entry.get();
  root.AddStream(std::move(entry));
  root.Bitrate = 1'000'000;
  const auto fill = [](vqtest::gops::OwnedCollection& c, const char* types) {
    for (int i = 0; types[i]; ++i) {
      if (types[i] == '-') {
        c.AddUnit(i * 100, new DMX::NavCollectionUnit(i * 100, DMX::kUnitScanMarker, TIME_NONE), true);
        continue;
      }
      SPL_H263::H263HdrPicture h;
      h.pictureType = types[i] == 'I' ? SPL_H263::H263PictureType::kI : SPL_H263::H263PictureType::kP;
      h.TR = static_cast<uint8_t>(i);
      c.AddUnit(i * 100,
                new DMX::UnitOf<SPL_H263::H263HdrPicture>(i * 100, DMX::kUnitH263Picture, TIME_NONE, h),
                i > 0);
    }
  };
  {
    vqtest::gops::OwnedCollection c;
    fill(c, "IPPI-PP");
    DMX::NavScanerCalculatorVideoH263 calc(stream, &c);
    DMX::NavGopH263 gop;
    DMX::NavCollectionIterator before, after;
    ASSERT_EQ(calc.CollectGop(c.find(200), &gop, &before, &after), DMX::kStepDone);
    EXPECT_EQ(gop.GetCount(), 3);
    EXPECT_EQ(gop.GetStartPosition(), 0);
    EXPECT_EQ(gop.GetEndPosition(), 300);
    EXPECT_EQ(gop.GetEndKey(), 300);
    EXPECT_EQ(before, c.begin());
    ASSERT_EQ(calc.CollectGop(after, &gop, &before, &after), DMX::kStepDone);
    EXPECT_EQ(gop.GetStartPosition(), 300);
    EXPECT_EQ(gop.GetCount(), 3);  // I4 P5 P6, the marker between them aside
    EXPECT_EQ(after, c.end());
  }
  {
    vqtest::gops::OwnedCollection c;
    fill(c, "IIII");
    DMX::NavScanerCalculatorVideoH263 calc(stream, &c);
    DMX::NavGopH263 gop;
    DMX::NavCollectionIterator before, after;
    ASSERT_EQ(calc.CollectGop(c.find(100), &gop, &before, &after), DMX::kStepDone);
    EXPECT_EQ(gop.GetCount(), 1);
    EXPECT_EQ(before->first, 0);
    EXPECT_EQ(after->first, 200);
  }
}

// --- The bisection by time on a crafted collection

// A single timed picture spans no time to search in: a search by time fails (under timestamps the scan loop
// then looks again by position); with a second timed picture the same request finds its GOP.
TEST(VideoSeekByTime, ASingleTimedPictureFailsTheSearchByTime) {
  DMX::SRRoot root(nullptr);
  const SPL::StreamKey& key = vqtest::nav::kRawVideoKey;
  auto entry = std::make_unique<DMX::SRStreamH263>(&key, 400'000, SPL_H263::H263StreamDescriptor{});
  DMX::SRStreamH263* stream = entry.get();
  root.AddStream(std::move(entry));
  root.Bitrate = 1'000'000;
  root.TimeSource = DMX::NTS_PTS;
  const auto fill = [](vqtest::gops::OwnedCollection& c, const std::vector<RefTime>& times) {
    for (size_t i = 0; i < times.size(); ++i) {
      SPL_H263::H263HdrPicture h;
      h.pictureType = i % 3 == 0 ? SPL_H263::H263PictureType::kI : SPL_H263::H263PictureType::kP;
      h.TR = static_cast<uint8_t>(i);
      const int64_t at = static_cast<int64_t>(i) * 100;
      c.AddUnit(at, new DMX::UnitOf<SPL_H263::H263HdrPicture>(at, DMX::kUnitH263Picture, times[i], h), i > 0);
    }
  };
  DMX::NavSeekPosition request;
  request.Set(DMX::kSeekByTime, 1'000'000);
  request.Complete(400'000, 1'000'000);

  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "two timed pictures" : "one timed picture");
    vqtest::gops::OwnedCollection c;
    fill(c, {0, TIME_NONE, TIME_NONE, second ? 1'200'000 : TIME_NONE, TIME_NONE, TIME_NONE});
    DMX::NavScanerCalculatorVideoH263 calc(stream, &c);
    calc.Init(request);
    int64_t start = TIME_NONE, stop = 0;
    const SPL::Result r = calc.Calculate(&start, &stop);
    if (!second) {
      EXPECT_EQ(r, SPL::rc::kFail);
      EXPECT_EQ(stream->SeekStartPosition, TIME_NONE);
    } else {
      EXPECT_EQ(r, DMX::kCalcFinished);
      EXPECT_EQ(stream->SeekStartPosition, 0);
    }
  }
}
