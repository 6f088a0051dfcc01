// The dispatcher's delivery funnel on recorded outputs: the start clip and the reverse-play clip by byte
// position, the end of a segment at its stop time, the division by the playback rate (taken when a parse
// begins), and the anchors that a seek commits, also for the first segment after connection.
#include "demux_engine/dispatch/data_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "demux_engine/registry/sr_stream_audio.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace DMX;
using namespace vqtest;
using SPL::RefTime;
using SPL::TIME_NONE;

class DataDispatcherTest : public ::testing::Test {
 protected:
  DriverOutput* MakeOutput(const SPL::StreamKey& key) {
    OutputRequest request;
    request.format = DVDSubpictureFormat{};
    request.key = key;
    request.name = "out" + std::to_string(host.Outputs().size());
    host.AddOutput(request, std::make_unique<SRStreamPES>(&key, 64000));
    DriverOutput* output = host.Outputs().back().get();
    output->sink.connected = true;
    output->stream->Activate(false);
    return output;
  }
  // A payload of its own heap block, so that a read past its end is caught.
  void Deliver(DriverOutput* output, int64_t pos, int32_t len, bool hasTime, RefTime time) {
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(len));
    for (int32_t i = 0; i < len; ++i) bytes[i] = static_cast<uint8_t>(pos + i);
    host.SetWindow(bytes.get(), bytes.get() + len);
    dispatcher.Deliver(output->stream.get(), pos, bytes.get(), len, hasTime, time, TIME_NONE);
  }
  // What a committed segment gives the output; Deliver reads this copy, not the registry entry.
  static void SetBounds(DriverOutput* output, int64_t start, int64_t stop, RefTime stopTime) {
    output->stream->SetSegmentBounds({start, stop, stopTime});
  }
  static std::vector<std::pair<int64_t, uint32_t>> Spans(const DriverOutput* output) {
    std::vector<std::pair<int64_t, uint32_t>> spans;
    for (const RecordedRange& r : output->sink.Ranges()) spans.push_back({r.position, r.length});
    return spans;
  }

  DriverHost host{false};
  DataDispatcher dispatcher{&host};
  SPL::StreamKey key{1, 0xC0, 0, 0, 0};
};

TEST_F(DataDispatcherTest, StartClipKeepsTheSpanPositionAndCutsOnlyWhatLiesBefore) {
  DriverOutput* out = MakeOutput(key);
  SetBounds(out, 1000, TIME_NONE, TIME_NONE);
  Deliver(out, 0, 999, true, 0);     // ends one before the start: dropped
  Deliver(out, 1, 999, true, 0);     // ends at the start: delivered whole
  Deliver(out, 2, 999, true, 0);     // ends one past it: its last byte, at the span's own position
  Deliver(out, 1000, 10, false, 0);  // from the start on: whole
  EXPECT_EQ(Spans(out), (std::vector<std::pair<int64_t, uint32_t>>{{1, 999}, {2, 1}, {1000, 10}}));
  const Bytes& joined = out->sink.Joined();
  EXPECT_EQ(joined[999], static_cast<uint8_t>(2 + 998));

  SetBounds(out, TIME_NONE, TIME_NONE, TIME_NONE);
  Deliver(out, 0, 5, false, 0);
  EXPECT_EQ(out->sink.Ranges().back().length, 5u);
}

TEST_F(DataDispatcherTest, ReversePlayStopsAtTheStopPositionAndForwardPlayIgnoresIt) {
  DriverOutput* out = MakeOutput(key);
  SetBounds(out, TIME_NONE, 500, TIME_NONE);
  Deliver(out, 400, 200, true, 0);  // forward: the stop position is not looked at
  host.rate = -1.0f;
  dispatcher.TakeRate();
  Deliver(out, 500, 10, false, 0);   // starts at the stop: dropped
  Deliver(out, 450, 100, false, 0);  // crosses it: cut to end there
  // Clipped at both ends: the cut is counted from the first byte kept, so nothing past the payload is read.
  SetBounds(out, 420, 500, TIME_NONE);
  Deliver(out, 400, 200, false, 0);
  EXPECT_EQ(Spans(out), (std::vector<std::pair<int64_t, uint32_t>>{{400, 200}, {450, 50}, {400, 80}}));
  EXPECT_EQ(out->sink.Joined().back(), static_cast<uint8_t>(499));
}

