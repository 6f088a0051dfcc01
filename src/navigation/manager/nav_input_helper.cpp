/*
 * Scales byte positions to sample times for the input, one byte as one second, and turns bytes
 * into media time through the bit rate.
 */
#include "navigation/manager/nav_input_helper.h"

#include "navigation/seek/nav_arithmetic.h"
#include "stream_parsing/core/media_time.h"

namespace DMX {

SPL::Result NavInputHelper::SetPositions(int64_t start, int64_t stop, uint32_t flush) {
  if (!active_ || inner_ == nullptr) return SPL::rc::kFalse;
  // Stored before the input answers, so GetCurrentTime reports this start even if the call below
  // fails.
  currentStart_ = start;
  currentStop_ = stop;
  return inner_->SetPositions(WrapMul(start, kUnitsPerSecond), WrapMul(stop, kUnitsPerSecond), flush);
}

int64_t NavInputHelper::GetTotalLength() {
  return active_ && inner_ ? inner_->GetTotalLength() : SPL::TIME_NONE;
}

int64_t NavInputHelper::GetAvailableLength() {
  return active_ && inner_ ? inner_->GetAvailableLength() : SPL::TIME_NONE;
}

int64_t NavInputHelper::GetCurrentTime() {
  const int64_t bytesPerSecond = bitRate_ / 8;
  if (!active_ || bytesPerSecond == 0) return currentStart_;
  // A start before the data counts as time 0; at 8,000,000 bit/s, 2,000,000 bytes past it give
  // 20,000,000, two seconds.
  const int64_t played = currentStart_ > dataStart_ ? currentStart_ - dataStart_ : 0;
  return WrapMul(played, kUnitsPerSecond) / bytesPerSecond;
}

int64_t NavInputHelper::GetDuration() {
  const int64_t length = GetAvailableLength();
  if (!active_ || bitRate_ == 0) return length;
  const int64_t stream = length > dataStart_ ? length - dataStart_ : 0;
  // Floating point avoids 64-bit overflow beyond about 922 GB and keeps the fraction of a rate not
  // divisible by 8.
  return TruncateToInt64(static_cast<double>(stream) * 1e7 / (bitRate_ * 0.125));
}

}  // namespace DMX
