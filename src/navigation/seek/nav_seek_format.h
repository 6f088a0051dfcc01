// The time formats in which an application gives and reads seek positions (media time, frames, bytes), and
// the conversions between them through the bit rate, the frame duration and the data start that the
// navigation manager publishes. Bytes are the input's positions; media time 0 and frame 0 lie at the data
// start. The seeking state (NavSeeking) keeps one as its current format.
#pragma once

#include <cstdint>

#include "stream_parsing/core/result_codes.h"

namespace DMX {

// kOther stands for any format the filter does not support; the filter compares platform format ids
// itself before it maps them here, so two different unsupported ids never meet as equals.
enum class NavTimeFormat : uint8_t { kMediaTime, kFrame, kByte, kOther };

class NavSeekFormat {
 public:
  static constexpr uint32_t kDefaultFrameDuration = 333'333;

  NavSeekFormat() = default;
  virtual ~NavSeekFormat() = default;

  static bool IsFormatSupported(NavTimeFormat format) { return format != NavTimeFormat::kOther; }
  static NavTimeFormat QueryPreferredFormat() { return NavTimeFormat::kMediaTime; }
  // kInvalidArg for an unsupported format, which then stays.
  SPL::Result SetTimeFormat(NavTimeFormat format);
  bool IsUsingTimeFormat(NavTimeFormat format) const { return format == format_; }
  NavTimeFormat GetTimeFormat() const { return format_; }

  // kInvalidArg when the pair is not supported or needs a bit rate or frame duration of 0; the same format
  // on both sides copies the value. A byte before the data start converts to time 0 and frame 0.
  SPL::Result ConvertTimeFormat(int64_t* target, NavTimeFormat targetFormat, int64_t source,
                                NavTimeFormat sourceFormat) const;
  // From media time into the current format and back; 0 when the conversion fails.
  int64_t FromMediaTime(int64_t time) const;
  int64_t ToMediaTime(int64_t value) const;

  uint32_t bitRate = 0;                            // bit/s, 0 while none is known
  uint32_t frameDuration = kDefaultFrameDuration;  // 100 ns
  // The input's first byte of stream data, where time 0 lies: past a raw audio input's leading ID3v2 tag,
  // else 0.
  int64_t dataStart = 0;

 private:
  NavTimeFormat format_ = NavTimeFormat::kMediaTime;
};

}  // namespace DMX
