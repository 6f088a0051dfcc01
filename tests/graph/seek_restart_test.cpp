// Seeks made while the graph plays, one after another: after each seek's flush the first video sample must
// be the restart picture that navigation chose for the target, with its time, and nothing of the segment
// before. The native navigation driver makes the same seeks in the same order over the same bytes; the
// first range each of its seeks records is the truth. The sink is slowed down so that every seek meets a
// graph in the middle of delivering. VELQUARD_SEEKS sets how many seeks each input gets (a short run by
// default) and VELQUARD_RANDOM_SEED the seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "navigation/support/nav_driver.h"
#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/media.h"

namespace {

using namespace vqtest;

struct Input {
  const char* file;
  bool h264;
};
// H.264 (groups of twelve pictures of four slices each) and MPEG-2 video, each in a transport and a program
// stream; and both in transport streams whose clock wraps 12.32 s in.
const Input kInputs[] = {{"graph_seek_h264.ts", true}, {"graph_seek_h264.mpg", true},
                         {"graph_long.ts", false},     {"ps_vob.mpg", false},
                         {"eng_wrap_m2v.ts", false},   {"eng_wrap_h264.ts", true}};

// Whether bytes open with a start code that may begin an access unit: for H.264 an access unit delimiter,
// SEI, a parameter set or an IDR slice (ISO/IEC 14496-10, 7.4.1.2.3); for MPEG video a sequence header,
// a GOP header or a picture header (ISO/IEC 13818-2, 6.2.1).
bool OpensAccessUnit(const uint8_t* p, uint32_t n, bool h264) {
  uint32_t at = 0;
  if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    at = 4;
  } else if (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
    at = 3;
  } else {
    return false;
  }
  if (at >= n) return false;
  if (h264) {
    const int type = p[at] & 31;
    return type == 9 || type == 6 || type == 7 || type == 8 || type == 5;
  }
  return p[at] == 0xB3 || p[at] == 0xB8 || p[at] == 0x00;
}

class SeekRestart : public ModuleGraphTest, public ::testing::WithParamInterface<Input> {};

TEST_P(SeekRestart, TheFirstVideoSampleAfterEachSeekWhilePlayingIsTheRestartPictureNavigationChose) {
  const Input& input = GetParam();
  const int seeks = CountFromEnvironment("VELQUARD_SEEKS", 150);
  const int seed = CountFromEnvironment("VELQUARD_RANDOM_SEED", 20261229);
  Watchdog guard(std::to_string(seeks) + " seeks while playing " + input.file,
                 std::chrono::seconds(120 + seeks));
  const auto path = Media(input.file);

  MemoryByteSource source(ReadFile(path));
  NavDriver native;
  ASSERT_EQ(native.Connect(source), SPL::rc::kOk);
  native.Start();
  size_t nativeVideo = native.Engine().Outputs().size();
  for (size_t i = 0; i < native.Engine().Outputs().size(); ++i) {
    const DMX::OutputPinKind kind = native.Output(i)->pinKind;
    if (kind == DMX::OutputPinKind::kVideoMPEG || kind == DMX::OutputPinKind::kVideoH264) nativeVideo = i;
  }
  ASSERT_LT(nativeVideo, native.Engine().Outputs().size());
  const DriverOutput& expectedVideo = *native.Output(nativeVideo);

  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  graph.ConnectSinks();
  ConnectedPin* video = graph.Find(Widen(expectedVideo.name));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->sink, nullptr);
  ComPtr<IMediaSeeking> seeking = SeekingOf(video->pin.Get());
  ASSERT_NE(seeking, nullptr);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  ASSERT_GT(duration, 0);
  // Slow enough that no play of these few seconds ends before the next seek.
  video->sink->delayMs = 1;
  video->sink->delayEvery = 2;
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));

  std::mt19937 random(static_cast<uint32_t>(seed));
  std::uniform_int_distribution<LONGLONG> place(0, duration - duration / 20);
  std::uniform_int_distribution<int> pause(0, 6);
  int compared = 0;
  std::set<int64_t> restarts;
  for (int i = 0; i < seeks; ++i) {
    LONGLONG target = place(random);
    SCOPED_TRACE(::testing::Message() << "seek " << i << " to " << target);
    video->sink->Clear();
    ASSERT_EQ(
        seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_EQ(native.SeekTo(target), SPL::rc::kOk);

    // The seek's flush has ended downstream when SetPositions returns; then the first sample is awaited.
    GraphSinkRecord got = video->sink->Record();
    ASSERT_GE(got.endFlushes, 1);
    const auto& ranges = expectedVideo.sink.Ranges();
    if (ranges.empty()) continue;  // nothing of the stream lies after this target
    for (int wait = 0; wait < 5000 && got.samples.size() <= got.samplesAtEndFlush; ++wait) {
      Sleep(1);
      got = video->sink->Record();
    }
    ASSERT_GT(got.samples.size(), got.samplesAtEndFlush) << "no sample after the flush";
    const GraphSample& first = got.samples[got.samplesAtEndFlush];
    const RecordedRange& truth = ranges.front();
    const uint8_t* bytes = got.bytes.data() + first.offset;
    EXPECT_TRUE(OpensAccessUnit(bytes, first.length, input.h264));
    EXPECT_EQ(first.mediaStart, truth.position);
    EXPECT_EQ(first.length, truth.length);
    EXPECT_TRUE(first.timed);
    EXPECT_EQ(first.start, truth.time);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_TRUE(first.length == truth.length &&
                std::equal(bytes, bytes + first.length, expectedVideo.sink.Joined().begin() + truth.offset));
    if (::testing::Test::HasFailure()) break;
    ++compared;
    restarts.insert(truth.position);
    Sleep(static_cast<DWORD>(pause(random)));
  }
  graph.Control()->Stop();
  std::printf("%s: %d of %d seeks while playing began at the driver's restart picture (%zu places)\n",
              input.file, compared, seeks, restarts.size());
  EXPECT_GT(compared, seeks / 2);
  EXPECT_GT(restarts.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SeekRestart, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return vqtest::TestName(info.param.file); });

}  // namespace
