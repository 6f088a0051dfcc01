// An IAsyncReader over bytes in memory, for driving the input side without a file source: it can grow
// (reporting an estimated length), fail a chosen read, and counts what it was asked and where.
#pragma once

#include <strmif.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dshow/mem_allocator.h"

namespace vqtest {

class MemoryReader : public IAsyncReader {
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
  // Where each read began, in the order the reads came.
  std::vector<LONGLONG> ReadPositions() {
    std::lock_guard guard(lock_);
    return readPositions_;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IAsyncReader) {
      *out = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack

  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                             IMemAllocator** actual) override {
    IMemAllocator* allocator = preferred;
    if (!allocator) {
      HRESULT hr = S_OK;
      auto* created = new CMemAllocator(L"test", nullptr, &hr);
      created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
    } else {
      allocator->AddRef();
    }
    ALLOCATOR_PROPERTIES want = *props, got = {};
    if (want.cbAlign == 0) want.cbAlign = 1;
    if (HRESULT hr = allocator->SetProperties(&want, &got); FAILED(hr)) {
      allocator->Release();
      return hr;
    }
    *actual = allocator;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* cookie) override {
    *sample = nullptr;
    *cookie = 0;
    return VFW_E_TIMEOUT;
  }
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONGLONG position = start / 10'000'000;
    LONG read = 0;
    const HRESULT hr = ReadAt(position, (stop - start) / 10'000'000, data, &read);
    if (FAILED(hr)) return hr;
    sample->SetActualDataLength(read);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    LONG read = 0;
    return ReadAt(position, length, buffer, &read);
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    std::lock_guard guard(lock_);
    *total = static_cast<LONGLONG>(bytes_.size());
    *available = static_cast<LONGLONG>(std::min(visible_, bytes_.size()));
    return visible_ < bytes_.size() ? VFW_S_ESTIMATED : S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

 private:
  HRESULT ReadAt(LONGLONG position, LONGLONG length, BYTE* out, LONG* read) {
    ++reads_;
    if (failAt_ >= 0 && position <= failAt_ && failAt_ < position + length) return failWith_;
    std::lock_guard guard(lock_);
    readPositions_.push_back(position);
    const LONGLONG size = static_cast<LONGLONG>(bytes_.size());
    const LONGLONG n = std::clamp<LONGLONG>(size - position, 0, length);
    if (n > 0) std::memcpy(out, bytes_.data() + position, static_cast<size_t>(n));
    *read = static_cast<LONG>(n);
    return n == length ? S_OK : S_FALSE;
  }

  std::vector<uint8_t> bytes_;
  size_t visible_ = SIZE_MAX;
  std::vector<LONGLONG> readPositions_;
  std::mutex lock_;
  std::atomic<ULONG> refs_{1};
  std::atomic<int> reads_{0};
  LONGLONG failAt_ = -1;
  HRESULT failWith_ = S_OK;
};

}  // namespace vqtest
