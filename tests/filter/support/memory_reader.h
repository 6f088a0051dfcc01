// An IAsyncReader over bytes in memory, for driving the input side without a file source: it can grow
// (reporting an estimated length), fail a chosen read, and counts what it was asked.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/async_reader_source.h"

namespace vqtest {

class MemoryReader : public AsyncReaderBase {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Bytes beyond `visible` exist but are not reported yet; the length is then an estimate.
  void SetVisible(size_t visible) {
    std::lock_guard guard(lock_);
    visible_ = visible;
  }
  void FailReadAt(LONGLONG position, HRESULT hr) {
    failAt_ = position;
    failWith_ = hr;
  }
  int Reads() const { return reads_; }

  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    std::lock_guard guard(lock_);
    *total = static_cast<LONGLONG>(bytes_.size());
    *available = static_cast<LONGLONG>(std::min(visible_, bytes_.size()));
    return visible_ < bytes_.size() ? VFW_S_ESTIMATED : S_OK;
  }

 private:
  HRESULT ReadAt(LONGLONG position, LONG length, BYTE* out, LONG* read) override {
    ++reads_;
    if (position < 0 || length < 0) return E_INVALIDARG;
    if (failAt_ >= 0 && position <= failAt_ && failAt_ < position + length) return failWith_;
    std::lock_guard guard(lock_);
    const LONGLONG size = static_cast<LONGLONG>(bytes_.size());
    const LONGLONG n = std::clamp<LONGLONG>(size - position, 0, length);
    if (n > 0) std::memcpy(out, bytes_.data() + position, static_cast<size_t>(n));
    *read = static_cast<LONG>(n);
    return n == length ? S_OK : S_FALSE;
  }

  std::vector<uint8_t> bytes_;
  size_t visible_ = SIZE_MAX;
  std::mutex lock_;
  std::atomic<int> reads_{0};
  LONGLONG failAt_ = -1;
  HRESULT failWith_ = S_OK;
};

}  // namespace vqtest
