// An IAsyncReader over bytes in memory, for driving the input side without a file source: it can grow
// (reporting an estimated length), fail a chosen read, request or length query, and counts what it was
// asked and where. An asynchronous request is read at once and waits, done, until WaitForNext hands it back;
// requests come back in the order they were made.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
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
  // Reads end where the visible bytes end, as those of a file that is still being written do.
  void StopReadsAtVisible() { readsStopAtVisible_ = true; }
  // A read (synchronous, or the one behind a request) that covers position fails with hr; an asynchronous
  // one comes back from WaitForNext with its sample and hr.
  void FailReadAt(LONGLONG position, HRESULT hr) {
    failAt_ = position;
    failWith_ = hr;
  }
  // A Request that covers position is refused with hr.
  void FailRequestAt(LONGLONG position, HRESULT hr) {
    failRequestAt_ = position;
    failRequestWith_ = hr;
  }
  // From now on Length fails with hr (S_OK: it answers again).
  void FailLength(HRESULT hr) { failLength_ = hr; }
  int Reads() const { return reads_; }
  // Where each read began, in the order the reads came.
  std::vector<LONGLONG> ReadPositions() {
    std::lock_guard guard(lock_);
    return readPositions_;
  }
  // Requests made and not yet handed back by WaitForNext.
  size_t Outstanding() {
    std::lock_guard guard(lock_);
    return done_.size();
  }

  HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR cookie) override {
    if (!sample) return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) return VFW_E_SAMPLE_TIME_NOT_SET;
    const LONGLONG position = start / 10'000'000, length = (stop - start) / 10'000'000;
    if (position < 0 || length <= 0 || length > sample->GetSize()) return E_INVALIDARG;
    if (failRequestAt_ >= position && failRequestAt_ < position + length) return failRequestWith_;
    {
      std::lock_guard guard(lock_);
      if (flushing_) return VFW_E_WRONG_STATE;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG read = 0;
    HRESULT hr = ReadAt(position, static_cast<LONG>(length), data, &read);
    if (SUCCEEDED(hr)) sample->SetActualDataLength(read);
    std::lock_guard guard(lock_);
    done_.push_back({sample, cookie, hr});
    ready_.notify_all();
    return S_OK;
  }
  // While flushing, the requests still queued come back cancelled and an empty queue answers at once.
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* cookie) override {
    if (!sample || !cookie) return E_POINTER;
    *sample = nullptr;
    *cookie = 0;
    std::unique_lock guard(lock_);
    const auto answerable = [this] { return !done_.empty() || flushing_; };
    if (timeout == INFINITE) {
      ready_.wait(guard, answerable);
    } else if (!ready_.wait_for(guard, std::chrono::milliseconds(timeout), answerable)) {
      return VFW_E_TIMEOUT;
    }
    if (done_.empty()) return VFW_E_WRONG_STATE;
    const Done next = done_.front();
    done_.pop_front();
    *sample = next.sample;
    *cookie = next.cookie;
    return flushing_ ? VFW_E_WRONG_STATE : next.hr;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    if (FAILED(failLength_)) return failLength_;
    std::lock_guard guard(lock_);
    *total = static_cast<LONGLONG>(bytes_.size());
    *available = static_cast<LONGLONG>(std::min(visible_, bytes_.size()));
    return visible_ < bytes_.size() ? VFW_S_ESTIMATED : S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override {
    std::lock_guard guard(lock_);
    flushing_ = true;
    ready_.notify_all();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndFlush() override {
    std::lock_guard guard(lock_);
    flushing_ = false;
    return S_OK;
  }

 private:
  HRESULT ReadAt(LONGLONG position, LONG length, BYTE* out, LONG* read) override {
    ++reads_;
    if (position < 0 || length < 0) return E_INVALIDARG;
    if (failAt_ >= 0 && position <= failAt_ && failAt_ < position + length) return failWith_;
    std::lock_guard guard(lock_);
    readPositions_.push_back(position);
    const LONGLONG size =
        static_cast<LONGLONG>(readsStopAtVisible_ ? std::min(visible_, bytes_.size()) : bytes_.size());
    const LONGLONG n = std::clamp<LONGLONG>(size - position, 0, length);
    if (n > 0) std::memcpy(out, bytes_.data() + position, static_cast<size_t>(n));
    *read = static_cast<LONG>(n);
    return n == length ? S_OK : S_FALSE;
  }

  struct Done {
    IMediaSample* sample;
    DWORD_PTR cookie;
    HRESULT hr;
  };

  std::vector<uint8_t> bytes_;
  size_t visible_ = SIZE_MAX;
  std::atomic<bool> readsStopAtVisible_{false};
  std::vector<LONGLONG> readPositions_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Done> done_;
  bool flushing_ = false;
  std::atomic<int> reads_{0};
  LONGLONG failAt_ = -1;
  HRESULT failWith_ = S_OK;
  LONGLONG failRequestAt_ = -1;
  HRESULT failRequestWith_ = S_OK;
  std::atomic<HRESULT> failLength_{S_OK};
};

}  // namespace vqtest
