// The arithmetic of navigation's conversions between bytes, media time and bit rates. Positions and times
// come from the application and from the input, so products wrap as two's complement instead of
// overflowing.
#pragma once

#include <cstdint>

namespace DMX {

// 100-ns units per second.
inline constexpr int64_t kUnitsPerSecond = 10'000'000;
// 8 bits per byte times 10,000,000 units per second: media time = bytes x this / bit rate.
inline constexpr int64_t kBitUnitsPerByteSecond = 80'000'000;

constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The stream's bytes in front of the input byte position when the stream begins at origin (past a raw
// audio input's leading ID3v2 tag): a position inside the tag lies at the stream's start. Without a tag
// the position is the count, whatever its sign.
constexpr int64_t StreamBytesBefore(int64_t position, int64_t origin) {
  return origin != 0 && position < origin ? 0 : WrapSub(position, origin);
}

}  // namespace DMX

// A double truncated towards zero into 64 bits, saturating where the value lies beyond them (NaN gives 0).
inline int64_t TruncateToInt64(double value) {
  if (!(value == value)) return 0;
  if (value >= 9.2233720368547758e18) return INT64_MAX;
  if (value <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(value);
}
