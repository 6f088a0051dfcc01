// The input window over the ring: strict ring order, the window across buffer boundaries, the tail moved
// from the ring's end to its start, and the allocator rules the pull pin relies on.
#include "filter/input/sequential_allocator.h"

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using DMX::CSequentialAllocator;
constexpr LONG kSize = 2048;
constexpr LONG kCount = 8;

class SequentialAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    allocator = new CSequentialAllocator(&hr);
    allocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES props = {kCount, kSize, 1, 0};
    // One structure for request and result, as a file source passes it.
    ASSERT_EQ(allocator->SetProperties(&props, &props), S_OK);
    EXPECT_EQ(props.cBuffers, kCount);
    EXPECT_EQ(props.cbBuffer, kSize);
    ASSERT_EQ(allocator->Commit(), S_OK);
  }
  void TearDown() override {
    for (IMediaSample* s : held) s->Release();
    allocator->Decommit();
    allocator->NonDelegatingRelease();
  }

  // Takes the next buffer, fills it with its index and appends it to the window.
  IMediaSample* Fill(LONG length = kSize) {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, allocator->IndexFromPointer(data), static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    EXPECT_EQ(allocator->Append(sample), static_cast<uint32_t>(length));
    return sample;
  }
  int WindowIndex() {
    uint32_t pending = 0;
    return allocator->IndexFromPointer(allocator->Peek(&pending));
  }
  LONG FreeCount() {
    LONG free = 0;
    allocator->GetFreeCount(&free);
    return free;
  }

  CSequentialAllocator* allocator = nullptr;
  std::vector<IMediaSample*> held;
};

TEST_F(SequentialAllocatorTest, HandsOutBuffersInRingOrderOnly) {
  IMediaSample* samples[4];
  for (auto& s : samples) ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  samples[0]->Release();
  for (int i = 4; i < kCount; ++i) {
    IMediaSample* s = nullptr;
    allocator->GetBuffer(&s, nullptr, nullptr, 0);
    held.push_back(s);
  }
  // Buffer 0 is next and free; 1 and 2 are held downstream, 3 comes back first.
  IMediaSample* zero = nullptr;
  allocator->GetBuffer(&zero, nullptr, nullptr, 0);
  held.push_back(zero);
  std::atomic<IMediaSample*> got{nullptr};
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    allocator->GetBuffer(&s, nullptr, nullptr, 0);
    got = s;
  });
  samples[3]->Release();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), nullptr);
  samples[2]->Release();
  samples[1]->Release();
  waiter.join();
  BYTE* data = nullptr;
  got.load()->GetPointer(&data);
  EXPECT_EQ(allocator->IndexFromPointer(data), 1);
  held.push_back(got.load());
}

TEST_F(SequentialAllocatorTest, WindowSpansBuffersAndGivesUpAConsumedBuffer) {
  for (int i = 0; i < 6; ++i) Fill()->Release();  // the window holds its own reference
  EXPECT_EQ(FreeCount(), kCount - 6);
  uint32_t pending = 0;
  BYTE* start = allocator->Peek(&pending);
  EXPECT_EQ(pending, 6u * kSize);
  EXPECT_EQ(start[kSize * 3], 3);  // contiguous across boundaries
  // Consuming everything in the middle of buffer 5 releases buffer 5 too.
  ASSERT_EQ(allocator->Consume(5 * kSize + 100), S_OK);
  ASSERT_EQ(allocator->Consume(allocator->Peek(&pending) ? pending : 0), S_OK);
  EXPECT_EQ(FreeCount(), kCount);
  EXPECT_EQ(WindowIndex(), 6);
  IMediaSample* empty = nullptr;
  allocator->GetBuffer(&empty, nullptr, nullptr, 0);
  empty->SetActualDataLength(0);
  EXPECT_EQ(allocator->Append(empty), 0u);
  empty->Release();
  EXPECT_EQ(FreeCount(), kCount);
}

// A tail left at the ring's end moves to just before the buffer that is filled next.
TEST_F(SequentialAllocatorTest, WrapMovesTheTailToTheRingStart) {
  struct Case {
    uint32_t tail;
    int buffersAtStart;
  };
  for (const Case c : {Case{100, 1}, Case{3000, 2}}) {
    // Fill up to the ring's end; the window reaches it without being consumed.
    for (int i = WindowIndex(); i < kCount; ++i) Fill()->Release();
    uint32_t pending = 0;
    allocator->Peek(&pending);
    ASSERT_GT(pending, c.tail);
    ASSERT_EQ(allocator->Consume(pending - c.tail), S_OK);
    BYTE* start = allocator->Peek(&pending);
    EXPECT_EQ(pending, c.tail);
    EXPECT_EQ(allocator->IndexFromPointer(start + c.tail), c.buffersAtStart) << c.tail;
    EXPECT_EQ(start[c.tail - 1], kCount - 1);  // the tail's bytes came along
    EXPECT_EQ(FreeCount(), kCount - c.buffersAtStart);
    // The next buffer continues the window exactly.
    IMediaSample* next = Fill();
    next->Release();
    allocator->Peek(&pending);
    EXPECT_EQ(pending, c.tail + kSize);
    allocator->Consume(pending);
    EXPECT_EQ(FreeCount(), kCount);
  }
}

TEST_F(SequentialAllocatorTest, ATailThatCannotMoveFailsInsteadOfWaiting) {
  for (int i = 0; i < kCount; ++i) Fill()->Release();
  uint32_t pending = 0;
  allocator->Peek(&pending);
  // Five buffers of tail would need buffers 0..4 while it holds 3..7 itself.
  EXPECT_EQ(allocator->Consume(pending - 5 * kSize + 10), VFW_E_BUFFER_OVERFLOW);
}

TEST_F(SequentialAllocatorTest, AllocatorRules) {
  IMediaSample* out = nullptr;
  allocator->GetBuffer(&out, nullptr, nullptr, 0);
  allocator->Decommit();
  ALLOCATOR_PROPERTIES props = {4, 4096, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&props, &props), VFW_E_BUFFERS_OUTSTANDING);
  EXPECT_EQ(props.cBuffers, 0);  // the result is cleared, also when it is the request
  out->Release();
  props = {4, 4096, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&props, &props), S_OK);
  EXPECT_EQ(allocator->Commit(), S_OK);
  uint32_t pending = 0;
  BYTE* ring = allocator->Peek(&pending);
  allocator->Decommit();
  EXPECT_EQ(allocator->GetBuffer(&out, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  allocator->Flush();  // neither committed nor decommitting: nothing
  EXPECT_EQ(allocator->Commit(), S_OK);
  EXPECT_EQ(allocator->Peek(&pending), ring);  // the same ring, not rebuilt
  ALLOCATOR_PROPERTIES none = {0, 4096, 1, 0};
  allocator->Decommit();
  allocator->SetProperties(&none, &none);
  EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
  ALLOCATOR_PROPERTIES again = {kCount, kSize, 1, 0};
  allocator->SetProperties(&again, &again);
  EXPECT_EQ(allocator->Commit(), S_OK);
}

}  // namespace
