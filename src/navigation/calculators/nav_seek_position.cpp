/*
 * Keeps a seek target in the unit the caller gave and converts it into the other two, so Set has
 * to run before Complete.
 */
#include "navigation/calculators/nav_seek_position.h"

#include "navigation/seek/nav_arithmetic.h"

namespace DMX {

void NavSeekPosition::Set(NavSeekKind unit, int64_t value) {
  // The kind is assigned inside each case, so a unit outside the three leaves the whole position
  // unchanged.
  switch (unit) {
    case kSeekByTime:
      kind = unit;
      time = value;
      break;
    case kSeekByFrame:
      kind = unit;
      frame = value;
      break;
    case kSeekByByte:
      kind = unit;
      bytePosition = value;
      break;
  }
}

void NavSeekPosition::Complete(int32_t frameDuration, int32_t bitRate, int64_t origin) {
  const int64_t d = frameDuration;
  const int64_t r = bitRate;
  // 1 / 80,000,000: bits to bytes, 100 ns to seconds.
  bytesPerFrame = static_cast<int64_t>(static_cast<double>(d) * static_cast<double>(r) * 1.25e-8);
  // A position without a value gives none in the other units either.
  switch (kind) {
    case kSeekByTime:
      if (time == SPL::TIME_NONE) {
        bytePosition = frame = SPL::TIME_NONE;
        break;
      }
      // Multiplying before dividing keeps the fraction: 2 s is 20,000,000 units, which at
      // 8,000,000 bit/s gives 2,000,000 bytes past the origin.
      bytePosition = WrapAdd(origin, WrapMul(time, r) / 8 / SPL::kUnitsPerSecond);
      // With a zero frame duration the frame keeps its earlier value.
      if (d != 0) frame = time / d;
      break;
    case kSeekByFrame:
      if (frame == SPL::TIME_NONE) {
        bytePosition = time = SPL::TIME_NONE;
        break;
      }
      bytePosition = WrapAdd(origin, WrapMul(bytesPerFrame, frame));
      time = WrapMul(d, frame);
      break;
    case kSeekByByte: {
      if (bytePosition == SPL::TIME_NONE) {
        time = frame = SPL::TIME_NONE;
        break;
      }
      const int64_t bytes = StreamBytesBefore(bytePosition, origin);
      // A zero bit rate likewise leaves the time as it was, and a zero bytesPerFrame leaves the
      // frame.
      if (r != 0) time = WrapMul(bytes, kBitUnitsPerByteSecond) / r;
      if (bytesPerFrame != 0) frame = bytes / bytesPerFrame;
      break;
    }
    default:
      break;
  }
}

}  // namespace DMX
