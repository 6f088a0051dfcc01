// A prefetch of a line that the caller is about to write, for the sample objects that the streaming
// thread and an output queue's worker hand back and forth: the line comes over owned rather than shared,
// so that the write need not ask the other core's cache a second time. Where the processor lacks
// PREFETCHW (told once, by CPUID), it is an ordinary prefetch.
#pragma once

#include <cstddef>

namespace dshow {

// The line that caches move between cores: what the two threads of a sample's trip write is laid out
// on lines of this size, so that one thread's writes do not take another's data along.
inline constexpr std::size_t kCacheLineSize = 64;

// Whether the processor has PREFETCHW.
extern const bool kHasPrefetchW;

inline void PrefetchForWrite(const void* p) {
#if defined(__i386__) || defined(__x86_64__)
  if (kHasPrefetchW) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    return;
  }
#endif
  __builtin_prefetch(p, 1);
}

}  // namespace dshow
