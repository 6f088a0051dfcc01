// The seeking state behind IMediaSeeking and IMediaPosition: readiness, positioning rules, stop following the
// end, time formats, and that a refused rate or position does not stay in force.
#include "navigation/seek/nav_seeking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

using namespace DMX;
using F = NavTimeFormat;
namespace sk = seeking;

class MutexLock : public NavLock {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  // Recursive, so a thread that already holds the lock can take it again; locking a plain
  // std::mutex twice on one thread is undefined behaviour.
  std::recursive_mutex mutex_;
};

struct Seek {
  int64_t start;
  int64_t stop;
  double rate;
};

// Records each seek before it answers with result, so a seek that is made to fail is still counted
// in seeks. The fields are public so that a test can change the duration, the readiness or the
// answer between two calls.
class FakeManager : public NavSeekingManager {
 public:
  bool IsReady() const override { return ready; }
  int64_t GetDuration() override { return duration; }
  SPL::Result SetPositions(int64_t start, int64_t stop, double r) override {
    seeks.push_back({start, stop, r});
    return result;
  }
  int64_t GetCurrentTime() override { return current; }
  int64_t GetAvailableLength() override { return available; }
  uint32_t GetBitRate() const override { return bitRate; }
  float GetRate() const override { return rate; }
  void SetRate(double r) override {
    rate = static_cast<float>(r);
    ratesToOutputs.push_back(r);
  }

  bool ready = true;
  // Media times are in units of 100 ns, so 10,000,000 of them make a second.
  int64_t duration = 100'000'000;  // 10 s
  int64_t current = 0;
  int64_t available = 1'000'000;
  uint32_t bitRate = 800'000;  // 100,000 bytes a second
  float rate = 1.0f;
  SPL::Result result = SPL::rc::kOk;
  std::vector<Seek> seeks;
  std::vector<double> ratesToOutputs;
};

class NavSeekingTest : public ::testing::Test {
 protected:
  // The manager and the lock are declared above seeking, which is given their addresses, so they
  // are built before it and destroyed after it. A frame of 400,000 units is 40 ms, which gives 25
  // frames a second.
  NavSeekingTest() : seeking(&manager, &lock) {
    seeking.bitRate = manager.bitRate;
    seeking.frameDuration = 400'000;
  }
  MutexLock lock;
  FakeManager manager;
  NavSeeking seeking;
};

TEST_F(NavSeekingTest, GettersWaitForTheAnalysis) {
  manager.ready = false;
  int64_t value = -1;
  double seconds = -1;
  EXPECT_EQ(seeking.GetDuration(&value), SPL::rc::kFalse);
  EXPECT_EQ(seeking.GetStopPosition(&value), SPL::rc::kFalse);
  EXPECT_EQ(seeking.GetCurrentPosition(&value), SPL::rc::kFalse);
  EXPECT_EQ(seeking.GetDurationSeconds(&seconds), SPL::rc::kFalse);
  // The -1 set above is still there: a getter that answers kFalse leaves the caller's value alone.
  EXPECT_EQ(value, -1);
  // The manager is still not ready here, so a null pointer is reported ahead of the missing
  // readiness.
  EXPECT_EQ(seeking.GetDuration(nullptr), SPL::rc::kPointer);
  // 0x7F is bits 0 to 6. A query passes when its bits lie within that set: 0x41 is bits 0 and 6,
  // while 0x80 is bit 7 alone.
  EXPECT_EQ(NavSeeking::GetCapabilities(), 0x7Fu);
  EXPECT_TRUE(NavSeeking::CheckCapabilities(0x41));
  EXPECT_FALSE(NavSeeking::CheckCapabilities(0x80));  // no segments
  EXPECT_EQ(seeking.GetRate(), 1.0);
  // The stop time is the duration, ready or not.
  EXPECT_EQ(seeking.GetStopTimeSeconds(&seconds), SPL::rc::kOk);
  EXPECT_DOUBLE_EQ(seconds, 10.0);
}

