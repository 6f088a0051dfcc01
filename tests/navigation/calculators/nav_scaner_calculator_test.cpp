// The bare calculator, which finishes every request at once, the raw-audio calculator, which restarts at the
// request's byte position, and the seek position they are given, completed from a frame duration and a bit
// rate.
#include "navigation/calculators/nav_scaner_calculator.h"

#include <gtest/gtest.h>

#include <memory>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "navigation/calculators/nav_scaner_calculator_audio.h"
#include "navigation/collection/nav_collection.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;

NavSeekPosition Request(NavSeekKind kind, int64_t value, int32_t frameDuration, int32_t bitRate) {
  NavSeekPosition p;
  p.Set(kind, value);
  p.Complete(frameDuration, bitRate);
  return p;
}

void ExpectNoResult(const SRStream& s) {
  EXPECT_EQ(s.SeekStartPosition, TIME_NONE);
  EXPECT_EQ(s.AnchorPosition, TIME_NONE);
  EXPECT_EQ(s.AnchorTime, TIME_NONE);
  EXPECT_EQ(s.SupervisorTimestamp, TIME_NONE);
  EXPECT_EQ(s.SupervisorOutputTime, TIME_NONE);
}

class Calculators : public ::testing::Test {
 protected:
  void SetUp() override {
    const SPL::StreamKey key(0, 0xC0, 0, 0, 0);
    auto entry = std::make_unique<SRStreamAudio>(&key, 128'000);
    stream_ = entry.get();
    root_.AddStream(std::move(entry));
  }
  SRRoot root_{nullptr};
  SRStreamAudio* stream_ = nullptr;
  NavCollection collection_;
};

TEST_F(Calculators, TheBareCalculatorFinishesAtOnceAndWritesNothing) {
  NavScanerCalculator bare;
  bare.Init(Request(kSeekByTime, 50'000'000, 333'333, 1'000'000));
  int64_t start = TIME_NONE, stop = 0;
  EXPECT_EQ(bare.Calculate(&start, &stop), kCalcFinished);
  EXPECT_EQ(bare.CalculateFrom(&start, &stop, 123'456, 10'000'000), kCalcFinished);
  EXPECT_EQ(start, TIME_NONE);
  EXPECT_EQ(stop, 0);
}

TEST_F(Calculators, TheAudioCalculatorRestartsAtTheRequestedByte) {
  NavScanerCalculatorAudio audio(stream_, &collection_);
  struct Case {
    NavSeekKind kind;
    int64_t value;
    int64_t expected;
  } cases[] = {
      {kSeekByTime, 50'000'000, 50'000'000LL * 128'000 / 8 / 10'000'000},  // 5 s at 128 kbit/s: 80,000
      {kSeekByByte, 77'777, 77'777},
      {kSeekByTime, TIME_NONE, TIME_NONE},
      {kSeekByByte, TIME_NONE, TIME_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    stream_->ResetTimes();
    audio.Init(Request(c.kind, c.value, 0, 128'000));
    for (int ask = 0; ask < 2; ++ask) {
      int64_t start = TIME_NONE, stop = 0;
      EXPECT_EQ(audio.Calculate(&start, &stop), kCalcFinished);
      EXPECT_EQ(stream_->SeekStartPosition, c.expected);
      EXPECT_EQ(stream_->AnchorTime, TIME_NONE);
    }
  }
  // As a follower it has nothing to add.
  stream_->ResetTimes();
  int64_t start = TIME_NONE, stop = 0;
  EXPECT_EQ(audio.CalculateFrom(&start, &stop, 5000, 10'000'000), kCalcFinished);
  ExpectNoResult(*stream_);
}

TEST(NavSeekPosition, CompletesTheOtherUnitsWithoutDividingByZero) {
  // 25 frames per second at 1 Mbit/s: 5000 bytes per frame.
  NavSeekPosition p = Request(kSeekByTime, 20'000'000, 400'000, 1'000'000);
  EXPECT_EQ(p.bytePosition, 250'000);
  EXPECT_EQ(p.frame, 50);
  EXPECT_EQ(p.bytesPerFrame, 5000);
  p = Request(kSeekByFrame, 50, 400'000, 1'000'000);
  EXPECT_EQ(p.time, 20'000'000);
  EXPECT_EQ(p.bytePosition, 250'000);
  p = Request(kSeekByByte, 250'000, 400'000, 1'000'000);
  EXPECT_EQ(p.time, 20'000'000);
  EXPECT_EQ(p.frame, 50);

  // No rate, no frame duration: what cannot be derived keeps what it held.
  p = Request(kSeekByByte, 250'000, 0, 0);
  EXPECT_EQ(p.bytesPerFrame, 0);
  EXPECT_EQ(p.time, TIME_NONE);
  EXPECT_EQ(p.frame, TIME_NONE);
  p = Request(kSeekByTime, 20'000'000, 0, 0);
  EXPECT_EQ(p.bytePosition, 0);
  EXPECT_EQ(p.frame, TIME_NONE);

  // A position without a value has none in any unit.
  for (NavSeekKind kind : {kSeekByTime, kSeekByFrame, kSeekByByte}) {
    p = Request(kind, TIME_NONE, 400'000, 1'000'000);
    EXPECT_EQ(p.time, TIME_NONE);
    EXPECT_EQ(p.frame, TIME_NONE);
    EXPECT_EQ(p.bytePosition, TIME_NONE);
  }
}

}  // namespace
