#include "dshow/prefetch.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace dshow {

namespace {

bool DetectPrefetchW() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Extended leaf 0x80000001, ECX bit 8: PREFETCHW.
  if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & (1u << 8)) != 0;
#else
  return false;
#endif
}

}  // namespace

const bool kHasPrefetchW = DetectPrefetchW();

}  // namespace dshow
