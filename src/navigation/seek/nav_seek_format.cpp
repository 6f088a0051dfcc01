#include "navigation/seek/nav_seek_format.h"

#include "navigation/seek/nav_arithmetic.h"

namespace DMX {

SPL::Result NavSeekFormat::SetTimeFormat(NavTimeFormat format) {
  if (!IsFormatSupported(format)) return SPL::rc::kInvalidArg;
  format_ = format;
  return SPL::rc::kOk;
}

// Signed 64-bit arithmetic in the order written, divisions truncating; products wrap as two's complement,
// since the application may give any value. Byte positions count from the data start, as a seek and the
// current position count them, so that a time converted to bytes is the byte a seek to it starts from.
SPL::Result NavSeekFormat::ConvertTimeFormat(int64_t* target, NavTimeFormat targetFormat, int64_t source,
                                             NavTimeFormat sourceFormat) const {
  if (target == nullptr) return SPL::rc::kPointer;
  if (targetFormat == sourceFormat) {
    *target = source;
    return SPL::rc::kOk;
  }
  const int64_t d = frameDuration;
  const int64_t r = bitRate;
  using F = NavTimeFormat;
  if (targetFormat == F::kMediaTime && sourceFormat == F::kFrame) {
    *target = WrapMul(source, d);
  } else if (targetFormat == F::kFrame && sourceFormat == F::kMediaTime) {
    if (d == 0) return SPL::rc::kInvalidArg;
    *target = source / d;
  } else if (targetFormat == F::kByte && sourceFormat == F::kFrame) {
    const uint64_t bitsPerFrameUnit = uint64_t{frameDuration} * uint64_t{bitRate};
    *target =
        WrapAdd(dataStart, WrapMul(source, static_cast<int64_t>(bitsPerFrameUnit)) / 8 / kUnitsPerSecond);
  } else if (targetFormat == F::kByte && sourceFormat == F::kMediaTime) {
    *target = WrapAdd(dataStart, WrapMul(source, r) / 8 / kUnitsPerSecond);
  } else if (targetFormat == F::kFrame && sourceFormat == F::kByte) {
    if (r == 0 || d == 0) return SPL::rc::kInvalidArg;
    *target = WrapMul(StreamBytesBefore(source, dataStart), kBitUnitsPerByteSecond) / r / d;
  } else if (targetFormat == F::kMediaTime && sourceFormat == F::kByte) {
    if (r == 0) return SPL::rc::kInvalidArg;
    *target = WrapMul(StreamBytesBefore(source, dataStart), kBitUnitsPerByteSecond) / r;
  } else {
    return SPL::rc::kInvalidArg;
  }
  return SPL::rc::kOk;
}

int64_t NavSeekFormat::FromMediaTime(int64_t time) const {
  int64_t value = 0;
  return SPL::Succeeded(ConvertTimeFormat(&value, format_, time, NavTimeFormat::kMediaTime)) ? value : 0;
}

int64_t NavSeekFormat::ToMediaTime(int64_t value) const {
  int64_t time = 0;
  return SPL::Succeeded(ConvertTimeFormat(&time, NavTimeFormat::kMediaTime, value, format_)) ? time : 0;
}

}  // namespace DMX
