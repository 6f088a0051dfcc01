#include "stream_parsing/core/base_parser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stream_parsing/core/byte_scan.h"

namespace SPL {
namespace {

// The first prefix whose 01 lies at or after p (two bytes before p in range), by the 01s alone.
const uint8_t* FindPrefixFromCandidate(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    p = FindByte(p, static_cast<size_t>(end - p), 0x01);
    if (!p) return nullptr;
    if (p[-1] == 0 && p[-2] == 0) return p - 2;
    // This 01 cannot be one of the two zeros of a later prefix.
    p += 3;
  }
  return nullptr;
}

}  // namespace

uint32_t BaseParser::RemoveEmulationBytes(const uint8_t* src, uint32_t length, uint8_t* dst,
                                          uint32_t* written) {
  uint32_t out = 0;
  uint32_t history = 0xFFFFFF;  // the last three source bytes, oldest in bits 16-23
  uint32_t fetched = 0;
  for (; fetched < length; ++fetched) {
    if (history == 0x000001) {
      if (written) *written = out;
      return fetched + 1;
    }
    const uint8_t b = src[fetched];
    dst[out] = b;
    // A 03 after 00 00 is dropped (the next byte overwrites it); it enters the history all the same, so
    // that 00 00 03 00 00 03 loses both escapes and 00 00 03 00 03 keeps its second 03.
    if (!(b == 0x03 && (history & 0xFFFF) == 0)) ++out;
    history = ((history << 8) | b) & 0xFFFFFF;
  }
  if (written) *written = out;
  return length;
}

const uint8_t* BaseParser::FindStartCodePrefix(const uint8_t* from, const uint8_t* end) {
  if (end - from < 3) return nullptr;
  // p runs over the candidates for the prefix's 01, which has two bytes before it in range.
  const uint8_t* p = from + 2;
#if defined(__SSE2__)
  // Sixteen candidates at a time, each compared with the two bytes before it, so that a 01 in the data
  // (in coded video about one byte in 256) does not stop the scan. A prefix needs a zero before its 01,
  // and coded video holds one only every few hundred bytes: thirty-two candidates are first passed over
  // by the zeros alone, with one test for both blocks. This one is used wherever SSE2 is, so that the
  // tests run the module's own search.
  if (end - p >= 16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    // The prefixes among the sixteen candidates from q, of which q - 2 and q + 15 lie in range.
    const auto hits = [&](const uint8_t* q) {
      return _mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(load(q), one),
                        _mm_and_si128(_mm_cmpeq_epi8(load(q - 1), zero), _mm_cmpeq_epi8(load(q - 2), zero))));
    };
    const auto first = [](const uint8_t* q, int mask) {
      return q + __builtin_ctz(static_cast<unsigned>(mask)) - 2;
    };
    // Thirty-two candidates from q, of which q - 2 and q + 31 lie in range.
    const auto block32 = [&](const uint8_t* q) -> const uint8_t* {
      const __m128i zeros =
          _mm_or_si128(_mm_cmpeq_epi8(load(q - 1), zero), _mm_cmpeq_epi8(load(q + 15), zero));
      if (_mm_movemask_epi8(zeros) == 0) return nullptr;
      if (const int mask = hits(q)) return first(q, mask);
      if (const int mask = hits(q + 16)) return first(q + 16, mask);
      return nullptr;
    };
    if (end - p >= 32) {
      for (; end - p >= 32; p += 32) {
        if (const uint8_t* hit = block32(p)) return hit;
      }
      // The last candidates in one block that ends with the range: those it shares with the blocks
      // before hold no prefix, so its first is the first.
      return p == end ? nullptr : block32(end - 32);
    }
    if (const int mask = hits(p)) return first(p, mask);
    p += 16;
    if (p == end) return nullptr;
    const int mask = hits(end - 16);
    return mask ? first(end - 16, mask) : nullptr;
  }
#endif
  return FindPrefixFromCandidate(p, end);
}

const uint8_t* BaseParser::FindStartCodePrefixSparse(const uint8_t* from, const uint8_t* end) {
  // Each candidate stretch is searched exactly, with the two bytes that a prefix beginning in its last
  // byte reaches beyond it; the candidates after a stretch are counted from its end.
  for (const uint8_t* q = from; (q = FindSparseCandidate(q, end)) != nullptr;) {
    const uint8_t* const stretchEnd = end - q > kSparseStretch + 3 ? q + kSparseStretch + 3 : end;
    if (const uint8_t* hit = FindStartCodePrefix(q, stretchEnd)) return hit;
    if (stretchEnd == end) return nullptr;
    q = stretchEnd - 2;
  }
  return nullptr;
}

BaseParserSimple::BaseParserSimple(uint32_t startCodeLength, uint32_t minRemaining, int syncByte,
                                   uint32_t syncOffset, uint32_t startCodeBytes)
    : minRemaining_(minRemaining),
      startCodeLength_(startCodeLength),
      syncByte_(syncByte),
      syncOffset_(syncOffset),
      finalMargin_(std::min(minRemaining, startCodeBytes ? startCodeBytes - 1 : 0)) {}

const uint8_t* BaseParserSimple::FindNext() {
  const uint32_t margin = ScanMargin();
  if (size_ <= margin || position_ >= size_ - margin) return nullptr;  // where the scan stopped
  // Candidates are the p with more than `margin` bytes from p to the end.
  const uint8_t* p = data_ + position_;
  const uint8_t* const limit = data_ + (size_ - margin);
  if (syncByte_ == kNoSyncByte || syncOffset_ > margin) {
    for (; p < limit; ++p) {
      if (IsStartCode(p)) break;
    }
  } else if (syncByte_ == 0x01 && syncOffset_ == 2) {
    // The 01 of a start-code prefix: the candidates are the prefixes, found without stopping at every 01.
    while (p < limit) {
      p = FindStartCodePrefix(p, limit + 2);
      if (!p) {
        p = limit;
        break;
      }
      if (IsStartCode(p)) break;
      ++p;
    }
  } else {
    const uint8_t sync = static_cast<uint8_t>(syncByte_);
    while (p < limit) {
      const void* hit = FindByte(p + syncOffset_, static_cast<size_t>(limit - p), sync);
      if (!hit) {
        p = limit;
        break;
      }
      p = static_cast<const uint8_t*>(hit) - syncOffset_;
      if (IsStartCode(p)) break;
      ++p;
    }
  }
  if (p < limit) {
    position_ = static_cast<uint32_t>(p - data_) + startCodeLength_;
    return p;
  }
  position_ = size_ - margin;
  return nullptr;
}

}  // namespace SPL
