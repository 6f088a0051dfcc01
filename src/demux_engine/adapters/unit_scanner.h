// The start-code scan of a codec adapter over the payloads of one stream: every unit (ISO/IEC 14496-10,
// Annex B: 00 00 01, or 00 00 00 01 with its leading zero) is found once, in the payload's own memory, and
// handed to the adapter's parse with the bytes up to the payload's end. Only what a payload boundary cuts is
// copied: the last bytes, which may begin a start code that the next payload completes, or a unit whose
// header the end cut short, which is parsed again once the next payload adds its first bytes. Embedded by
// value in the adapter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stream_parsing/core/base_parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DMX {

class UnitScanner {
 public:
  // A unit is parsed once this many of its bytes are there or, cut by a payload's end, held until they are:
  // the parsers are not shown a unit before more than the 8 bytes behind its start that any of them needs.
  static constexpr uint32_t kMinWindow = 9;
  // A unit whose header does not parse with this many bytes is not held for more: above any header the
  // adapters read (a parameter set with its VUI, a slice header with reordering commands and weights).
  static constexpr uint32_t kHold = 256;

  // parse(position, unit, size) is given each unit from its start code, size running to the end of the
  // bytes there are, and returns whether its header parsed.
  template <class Parse>
  void Scan(int64_t position, const uint8_t* data, uint32_t len, Parse&& parse) {
    // Nearly every payload: no unit waits for its bytes, none of its prefixes begins in the held bytes,
    // and none begins in it. Only its last bytes are kept, as the whole scan would keep them.
    if (!unitHeld_ && len >= kPrefix &&
        (heldLen_ == 0 || held_[heldLen_ - 1] != 0 || !PrefixStraddles(data)) && !HasZeroPair(data, len)) {
      KeepLast(data, len, position);
      return;
    }
    ScanUnits(position, data, len, static_cast<Parse&&>(parse));
  }
  // Scan's test for nearly every payload alone, for a caller that keeps its parse out of line, so that the
  // payload costs it no frame: true when it was taken so; false when Scan must see it. The payload whose
  // held bytes end in a zero is left to Scan, which looks whether a prefix straddles the boundary.
  [[gnu::always_inline]] bool PassOver(int64_t position, const uint8_t* data, uint32_t len) {
    if (unitHeld_ || len < kPrefix || (heldLen_ != 0 && held_[heldLen_ - 1] == 0) || HasZeroPair(data, len))
      return false;
    KeepLast(data, len, position);
    return true;
  }
  void Reset() {
    heldLen_ = 0;
    heldScanned_ = 0;
    unitHeld_ = false;
  }

 private:
  static constexpr uint32_t kPrefix = 3;  // 00 00 01
  // The held bytes and, behind them, as much of the next payload as a held unit may need.
  static constexpr uint32_t kJoin = 2 * kHold;

  template <class Parse>
  void ScanUnits(int64_t position, const uint8_t* data, uint32_t len, Parse&& parse);

  // The last unit that did not parse and was followed by none: it may be cut by the end.
  struct Failed {
    enum class Where : uint8_t { kNone, kJoined, kPayload } where = Where::kNone;
    uint32_t at = 0;  // its first byte, in held_ or in the payload
  };

