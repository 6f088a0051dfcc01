// The allocator of every output pin. It owns no memory: each sample it hands out is a window into a buffer
// of the input allocator, so payload reaches the downstream filter without a copy. A sub-sample keeps the
// input sample that holds its first byte referenced while it lives, and itself goes back onto a free list
// for reuse. Every outstanding sub-sample holds a reference on the allocator, which therefore outlives them.
// The releasing thread writes the allocator's reference count for every sample: the object starts on a
// cache line of its own, so that nothing else shares that line.
//
// A transport stream gives one sample per packet, taken on the streaming thread and released on the output
// queue's worker, so the two ends of the free list never share a lock: a released sample is pushed onto a
// lock-free stack, and the taking side, which has the list it takes from to itself, moves the whole stack
// over in one exchange whenever its own list runs dry. Likewise the references that a sub-sample holds on
// its input sample and on this allocator are bought a few dozen at a time and handed on one per sample,
// so that the two threads do not trade the lines of those counts for every sample. That is done only
// within a span that the pin opens (OpenCredit) for the parse of an input window: what is left over is
// given back when the input sample changes and when the span ends (SettleCredits), so that outside a parse
// every reference is exactly that of a sample still out.
#pragma once

#include <atomic>

#include "dshow/base_allocator.h"
#include "dshow/crit_sec.h"

namespace DMX {

class CSequentialAllocator;

class alignas(64) CSubAllocator : public CBaseAllocator {
 public:
  CSubAllocator(CSequentialAllocator* input, HRESULT* phr);
  ~CSubAllocator() override;

  // A sample over [data, data + length) with one reference, or null when none can be made.
  CMediaSample* GetSample(BYTE* data, LONG length);
  // From OpenCredit until SettleCredits, references are bought ahead; SettleCredits gives back those not
  // handed on yet. A decommit settles too.
  void OpenCredit();
  void SettleCredits();
  STDMETHODIMP Decommit() override;

  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
  // There are no buffers of its own to wait for.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;

 protected:
  void Free() override {}

 private:
  // Under takeLock_: the credits on the last input sample, and those on this allocator, go back.
  void SettleOwnerLocked();
  void SettleSelfLocked();

  CSequentialAllocator* input_;
  // Free sub-samples, linked through CMediaSample::m_pNext; no allocation per sample. Released ones are
  // pushed onto released_ from any thread; GetSample takes from taking_, under takeLock_, and refills it
  // with everything released so far. takeLock_ is a light lock: the streaming thread takes it for every
  // sample, a flush or a decommit on another thread seldom (to settle the credits). Nothing is ever popped
  // singly off released_, so a pointer seen there cannot come back changed underneath a push. The releasing
  // threads write released_ for every sample: it has a cache line to itself, so that what the taker reads for
  // every sample (input_ above, the fields below) does not travel with it.
  char padBefore_[64] = {};
  std::atomic<CMediaSample*> released_{nullptr};
  char padAfter_[64] = {};
  dshow::CLightLock takeLock_;
  CMediaSample* taking_ = nullptr;
  // Under takeLock_: references bought ahead on creditedOwner_ (the input sample of the last range) and on
  // this allocator.
  bool crediting_ = false;
  CMediaSample* creditedOwner_ = nullptr;
  LONG ownerCredits_ = 0;
  LONG selfCredits_ = 0;
};

}  // namespace DMX
