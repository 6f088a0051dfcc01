// The search for one byte value that every start-code and sync-word scan begins with. Natively it is the C
// library's memchr; the Windows C runtime's memchr goes a byte at a time, so there the search compares 16
// bytes at once with SSE2, which the module is built with. Both read nothing outside [data, data + size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SPL {

// The first byte equal to value in [data, data + size), or null.
inline const uint8_t* FindByte(const uint8_t* data, size_t size, uint8_t value) {
#if defined(_WIN32) && defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; size >= 16; data += 16, size -= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))
      return data + __builtin_ctz(static_cast<unsigned>(hits));
  }
  for (; size > 0; ++data, --size) {
    if (*data == value) return data;
  }
  return nullptr;
#else
  return static_cast<const uint8_t*>(std::memchr(data, value, size));
#endif
}

}  // namespace SPL
