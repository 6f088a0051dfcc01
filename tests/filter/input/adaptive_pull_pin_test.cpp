// The pull worker against an in-memory source: passes, short reads, alignment, a growing source, repeated
// passes requested by the end-of-stream handler, and read failures.
#include "filter/input/adaptive_pull_pin.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <vector>

#include "filter/support/memory_reader.h"

namespace {

using vqtest::MemoryReader;

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

// Records what the worker hands over; the test decides what end of stream answers.
class RecordingPin : public DMX::CAdaptivePullPin {
 public:
  struct Delivery {
    REFERENCE_TIME absoluteStart;
    REFERENCE_TIME requestedStart;
    LONG length;
    bool discontinuity;
  };

  explicit RecordingPin(LONG bufferSize, LONG alignment = 1)
      : bufferSize_(bufferSize), alignment_(alignment) {}
  ~RecordingPin() override { Disconnect(); }

  // Runs one pass to its end of stream.
  void Play() {
    {
      std::lock_guard guard(lock_);
      ended_ = false;
    }
    ASSERT_EQ(Active(), S_OK);
    std::unique_lock guard(lock_);
    done_.wait(guard, [this] { return ended_; });
  }

  std::function<HRESULT(RecordingPin&)> onEndOfStream;
  std::vector<Delivery> deliveries;
  std::vector<HRESULT> errors;
  int endOfStreams = 0;

 protected:
  HRESULT DecideAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request = {4, bufferSize_, alignment_, 0};
    return CAdaptivePullPin::DecideAllocator(preferred, &request);
  }
  HRESULT Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                  REFERENCE_TIME requestedStart) override {
    deliveries.push_back(
        {absoluteStart, requestedStart, sample->GetActualDataLength(), sample->IsDiscontinuity() == S_OK});
    return S_OK;
  }
  HRESULT EndOfStream() override {
    ++endOfStreams;
    const HRESULT hr = onEndOfStream ? onEndOfStream(*this) : S_OK;
    if (hr == S_OK) {
      std::lock_guard guard(lock_);
      ended_ = true;
      done_.notify_all();
    }
    return hr;
  }
  void OnError(HRESULT hr) override { errors.push_back(hr); }
  void BeginFlush() override {}
  void EndFlush() override {}
  void OnSeek() override {}
  bool ShouldContinue() override { return true; }

 private:
  LONG bufferSize_;
  LONG alignment_;
  std::mutex lock_;
  std::condition_variable done_;
  bool ended_ = false;
};

constexpr REFERENCE_TIME kUnit = 10'000'000;

TEST(AdaptivePullPin, ReadsAPassToAShortLastBuffer) {
  MemoryReader reader(Bytes(10'000));
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  EXPECT_EQ(pin.Connect(&reader, nullptr, TRUE), VFW_E_ALREADY_CONNECTED);
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 5u);
  EXPECT_EQ(pin.deliveries[4].length, 1808);
  EXPECT_EQ(pin.deliveries[4].absoluteStart, 8192 * kUnit);
  EXPECT_TRUE(pin.deliveries[0].discontinuity);
  EXPECT_FALSE(pin.deliveries[1].discontinuity);
  EXPECT_EQ(pin.endOfStreams, 1);
  EXPECT_TRUE(pin.errors.empty());
  pin.Inactive();
}

TEST(AdaptivePullPin, AlignsTheStartAndReportsTheRequestedOne) {
  MemoryReader reader(Bytes(20'000));
  RecordingPin pin(2048, 512);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Seek(5000 * kUnit, INT64_MAX, true);
  pin.Play();
  ASSERT_FALSE(pin.deliveries.empty());
  EXPECT_EQ(pin.deliveries[0].absoluteStart, 4608 * kUnit);
  for (const auto& d : pin.deliveries) EXPECT_EQ(d.requestedStart, 5000 * kUnit);
  pin.Inactive();
}

TEST(AdaptivePullPin, FollowsAGrowingSource) {
  MemoryReader reader(Bytes(10'000));
  reader.SetVisible(4096);  // the length is an estimate: reading goes on while reads come back full
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 5u);
  EXPECT_EQ(pin.deliveries.back().length, 1808);
  pin.Inactive();
}

TEST(AdaptivePullPin, EndOfStreamCanAskForAnotherPass) {
  MemoryReader reader(Bytes(6000));
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.onEndOfStream = [](RecordingPin& p) {
    if (p.endOfStreams > 1) return S_OK;
    p.Seek(0, 2048 * kUnit, false);  // from the worker: no flush, the pass starts over
    return S_FALSE;
  };
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 4u);
  EXPECT_EQ(pin.deliveries[3].absoluteStart, 0);
  EXPECT_TRUE(pin.deliveries[3].discontinuity);
  pin.Inactive();
  EXPECT_EQ(pin.Inactive(), S_OK);
}

TEST(AdaptivePullPin, AFailedReadEndsThePassWithAnError) {
  MemoryReader reader(Bytes(10'000));
  reader.FailReadAt(5000, E_ACCESSDENIED);
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Play();
  EXPECT_EQ(pin.deliveries.size(), 2u);
  ASSERT_EQ(pin.errors.size(), 1u);
  EXPECT_EQ(pin.errors[0], E_ACCESSDENIED);
  pin.Inactive();
}

}  // namespace
