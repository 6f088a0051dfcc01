// The size of the input ring once the stream is known: 64 KB buffers, as many as hold "Init data length"
// bytes or two seconds of the stream (counted at most at ten megabytes a second), whichever is more, and
// never fewer than the floor below which the window and the buffers in flight could not both fit.
#pragma once

#include <algorithm>
#include <cstdint>

namespace DMX {

inline constexpr int32_t kInputBufferSize = 65'536;
inline constexpr int32_t kMinInputBuffers = 8;
inline constexpr uint32_t kMaxBufferedBytesPerSecond = 10'000'000;

inline int32_t InputBufferCount(uint32_t initDataLength, uint32_t bitrate) {
  const uint64_t twoSeconds = 2ull * std::min(bitrate / 8, kMaxBufferedBytesPerSecond);
  const uint64_t bytes = std::max<uint64_t>(initDataLength, twoSeconds);
  return std::max<int32_t>(static_cast<int32_t>(bytes / kInputBufferSize), kMinInputBuffers);
}

// The most the window may hold after a parse: half the ring less one buffer. A longer window that the
// engine does not consume is given up, so that moving it to the ring's start never waits for buffers that
// the window itself holds.
inline uint32_t MaxPendingWindow(uint32_t bufferCount, uint32_t bufferSize) {
  return bufferCount >= 4 ? (bufferCount / 2 - 1) * bufferSize : bufferSize;
}

}  // namespace DMX
