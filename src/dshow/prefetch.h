// A prefetch of a line that the caller is about to write, for the sample objects that the streaming
// thread and an output queue's worker hand back and forth: the line comes over owned rather than shared,
// so that the write need not ask the other core's cache a second time. Where the processor lacks
// PREFETCHW (told once, by CPUID), it is an ordinary prefetch.
#pragma once

namespace dshow {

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