TEST_F(DataDispatcherTest, AUnitPastTheStopTimeEndsTheStreamUntilTheNextSegment) {
  DriverOutput* out = MakeOutput(key);
  SetBounds(out, TIME_NONE, TIME_NONE, 400'000);
  Deliver(out, 0, 10, true, 9'000'000);   // maps to 0
  Deliver(out, 10, 10, true, 9'400'000);  // maps to the stop time: delivered
  Deliver(out, 20, 10, false, 0);         // untimed: never ends the stream
  Deliver(out, 30, 10, true, 9'400'001);  // past it: end of stream, nothing of it delivered
  Deliver(out, 40, 10, true, 9'000'000);  // dropped: the stream has ended
  EXPECT_EQ(Spans(out), (std::vector<std::pair<int64_t, uint32_t>>{{0, 10}, {10, 10}, {20, 10}}));
  EXPECT_EQ(out->sink.endOfStreams, 1);
  out->stream->BeginSegment({});
  Deliver(out, 50, 10, false, 0);
  EXPECT_EQ(out->sink.Ranges().size(), 4u);
}

TEST_F(DataDispatcherTest, TimesAreDividedByTheRateMagnitudeAndARateOfZeroIsNormalSpeed) {
  DriverOutput* out = MakeOutput(key);
  Deliver(out, 0, 10, true, 5'000'000);  // maps to 0
  host.rate = 2.0f;
  dispatcher.TakeRate();
  Deliver(out, 10, 10, true, 6'000'001);  // mapped 1,000,001
  host.rate = -1.0f;
  dispatcher.TakeRate();
  Deliver(out, 20, 10, true, 6'000'000);
  host.rate = 0.0f;
  dispatcher.TakeRate();
  Deliver(out, 30, 10, true, 6'500'000);
  std::vector<RefTime> times;
  for (const RecordedRange& r : out->sink.Ranges()) times.push_back(r.time);
  EXPECT_EQ(times, (std::vector<RefTime>{0, 500'000, 1'000'000, 1'500'000}));
  // The output was told each rate it was given: 1, 2, 1 (for -1) and 1 again (for 0).
  std::vector<double> rates;
  for (const RecordedSegment& s : out->sink.Segments()) rates.push_back(s.rate);
  EXPECT_EQ(rates, (std::vector<double>{1.0, 2.0, 1.0}));
}

TEST_F(DataDispatcherTest, AMappingThatGivesNoTimeIsDeliveredUntimedAndNeverEndsTheStream) {
  DriverOutput* first = MakeOutput(key);
  // A second output under the same key gets no time state of its own: its mappings give none.
  DriverOutput* twin = MakeOutput(key);
  SetBounds(twin, TIME_NONE, TIME_NONE, 100);
  Deliver(first, 0, 10, true, 1'000'000);
  Deliver(twin, 0, 10, true, 1'000'000);  // untimed while its segment waits for a time: dropped
  EXPECT_EQ(twin->sink.endOfStreams, 0);
  EXPECT_TRUE(twin->sink.Ranges().empty());
  EXPECT_FALSE(twin->stream->IsEndOfStreamSent());
}

// A search on an application thread rewrites the registry entry while the streaming thread delivers: the
// data path goes by what the last commit copied until the next one.
TEST(DataDispatcherSegmentTest, TheDataPathReadsTheBoundsCommittedWithTheSegment) {
  EngineDriver driver;
  MemoryByteSource source(ReadFile(Media("latm_48k_2ch.ts")));  // one pass-through output
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  ASSERT_EQ(driver.Outputs().size(), 1u);
  DriverOutput* out = driver.Outputs().front().get();
  ASSERT_EQ(out->pinKind, OutputPinKind::kSimple);
  out->entry->SeekStartPosition = 1000;
  driver.Dispatcher().CommitStreamTimes();
  out->entry->SeekStartPosition = TIME_NONE;  // the next search, not yet committed
  const uint8_t bytes[10] = {};
  driver.Host().SetWindow(bytes, bytes + sizeof bytes);
  driver.Dispatcher().Deliver(out->stream.get(), 0, bytes, 10, false, TIME_NONE, TIME_NONE);
  EXPECT_TRUE(out->sink.Ranges().empty());
  driver.Dispatcher().CommitStreamTimes();
  driver.Dispatcher().Deliver(out->stream.get(), 0, bytes, 10, true, 0, TIME_NONE);
  EXPECT_EQ(out->sink.Ranges().size(), 1u);
}

TEST_F(DataDispatcherTest, OutputsAreMadeOnlyWhileDetecting) {
  OutputRequest request;
  request.format = DVDSubpictureFormat{};
  request.key = key;
  request.name = "late";
  // Outside detection nothing is made and the entry is freed.
  EXPECT_EQ(dispatcher.AddOutput(request, std::make_unique<SRStreamPES>(&key, 64000)), nullptr);
  EXPECT_TRUE(host.Outputs().empty());
  EXPECT_TRUE(host.GetSRRoot()->GetStreams().empty());
}

}  // namespace
