// The dispatcher's delivery funnel on recorded outputs: the start clip and the reverse-play clip by byte
// position, the end of a segment at its stop time, the division by the playback rate, and the anchors that
// a seek commits, also for the first segment after connection.
#include "demux_engine/dispatch/data_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "demux_engine/registry/sr_stream_audio.h"
#include "support/engine_driver.h"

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
    dispatcher.Deliver(output->stream.get(), pos, bytes.get(), len, hasTime, time, TIME_NONE);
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
  out->entry->SeekStartPosition = 1000;
  Deliver(out, 0, 999, true, 0);     // ends one before the start: dropped
  Deliver(out, 1, 999, true, 0);     // ends at the start: delivered whole
  Deliver(out, 2, 999, true, 0);     // ends one past it: its last byte, at the span's own position
  Deliver(out, 1000, 10, false, 0);  // from the start on: whole
  EXPECT_EQ(Spans(out), (std::vector<std::pair<int64_t, uint32_t>>{{1, 999}, {2, 1}, {1000, 10}}));
  const Bytes& joined = out->sink.Joined();
  EXPECT_EQ(joined[999], static_cast<uint8_t>(2 + 998));

  out->entry->SeekStartPosition = TIME_NONE;
  Deliver(out, 0, 5, false, 0);
  EXPECT_EQ(out->sink.Ranges().back().length, 5u);
}

TEST_F(DataDispatcherTest, ReversePlayStopsAtTheStopPositionAndForwardPlayIgnoresIt) {
  DriverOutput* out = MakeOutput(key);
  out->entry->SeekStopPosition = 500;
  Deliver(out, 400, 200, true, 0);  // forward: the stop position is not looked at
  host.rate = -1.0f;
  Deliver(out, 500, 10, false, 0);   // starts at the stop: dropped
  Deliver(out, 450, 100, false, 0);  // crosses it: cut to end there
  // Clipped at both ends: the cut is counted from the first byte kept, so nothing past the payload is read.
  out->entry->SeekStartPosition = 420;
  Deliver(out, 400, 200, false, 0);
  EXPECT_EQ(Spans(out), (std::vector<std::pair<int64_t, uint32_t>>{{400, 200}, {450, 50}, {400, 80}}));
  EXPECT_EQ(out->sink.Joined().back(), static_cast<uint8_t>(499));
}

TEST_F(DataDispatcherTest, AUnitPastTheStopTimeEndsTheStreamUntilTheNextSegment) {
  DriverOutput* out = MakeOutput(key);
  out->entry->SegmentStopTime = 400'000;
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
  Deliver(out, 10, 10, true, 6'000'001);  // mapped 1,000,001
  host.rate = -1.0f;
  Deliver(out, 20, 10, true, 6'000'000);
  host.rate = 0.0f;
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
  twin->entry->SegmentStopTime = 100;
  Deliver(first, 0, 10, true, 1'000'000);
  Deliver(twin, 0, 10, true, 1'000'000);  // untimed while its segment waits for a time: dropped
  EXPECT_EQ(twin->sink.endOfStreams, 0);
  EXPECT_TRUE(twin->sink.Ranges().empty());
  EXPECT_FALSE(twin->stream->IsEndOfStreamSent());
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
