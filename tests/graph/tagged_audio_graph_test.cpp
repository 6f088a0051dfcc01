// Raw audio behind ID3v2 tags in the stream parser of a real filter graph: every input connects, reports
// FFmpeg's duration to within 1 %, plays from the first frame after its tag to FFmpeg's elementary stream,
// and after a seek, by time or by the bytes of that time, plays exactly what the native navigation driver
// plays after the same seek.
#include <gtest/gtest.h>

#include "navigation/support/nav_driver.h"
#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/id3_inputs.h"

namespace {

using namespace vqtest;

class TaggedAudioInGraph : public ModuleGraphTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TaggedAudioInGraph, PlaysAndSeeksAsTheNativeDriverWithFFmpegsDuration) {
  const TaggedAudio a = MakeTaggedAudio(GetParam());
  Watchdog guard("the tagged input " + a.label, std::chrono::seconds(120));
  MemoryByteSource source(a.bytes);
  NavDriver native(true);
  ASSERT_EQ(native.Connect(source), SPL::rc::kOk);

  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_StreamParser, false));
  ASSERT_EQ(graph.ConnectBytes(a.bytes), S_OK);
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), 1u);
  ConnectedPin& pin = graph.Outputs()[0];
  ASSERT_NE(pin.sink, nullptr);
  ComPtr<IMediaSeeking> seeking = SeekingOf(pin.pin.Get());
  ASSERT_NE(seeking, nullptr);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(duration / 1e7, a.Duration(), a.Duration() / 100);

  native.Start();
  ASSERT_TRUE(graph.RunToCompletion());
  GraphSinkRecord played = pin.sink->Record();
  EXPECT_TRUE(played.bytes == a.elementary);
  ExpectSameAsDriver(*native.Output(0), played);

  for (const double share : {0.05, 0.4, 0.85}) {
    LONGLONG target = LONGLONG(share * double(duration));
    SCOPED_TRACE(target);
    ASSERT_EQ(native.SeekTo(target), SPL::rc::kOk);
    graph.ClearRecords();
    ASSERT_EQ(
        seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_TRUE(graph.RunToCompletion());
    played = pin.sink->Record();
    ASSERT_FALSE(played.samples.empty());
    ExpectSameAsDriver(*native.Output(0), played);
  }

  // In bytes, the input's own, tag and all: a time converted to bytes is where a seek to that time starts,
  // so seeking there by bytes plays what the time seek plays.
  const LONGLONG target = duration / 2;
  ASSERT_EQ(native.SeekTo(target), SPL::rc::kOk);
  LONGLONG bytes = 0;
  ASSERT_EQ(seeking->ConvertTimeFormat(&bytes, &TIME_FORMAT_BYTE, target, &TIME_FORMAT_MEDIA_TIME), S_OK);
  ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_BYTE), S_OK);
  graph.ClearRecords();
  ASSERT_EQ(seeking->SetPositions(&bytes, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  ASSERT_TRUE(graph.RunToCompletion());
  ExpectSameAsDriver(*native.Output(0), pin.sink->Record());
  LONGLONG current = 0;
  LONGLONG length = 0;
  ASSERT_EQ(seeking->GetCurrentPosition(&current), S_OK);
  EXPECT_NEAR(current, bytes, 8);
  ASSERT_EQ(seeking->GetDuration(&length), S_OK);
  EXPECT_NEAR(length, LONGLONG(a.bytes.size()), 8);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TaggedAudioInGraph, ::testing::ValuesIn(TaggedAudioLabels()),
                         [](const auto& info) { return info.param; });

}  // namespace