  static bool IsPrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
  // Whether two neighbouring bytes of [data, data + len) are both zero, as the first two of every prefix
  // are. Coded H.264 escapes each 00 00 inside a NAL unit (7.4.1), so a transport packet's payload, which a
  // unit almost never begins in, almost never has a pair; most runs of 64 of its bytes hold no zero at all.
  [[gnu::always_inline]] static bool HasZeroPair(const uint8_t* data, uint32_t len) {
#if defined(__SSE2__)
    if (len >= 17) {
      if (len >= 65) {
        // The last run ends with the bytes; the pairs it shares with the one before hold none.
        const uint8_t* const last = data + (len - 65);
        for (const uint8_t* q = data; q < last; q += 64) {
          if (RunHasZeroPair(q)) return true;
        }
        return RunHasZeroPair(last);
      }
      const uint8_t* const last = data + (len - 17);
      __m128i least = Pairs(last);
      for (const uint8_t* q = data; q < last; q += 16) least = _mm_min_epu8(least, Pairs(q));
      return AnyZero(least);
    }
#endif
    for (uint32_t i = 1; i < len; ++i) {
      if ((data[i - 1] | data[i]) == 0) return true;
    }
    return false;
  }
#if defined(__SSE2__)
  // The steps of HasZeroPair, inline in it so that the scan of a payload takes no call.
  [[gnu::always_inline]] static __m128i Load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  }
  [[gnu::always_inline]] static bool AnyZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0;
  }
  // b[i] | b[i + 1] for the sixteen pairs from q: zero exactly where a pair is.
  [[gnu::always_inline]] static __m128i Pairs(const uint8_t* q) { return _mm_or_si128(Load(q), Load(q + 1)); }
  // The pairs that begin in the 64 bytes from q (q + 64 in range), each with its first zero among them.
  [[gnu::always_inline]] static bool RunHasZeroPair(const uint8_t* q) {
    const __m128i bytes =
        _mm_min_epu8(_mm_min_epu8(Load(q), Load(q + 16)), _mm_min_epu8(Load(q + 32), Load(q + 48)));
    if (!AnyZero(bytes)) return false;
    return AnyZero(
        _mm_min_epu8(_mm_min_epu8(Pairs(q), Pairs(q + 16)), _mm_min_epu8(Pairs(q + 32), Pairs(q + 48))));
  }
#endif
  // Whether a prefix begins in the held bytes at or after heldScanned_ and ends in the payload's first two.
  bool PrefixStraddles(const uint8_t* data) const {
    // Such a prefix has one of its zeros in the last held byte.
    if (held_[heldLen_ - 1] != 0) return false;
    for (uint32_t q = heldScanned_; q < heldLen_; ++q) {
      const uint8_t b1 = q + 1 < heldLen_ ? held_[q + 1] : data[q + 1 - heldLen_];
      const uint8_t b2 = q + 2 < heldLen_ ? held_[q + 2] : data[q + 2 - heldLen_];
      if (held_[q] == 0 && b1 == 0 && b2 == 1) return true;
    }
    return false;
  }
  // Keeps the n bytes at src, the first at position at: a unit to parse with the next bytes when unit is
  // set. Prefixes that begin in them before scanned were taken already.
  void Keep(const uint8_t* src, uint32_t n, int64_t at, bool unit, uint32_t scanned) {
    std::memmove(held_, src, n);
    heldLen_ = n;
    heldPos_ = at;
    heldScanned_ = scanned;
    unitHeld_ = unit;
  }
  // The last bytes of a payload of at least kPrefix, which may begin a prefix that the next one completes: a
  // copy of a known size, which takes no call.
  void KeepLast(const uint8_t* data, uint32_t len, int64_t position) {
    std::memcpy(held_, data + (len - kPrefix), kPrefix);
    heldLen_ = kPrefix;
    heldPos_ = position + (len - kPrefix);
    heldScanned_ = ScannedAllBut(kPrefix);
    unitHeld_ = false;
  }
  // The scan has taken every prefix that begins before the last two bytes.
  static uint32_t ScannedAllBut(uint32_t n) { return n > 2 ? n - 2 : 0; }

  uint8_t held_[kJoin] = {};
  uint32_t heldLen_ = 0;
  int64_t heldPos_ = 0;       // the position of held_[0]
  uint32_t heldScanned_ = 0;  // prefixes that begin in held_ before this offset were taken already
  bool unitHeld_ = false;     // held_ begins with a unit to parse (again)
};

