// Zero-copy output samples: windows into input buffers that keep those buffers from being reused while
// they live, references bought ahead within a span, recycled sample objects that start clean, and an
// allocator that outlives its samples.
#include "filter/output/sub_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "filter/input/sequential_allocator.h"

namespace {

constexpr LONG kSize = 1024;

class SubAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    input = new DMX::CSequentialAllocator(&hr);
    input->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES props = {4, kSize, 1, 0};
    ASSERT_EQ(input->SetProperties(&props, &props), S_OK);
    ASSERT_EQ(input->Commit(), S_OK);
    sub = new DMX::CSubAllocator(input, &hr);
    sub->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES out = {200, 655'360, 1, 0};
    ASSERT_EQ(sub->SetProperties(&out, &out), S_OK);
    ASSERT_EQ(sub->Commit(), S_OK);
    for (auto& b : buffers) ASSERT_EQ(input->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
  }
  void TearDown() override {
    if (sub) {
      sub->Decommit();
      sub->NonDelegatingRelease();
    }
    input->Decommit();
    input->NonDelegatingRelease();
  }
  LONG InputFree() {
    LONG n = 0;
    input->GetFreeCount(&n);
    return n;
  }
  BYTE* Data(int buffer) {
    BYTE* p = nullptr;
    buffers[buffer]->GetPointer(&p);
    return p;
  }

  DMX::CSequentialAllocator* input = nullptr;
  DMX::CSubAllocator* sub = nullptr;
  IMediaSample* buffers[4] = {};
};

TEST_F(SubAllocatorTest, WindowsHoldTheirFirstInputBuffer) {
  IMediaSample* a = sub->GetSample(Data(0) + 10, 100);
  IMediaSample* b = sub->GetSample(Data(0) + 500, 100);
  IMediaSample* across = sub->GetSample(Data(1) + kSize - 1, 200);  // runs into buffer 2
  ASSERT_TRUE(a && b && across);
  BYTE* p = nullptr;
  a->GetPointer(&p);
  EXPECT_EQ(p, Data(0) + 10);
  EXPECT_EQ(a->GetActualDataLength(), 100);
  for (auto& buffer : buffers) buffer->Release();
  EXPECT_EQ(InputFree(), 2);  // buffers 0 and 1 are held by the windows; 2 is not
  a->Release();
  EXPECT_EQ(InputFree(), 2);
  b->Release();
  EXPECT_EQ(InputFree(), 3);
  across->Release();
  EXPECT_EQ(InputFree(), 4);
}

// Within a span the allocator buys references ahead: an input buffer stays in use after its last
// sub-sample until the span is settled, the input sample changes or the allocator is decommitted.
TEST_F(SubAllocatorTest, ReferencesBoughtAheadGoBackWhenTheSpanEnds) {
  sub->OpenCredit();
  IMediaSample* a = sub->GetSample(Data(0) + 10, 100);
  IMediaSample* b = sub->GetSample(Data(1), 100);  // buffer 0's credits go back here
  ASSERT_TRUE(a && b);
  for (auto& buffer : buffers) buffer->Release();
  EXPECT_EQ(InputFree(), 2);
  a->Release();
  EXPECT_EQ(InputFree(), 3);
  b->Release();
  EXPECT_EQ(InputFree(), 3);  // buffer 1 is still bought ahead
  sub->SettleCredits();
  EXPECT_EQ(InputFree(), 4);
}

TEST_F(SubAllocatorTest, ADecommitGivesBackWhatIsBoughtAhead) {
  sub->OpenCredit();
  IMediaSample* a = sub->GetSample(Data(2), 10);
  ASSERT_TRUE(a);
  for (auto& buffer : buffers) buffer->Release();
  a->Release();
  EXPECT_EQ(InputFree(), 3);
  sub->Decommit();
  EXPECT_EQ(InputFree(), 4);
}

// Released samples come back a block at a time: once whole blocks of them are back, every sample taken is
// one of them, with nothing of its last trip.
TEST_F(SubAllocatorTest, ReusedSamplesStartClean) {
  constexpr int kCount = 4 * DMX::CSubAllocator::kBlockSamples;
  std::set<IMediaSample*> first;
  for (int i = 0; i < kCount; ++i) {
    IMediaSample* sample = sub->GetSample(Data(0) + i, 50);
    ASSERT_NE(sample, nullptr);
    REFERENCE_TIME t1 = 5, t2 = 6;
    sample->SetTime(&t1, &t2);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    first.insert(sample);
  }
  for (IMediaSample* sample : first) sample->Release();
  std::vector<IMediaSample*> second;
  for (int i = 0; i < kCount; ++i) {
    IMediaSample* sample = sub->GetSample(Data(1) + 7, 70);
    ASSERT_NE(sample, nullptr);
    second.push_back(sample);
    EXPECT_EQ(first.count(sample), 1u) << i;
    REFERENCE_TIME t1 = 0, t2 = 0;
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample->GetTime(&t1, &t2), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetActualDataLength(), 70);
  }
  for (IMediaSample* sample : second) sample->Release();
  for (auto& buffer : buffers) buffer->Release();
}

