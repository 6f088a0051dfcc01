// The input as the navigation manager speaks to it: byte positions in, the input pin's sample times out,
// and the media time of a position or of the available length through the bit rate. It is inactive until
// the first successful analysis and then keeps the bit rate and the input length that the analysis used.
#pragma once

#include <cstdint>

#include "navigation/seams/nav_input.h"

namespace DMX {

class NavInputHelper : public NavInput {
 public:
  NavInputHelper() = default;
  ~NavInputHelper() override = default;

  // Byte positions. Inactive: kFalse and nothing changes.
  SPL::Result SetPositions(int64_t start, int64_t stop, uint32_t flush) override;
  // TIME_NONE while inactive.
  int64_t GetTotalLength() override;
  int64_t GetAvailableLength() override;
  // Media time of the start of the last positioning (the plain byte position while inactive or without a
  // bit rate); not the playback position.
  virtual int64_t GetCurrentTime();
  // Media time of the available length from the data start; the plain length while inactive or without a
  // bit rate.
  virtual int64_t GetDuration();

  // The input pin's navigation part; not owned.
  void SetInput(NavInput* input) { inner_ = input; }
  uint32_t GetBitRate() const { return bitRate_; }
  bool IsActive() const { return active_; }

 protected:
  int64_t currentStart_ = 0;
  int64_t currentStop_ = 0;
  uint32_t bitRate_ = 0;        // bit/s; 0 while none is known
  int64_t totalLength_ = 0;     // bytes, the input length of the last analysis
  int64_t analysedLength_ = 0;  // bytes that analysis read: less than the input length while it grows
  int64_t dataStart_ = 0;       // where time 0 lies: past a raw audio input's leading ID3v2 tag, else 0
  NavInput* inner_ = nullptr;
  bool active_ = false;
};

}  // namespace DMX