template <class Parse>
void UnitScanner::ScanUnits(int64_t position, const uint8_t* data, uint32_t len, Parse&& parse) {
  if (len == 0) return;
  Failed failed;
  const auto result = [&failed](bool parsed, Failed::Where where, uint32_t at) {
    failed = parsed ? Failed{} : Failed{where, at};
  };

  // 1. What the last payload left, joined with this payload's first bytes: the unit held for more bytes,
  // and a start code that the boundary cuts. Mostly there is neither, and nothing is copied.
  uint32_t joinLen = 0;
  bool wholeInJoin = false;
  const uint32_t held = heldLen_;
  if (held != 0 && (unitHeld_ || len < 2 || PrefixStraddles(data))) {
    const uint32_t head = std::min(len, kJoin - held);
    std::memcpy(held_ + held, data, head);
    joinLen = held + head;
    wholeInJoin = head == len;
    const auto joinedPos = [&](uint32_t at) { return at < held ? heldPos_ + at : position + (at - held); };
    // The units that begin in the held bytes, in order: the held unit, then one at each prefix not taken.
    bool isUnit = unitHeld_;
    uint32_t unit = 0;
    uint32_t ownPrefix = unitHeld_ && held_[2] == 0 ? 1 : 0;  // where the prefix of that unit begins
    for (uint32_t q = heldScanned_;;) {
      if (isUnit) {
        // Too few bytes yet, and the payload all in the join: the unit and what follows it wait together.
        if (joinLen - unit < kMinWindow && wholeInJoin) {
          Keep(held_ + unit, joinLen - unit, joinedPos(unit), true, ownPrefix - unit + 1);
          return;
        }
        result(parse(joinedPos(unit), held_ + unit, joinLen - unit), Failed::Where::kJoined, unit);
      }
      while (q < held && q + kPrefix <= joinLen && !IsPrefix(held_ + q)) ++q;
      if (q >= held || q + kPrefix > joinLen) break;
      ownPrefix = q;
      unit = q > 0 && held_[q - 1] == 0 ? q - 1 : q;
      isUnit = true;
      q += kPrefix;
    }
  }

  // 2. The payload in place: every prefix that begins in it.
  const uint8_t* const end = data + len;
  for (const uint8_t* q = data; (q = SPL::BaseParser::FindStartCodePrefixSparse(q, end)) != nullptr;
       q += kPrefix) {
    const uint8_t* unit = q > data && q[-1] == 0 ? q - 1 : q;
    const auto at = static_cast<uint32_t>(unit - data);
    if (len - at < kMinWindow) {
      // Cut short by the end: parsed with the next payload's first bytes, and so is what follows it.
      Keep(unit, len - at, position + at, true, static_cast<uint32_t>(q - unit) + 1);
      return;
    }
    result(parse(position + at, unit, len - at), Failed::Where::kPayload, at);
  }

  // 3. What this payload leaves: a unit that the end may have cut, else its last bytes.
  if (failed.where == Failed::Where::kPayload && len - failed.at <= kHold) {
    Keep(data + failed.at, len - failed.at, position + failed.at, true, ScannedAllBut(len - failed.at));
  } else if (failed.where == Failed::Where::kJoined && wholeInJoin && joinLen - failed.at <= kHold) {
    Keep(held_ + failed.at, joinLen - failed.at, heldPos_ + failed.at, true,
         ScannedAllBut(joinLen - failed.at));
  } else if (len >= kPrefix) {
    KeepLast(data, len, position);
  } else if (joinLen == 0) {
    Keep(data, len, position, false, ScannedAllBut(len));
  } else {
    // A payload shorter than a prefix: the last bytes reach back into what was held.
    const uint32_t keep = std::min(joinLen, kPrefix);
    const uint32_t from = joinLen - keep;
    Keep(held_ + from, keep, from < held ? heldPos_ + from : position + (from - held), false,
         ScannedAllBut(keep));
  }
}

}  // namespace DMX