// One taker against several releasing threads, with references bought ahead and settled from another
// thread meanwhile: no sample is handed out while it is still out, every one comes back with the window it
// was given, and the samples that are back are found again, so that the number of sample objects stays
// within what was out at once and what a partly filled block keeps.
TEST_F(SubAllocatorTest, ManyReleasingThreadsLoseAndDoubleNothing) {
  constexpr int kReleasers = 3;
  constexpr int kSamples = 200'000;
  constexpr size_t kMaxOut = 100;
  struct Handed {
    IMediaSample* sample;
    BYTE* data;
  };
  struct Releaser {
    std::mutex lock;
    std::deque<Handed> queue;
  };
  Releaser releasers[kReleasers];
  std::mutex outLock;
  std::set<IMediaSample*> out;
  std::atomic<bool> done{false};
  std::atomic<int> wrongWindows{0};
  std::vector<std::thread> threads;
  for (Releaser& r : releasers) {
    threads.emplace_back([&, &r = r] {
      for (;;) {
        std::unique_lock lock(r.lock);
        if (r.queue.empty()) {
          lock.unlock();
          if (done) return;
          std::this_thread::yield();
          continue;
        }
        const Handed h = r.queue.front();
        r.queue.pop_front();
        lock.unlock();
        BYTE* data = nullptr;
        h.sample->GetPointer(&data);
        if (data != h.data) ++wrongWindows;
        {
          std::lock_guard outGuard(outLock);
          out.erase(h.sample);
        }
        h.sample->Release();
      }
    });
  }
  std::thread settler([&] {
    while (!done) {
      sub->SettleCredits();
      std::this_thread::yield();
    }
  });
  std::set<IMediaSample*> seen;
  int doubled = 0;
  for (int i = 0; i < kSamples; ++i) {
    if (i % 97 == 0) sub->OpenCredit();
    for (;;) {
      std::lock_guard outGuard(outLock);
      if (out.size() < kMaxOut) break;
      std::this_thread::yield();
    }
    BYTE* data = Data(i / 1000 % 4) + i % 500;
    IMediaSample* sample = sub->GetSample(data, 10);
    ASSERT_NE(sample, nullptr);
    seen.insert(sample);
    {
      std::lock_guard outGuard(outLock);
      if (!out.insert(sample).second) ++doubled;
    }
    Releaser& r = releasers[i % 7 % kReleasers];
    std::lock_guard lock(r.lock);
    r.queue.push_back({sample, data});
  }
  done = true;
  for (auto& thread : threads) thread.join();
  settler.join();
  sub->SettleCredits();
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(wrongWindows.load(), 0);
  EXPECT_TRUE(out.empty());
  // Out at once: kMaxOut the taker counts, plus one in each releaser's hands between its count and its
  // return; back but not found: less than a block.
  EXPECT_LE(seen.size(), kMaxOut + kReleasers + DMX::CSubAllocator::kBlockSamples);
  for (auto& buffer : buffers) buffer->Release();
  EXPECT_EQ(InputFree(), 4);
}

TEST_F(SubAllocatorTest, OutlivesTheOwnersReference) {
  IMediaSample* queued = sub->GetSample(Data(2), 10);
  sub->Decommit();
  sub->NonDelegatingRelease();  // the pin lets go while a sample is still downstream
  sub = nullptr;
  BYTE* p = nullptr;
  queued->GetPointer(&p);
  EXPECT_EQ(p, Data(2));
  queued->Release();  // the last reference: the allocator goes with it
  for (auto& buffer : buffers) buffer->Release();
  EXPECT_EQ(InputFree(), 4);
}

// The unparsed tail that the ring's end moved to its start lies in the ring's first buffer, which the move
// took from the allocator: a window over it (and on into the buffer read after it) holds that buffer, so the
// next move, a lap later, waits until the window is released, and its bytes stay as they came.
TEST_F(SubAllocatorTest, AWindowOverTheMovedTailKeepsItsBytesUntilReleased) {
  for (auto& buffer : buffers) buffer->Release();
  int reads = 0;
  const auto read = [&] {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(input->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (LONG i = 0; i < kSize; ++i) data[i] = static_cast<BYTE>(reads * 7 + i);
    ++reads;
    sample->SetActualDataLength(kSize);
    ASSERT_EQ(input->Append(sample), static_cast<uint32_t>(kSize));
    sample->Release();  // the window holds it
  };
  // Parses all but a 100-byte tail once the window reaches the ring's end, which moves the tail.
  const auto parseToTail = [&] {
    uint32_t pending = 0;
    input->Peek(&pending);
    return input->Consume(pending - 100);
  };
  for (int i = 0; i < 4; ++i) read();
  ASSERT_EQ(parseToTail(), S_OK);
  uint32_t pending = 0;
  BYTE* tail = input->Peek(&pending);
  ASSERT_EQ(input->IndexFromPointer(tail), 0);
  read();  // buffer 1 continues the tail
  IMediaSample* kept = sub->GetSample(tail, 150);
  ASSERT_NE(kept, nullptr);
  const std::vector<BYTE> bytes(tail, tail + 150);
  ASSERT_EQ(input->Consume(150), S_OK);

  // The next lap: buffers 2 and 3, then the move, which needs buffer 0 again.
  read();
  read();
  std::atomic<bool> moved{false};
  std::thread parser([&] {
    EXPECT_EQ(parseToTail(), S_OK);
    moved = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(moved.load());
  EXPECT_EQ(std::memcmp(tail, bytes.data(), bytes.size()), 0);
  kept->Release();
  parser.join();
  EXPECT_TRUE(moved.load());
  EXPECT_EQ(input->IndexFromPointer(input->Peek(&pending)), 0);
  input->Flush();
}

}  // namespace
