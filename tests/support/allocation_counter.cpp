/*
 * Sends every replaced form of operator new and delete through one pair of functions over malloc
 * and free. Atomics shared by the whole program hold the count, the failure budget and the number
 * of live blocks. Counting and failing are switched separately, while live blocks are tracked all
 * the time.
 */
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
std::atomic<bool> gFailing{false};
std::atomic<long> gAllowed{0};
std::atomic<long> gLive{0};

void* CountedAlloc(std::size_t size) {
  // Counted before the failure check, so a refused request counts as well.
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_sub returns the old value: with 2 allowed, two calls see 2 and 1 and pass, and the third
  // sees 0 and fails.
  if (gFailing.load(std::memory_order_relaxed) && gAllowed.fetch_sub(1, std::memory_order_relaxed) <= 0)
    return nullptr;
  // malloc(0) may return null, which would look like exhausted memory.
  void* p = std::malloc(size ? size : 1);
  if (p) gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void CountedFree(void* p) {
  if (!p) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

namespace vqtest {
void StartCountingAllocations() {
  gAllocations = 0;
  gCounting = true;
}
void StopCountingAllocations() { gCounting = false; }
long AllocationsCounted() { return gAllocations.load(); }
void FailAllocationsAfter(long allowed) {
  // The budget is set before the switch, so no allocation is judged by an old one.
  gAllowed = allowed;
  gFailing = true;
}
void StopFailingAllocations() { gFailing = false; }
long LiveBlocks() { return gLive.load(); }
}  // namespace vqtest

// Every plain form is replaced, so that each allocation and its release meet in malloc and free. GCC pairs
// the standard forms among themselves and would take the free in these for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