TEST_F(NavSeekingTest, PositioningRules) {
  int64_t start = 20'000'000;
  int64_t stop = 50'000'000;
  ASSERT_EQ(seeking.SetPositions(&start, sk::kAbsolutePositioning, &stop, sk::kAbsolutePositioning),
            SPL::rc::kOk);
  ASSERT_EQ(manager.seeks.size(), 1u);
  EXPECT_EQ(manager.seeks[0].start, 20'000'000);
  EXPECT_EQ(manager.seeks[0].stop, 50'000'000);

  int64_t delta = 10'000'000;
  int64_t length = 5'000'000;
  // The start moves from 20,000,000 by 10,000,000 to 30,000,000, and the stop is that plus
  // 5,000,000. Counted from the old start it would be 25,000,000, and from the old stop
  // 55,000,000.
  ASSERT_EQ(seeking.SetPositions(&delta, sk::kRelativePositioning | sk::kSeekToKeyFrame, &length,
                                 sk::kIncrementalPositioning),
            SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.back().start, 30'000'000);
  EXPECT_EQ(manager.seeks.back().stop, 35'000'000);  // from the new start

  // Neither end moves, and still the manager is asked (it answers a repeat from its record).
  ASSERT_EQ(seeking.SetPositions(nullptr, sk::kNoPositioning, nullptr, sk::kNoPositioning), SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.size(), 3u);

  // This call and the next three are turned down before the manager is asked, so the count goes
  // from 3 to 4 only through the accepted call after them. An incremental start is invalid
  // although an incremental stop is not, and an absolute mode needs a pointer, where no
  // positioning accepts null.
  EXPECT_EQ(seeking.SetPositions(&start, sk::kAbsolutePositioning, &stop, sk::kSegment),
            SPL::rc::kInvalidArg);
  EXPECT_EQ(seeking.SetPositions(&start, sk::kIncrementalPositioning, nullptr, 0), SPL::rc::kInvalidArg);
  EXPECT_EQ(seeking.SetPositions(nullptr, sk::kAbsolutePositioning, nullptr, 0), SPL::rc::kPointer);
  EXPECT_EQ(seeking.SetPositions(&start, 0, nullptr, sk::kAbsolutePositioning), SPL::rc::kPointer);
  EXPECT_EQ(seeking.SetPositions(&start, sk::kAbsolutePositioning, &stop,
                                 sk::kAbsolutePositioning | sk::kSeekToKeyFrame),
            SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.size(), 4u);
}

TEST_F(NavSeekingTest, AStartBeyondTheEndIsRefusedAndTakenBack) {
  int64_t start = 30'000'000;
  ASSERT_EQ(seeking.SetPositions(&start, sk::kAbsolutePositioning, nullptr, 0), SPL::rc::kOk);
  int64_t beyond = 100'000'001;
  // One unit past the duration is refused and does not reach the manager, while exactly the
  // duration is accepted. The two seeks counted below are those to 30,000,000 and 100,000,000.
  EXPECT_EQ(seeking.SetPositions(&beyond, sk::kAbsolutePositioning, nullptr, 0), SPL::rc::kInvalidArg);
  int64_t atEnd = 100'000'000;
  EXPECT_EQ(seeking.SetPositions(&atEnd, sk::kAbsolutePositioning, nullptr, 0), SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.size(), 2u);

  // A seek that the manager fails does not stay in force either.
  manager.result = SPL::rc::kFail;
  int64_t middle = 50'000'000;
  int64_t stop = 60'000'000;
  EXPECT_EQ(seeking.SetPositions(&middle, sk::kAbsolutePositioning, &stop, sk::kAbsolutePositioning),
            SPL::rc::kFail);
  int64_t current = 0;
  int64_t end = 0;
  seeking.GetPositions(&current, &end);
  // Still the start of the last accepted seek, not the 50,000,000 that the manager failed.
  EXPECT_EQ(current, 100'000'000);
  EXPECT_EQ(end, 100'000'000);  // the untouched stop follows the end
  // The manager is still set to fail, so kFail shows that 2.0 s passed the checks and was handed
  // on, while kInvalidArg marks the values stopped earlier. In units of 100 ns, 1e300 s is far
  // beyond a 64-bit integer.
  EXPECT_EQ(seeking.PutCurrentPositionSeconds(2.0), SPL::rc::kFail);
  EXPECT_EQ(seeking.PutCurrentPositionSeconds(std::nan("")), SPL::rc::kInvalidArg);
  EXPECT_EQ(seeking.PutStopTimeSeconds(1e300), SPL::rc::kInvalidArg);
  seeking.GetPositions(&current, nullptr);
  EXPECT_EQ(current, 100'000'000);
}

TEST_F(NavSeekingTest, RateZeroAndNaNAreRefusedAndAFailedRateIsTakenBack) {
  EXPECT_EQ(seeking.SetRate(0.0), SPL::rc::kInvalidArg);
  // NaN compares unequal to everything, zero included, so a test for zero alone would let it
  // through. The two empty lists below show that a refused rate reaches neither the manager's seek
  // nor the outputs.
  EXPECT_EQ(seeking.SetRate(std::nan("")), SPL::rc::kInvalidArg);
  EXPECT_TRUE(manager.seeks.empty());
  EXPECT_TRUE(manager.ratesToOutputs.empty());

  ASSERT_EQ(seeking.SetRate(-1.0), SPL::rc::kOk);
  // A change of rate arrives at the manager as a seek that carries the new rate.
  ASSERT_EQ(manager.seeks.size(), 1u);
  EXPECT_EQ(manager.seeks[0].rate, -1.0);
  EXPECT_EQ(seeking.GetRate(), -1.0);

  manager.result = SPL::rc::kFail;
  EXPECT_EQ(seeking.SetRate(2.0), SPL::rc::kFail);
  EXPECT_EQ(seeking.GetRate(), -1.0);
  EXPECT_EQ(manager.ratesToOutputs.back(), -1.0);  // the outputs got the old rate back
  manager.result = SPL::rc::kOk;
  // A seek that moves neither end shows which rate is in force: the manager is given -1.0, not the
  // failed 2.0.
  ASSERT_EQ(seeking.SetPositions(nullptr, 0, nullptr, 0), SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.back().rate, -1.0);
  // A success code of the seek is reported as plain success.
  manager.result = SPL::rc::kFalse;
  EXPECT_EQ(seeking.SetRate(1.0), SPL::rc::kOk);
}

