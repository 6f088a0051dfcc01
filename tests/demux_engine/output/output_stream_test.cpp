// The output delivery rules on a recording sink: untimed ranges dropped until the first timed one, which
// opens the segment; a rate change re-announces it; end of stream once per segment; flushing drops all.
#include "demux_engine/output/output_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DMX;
using SPL::TIME_NONE;

// Writes each delivery as one line of text into a single log, so one vector comparison checks the
// content and the order of segments, ranges and ends of stream together.
class RecordingSink final : public OutputSink {
 public:
  bool IsConnected() const override { return connected; }
  SPL::Result SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                        bool discontinuity) override {
    // An untimed range reads "@none", which keeps it apart from a range timed 0; a trailing " D"
    // marks a discontinuity.
    log.push_back("range " + std::to_string(bytePos) + "+" + std::to_string(len) + " @" +
                  (time == TIME_NONE ? std::string("none") : std::to_string(time)) +
                  (discontinuity ? " D" : ""));
    // The log holds no addresses, so this pointer is how a test sees which memory was sent.
    lastData = data;
    return SPL::rc::kOk;
  }
  void SendNewSegment(SPL::RefTime start, SPL::RefTime stop, double rate) override {
    // std::to_string prints a double with six decimals, hence "x1.000000" in the expected logs.
    log.push_back("segment " + std::to_string(start) + " " +
                  (stop == TIME_NONE ? "none" : std::to_string(stop)) + " x" + std::to_string(rate));
  }
  void SendEndOfStream() override { log.push_back("eos"); }
  RetainedRange* Retain(int64_t, const uint8_t*, uint32_t) override { return nullptr; }
  const uint8_t* RetainedData(const RetainedRange*, uint32_t* len) const override {
    *len = 0;
    return nullptr;
  }
  void SendRetained(RetainedRange*) override { log.push_back("retained"); }
  void DropRetained(RetainedRange*) override { log.push_back("dropped"); }
  RetainedLag LagOf(const RetainedRange*) const override { return {}; }

  bool connected = true;
  std::vector<std::string> log;
  const uint8_t* lastData = nullptr;
};

class OutputStreamTest : public ::testing::Test {
 protected:
  RecordingSink sink;
  // Declared after the sink whose address it takes: members are destroyed in reverse order, so the
  // output goes first.
  OutputStreamSimple out{&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr};
  uint8_t bytes[64] = {};
};

TEST_F(OutputStreamTest, FirstTimedSampleOpensTheSegment) {
  out.Activate(false);
  // The 500 is ignored because hasTime is false. The result is kOk even though nothing is sent,
  // unlike the kFalse of a flushing or unconnected output.
  EXPECT_EQ(out.DeliverData(0, bytes, 10, 500, false, 1.0), SPL::rc::kOk);  // untimed: dropped
  EXPECT_EQ(out.DeliverData(10, bytes, 0, 500, true, 1.0), SPL::rc::kOk);   // empty: nothing, still pending
  EXPECT_TRUE(out.IsDiscontinuityPending());
  out.SetSegment(100, 900, 1.0);
  out.DeliverData(20, bytes, 10, 500, true, 1.0);
  out.DeliverData(30, bytes, 10, 0, false, 1.0);
  // The segment is repeated with its bounds 100 and 900 and only the rate changed, and the range
  // carries no " D": a new rate is not a discontinuity.
  out.DeliverData(40, bytes + 5, 10, 700, true, 2.0);  // a new rate: a new segment before the samples
  out.DeliverData(50, bytes, 10, 800, true, 2.0);      // the same rate again: none
  // The range at 40 sent bytes + 5, so this holds only if the range at 50 passed its own pointer
  // on.
  EXPECT_EQ(sink.lastData, bytes);
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{"segment 100 900 x1.000000", "range 20+10 @500 D", "range 30+10 @none",
                                      "segment 100 900 x2.000000", "range 40+10 @700", "range 50+10 @800"}));
}

TEST_F(OutputStreamTest, EndOfStreamOncePerSegmentAndFlushDropsEverything) {
  out.Activate(false);
  // No range has gone out yet, and the log shows "eos" with no segment line before it.
  EXPECT_EQ(out.DeliverEndOfStream(), SPL::rc::kOk);
  EXPECT_EQ(out.DeliverEndOfStream(), SPL::rc::kFalse);
  EXPECT_TRUE(out.IsEndOfStreamSent());
  // Starting a segment, even with an empty list, allows another end of stream.
  out.BeginSegment({});
  EXPECT_EQ(out.DeliverEndOfStream(), SPL::rc::kOk);

  out.DeliverData(0, bytes, 4, 10, true, 1.0);
  EXPECT_EQ(out.BeginFlush(), SPL::rc::kOk);
  EXPECT_EQ(out.DeliverData(4, bytes, 4, 20, true, 1.0), SPL::rc::kFalse);
  EXPECT_EQ(out.EndFlush(), SPL::rc::kOk);
  // After the flush the next timed sample is a discontinuity behind a fresh segment (0, none, 1.0).
  out.DeliverData(8, bytes, 4, 30, true, 1.0);
  out.QueueRetained(reinterpret_cast<RetainedRange*>(&sink));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"eos", "eos", "segment 0 none x1.000000", "range 0+4 @10 D",
                                                "segment 0 none x1.000000", "range 8+4 @30 D", "retained"}));
}

TEST_F(OutputStreamTest, AnUnconnectedOutputDropsEverything) {
  sink.connected = false;
  out.Activate(false);
  EXPECT_EQ(out.DeliverData(0, bytes, 4, 10, true, 1.0), SPL::rc::kFalse);
  EXPECT_EQ(out.DeliverEndOfStream(), SPL::rc::kFalse);
  EXPECT_EQ(out.BeginFlush(), SPL::rc::kFalse);
  EXPECT_TRUE(sink.log.empty());
  // Runs after the log check, so the test asks only that a null range can be queued without a
  // crash.
  out.QueueRetained(nullptr);
}

}  // namespace
