// The allocator of every output pin. It owns no memory: each sample it hands out is a window into a buffer
// of the input allocator, so payload reaches the downstream filter without a copy. A sub-sample keeps the
// input sample that holds its first byte referenced while it lives, and itself goes back onto a free list
// for reuse. Every outstanding sub-sample holds a reference on the allocator, which therefore outlives them.
#pragma once

#include "dshow/base_allocator.h"
#include "dshow/crit_sec.h"

namespace DMX {

class CSequentialAllocator;

class CSubAllocator : public CBaseAllocator {
 public:
  CSubAllocator(CSequentialAllocator* input, HRESULT* phr);
  ~CSubAllocator() override;

  // A sample over [data, data + length) with one reference, or null when none can be made.
  IMediaSample* GetSample(BYTE* data, LONG length);

  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
  // There are no buffers of its own to wait for.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;

 protected:
  void Free() override {}

 private:
  CSequentialAllocator* input_;
  CCritSec listLock_;
  // Free sub-samples, linked through CMediaSample::m_pNext: released ones join the back, reuse takes the
  // front. No allocation per sample.
  CMediaSample* freeHead_ = nullptr;
  CMediaSample* freeTail_ = nullptr;
};

}  // namespace DMX