TEST_F(NavSeekingTest, AStopAtTheEndFollowsTheEndAndOneBelowStays) {
  int64_t duration = 0;
  ASSERT_EQ(seeking.GetDuration(&duration), SPL::rc::kOk);
  int64_t stop = 0;
  ASSERT_EQ(seeking.GetStopPosition(&stop), SPL::rc::kOk);
  EXPECT_EQ(stop, duration);  // set by no one: it follows the end from the start
  int64_t end = duration;
  // The stop given equals the duration of 100,000,000, so it counts as the end itself and reads
  // 150,000,000 once the input has grown.
  ASSERT_EQ(seeking.SetPositions(nullptr, 0, &end, sk::kAbsolutePositioning), SPL::rc::kOk);
  manager.duration = 150'000'000;  // the input grew
  ASSERT_EQ(seeking.GetDuration(&duration), SPL::rc::kOk);
  EXPECT_EQ(duration, 150'000'000);
  ASSERT_EQ(seeking.GetStopPosition(&stop), SPL::rc::kOk);
  EXPECT_EQ(stop, 150'000'000);

  // This is below the duration of 150,000,000, so it is a fixed position and stays when the
  // duration rises to 200,000,000.
  int64_t below = 40'000'000;
  ASSERT_EQ(seeking.SetPositions(nullptr, 0, &below, sk::kAbsolutePositioning), SPL::rc::kOk);
  manager.duration = 200'000'000;
  ASSERT_EQ(seeking.GetDuration(&duration), SPL::rc::kOk);
  ASSERT_EQ(seeking.GetStopPosition(&stop), SPL::rc::kOk);
  EXPECT_EQ(stop, 40'000'000);
  double seconds = 0;
  ASSERT_EQ(seeking.GetStopTimeSeconds(&seconds), SPL::rc::kOk);
  EXPECT_DOUBLE_EQ(seconds, 20.0);  // the position interface reports the duration as the stop
}

TEST_F(NavSeekingTest, FormatsConvertTheStateAndReturnTimeGivesMediaTime) {
  int64_t start = 20'000'000;
  int64_t stop = 40'000'000;
  ASSERT_EQ(seeking.SetPositions(&start, sk::kAbsolutePositioning, &stop, sk::kAbsolutePositioning),
            SPL::rc::kOk);
  EXPECT_EQ(seeking.ChangeTimeFormat(F::kOther), SPL::rc::kInvalidArg);
  EXPECT_TRUE(seeking.IsUsingTimeFormat(F::kMediaTime));
  // At 100,000 bytes a second, the start of 2 s becomes byte 200,000, the stop of 4 s byte 400,000
  // and the duration of 10 s 1,000,000 bytes.
  ASSERT_EQ(seeking.ChangeTimeFormat(F::kByte), SPL::rc::kOk);
  int64_t current = 0;
  seeking.GetPositions(&current, &stop);
  EXPECT_EQ(current, 200'000);
  EXPECT_EQ(stop, 400'000);
  int64_t duration = 0;
  ASSERT_EQ(seeking.GetDuration(&duration), SPL::rc::kOk);
  EXPECT_EQ(duration, 1'000'000);
  int64_t latest = 0;
  seeking.GetAvailable(nullptr, &latest);
  EXPECT_EQ(latest, manager.available);

  int64_t byteStart = 300'000;
  int64_t byteStop = 500'000;
  // With kReturnTime the caller's own variables are overwritten with media time: byte 300,000 is 3
  // s, or 30,000,000 units, and byte 500,000 is 5 s.
  ASSERT_EQ(seeking.SetPositions(&byteStart, sk::kAbsolutePositioning | sk::kReturnTime, &byteStop,
                                 sk::kAbsolutePositioning | sk::kReturnTime),
            SPL::rc::kOk);
  EXPECT_EQ(manager.seeks.back().start, 300'000);  // the manager gets the current format
  EXPECT_EQ(byteStart, 30'000'000);
  EXPECT_EQ(byteStop, 50'000'000);

  ASSERT_EQ(seeking.ChangeTimeFormat(F::kFrame), SPL::rc::kOk);
  seeking.GetPositions(&current, nullptr);
  EXPECT_EQ(current, 75);  // 3 s at 25 frames a second
  // The manager's current time is in media units whatever the format: 40,000,000 / 400,000 is
  // frame 100. It is separate from the start that was set, which still reads as frame 75.
  manager.current = 40'000'000;
  ASSERT_EQ(seeking.GetCurrentPosition(&current), SPL::rc::kOk);
  EXPECT_EQ(current, 100);
}

}  // namespace
