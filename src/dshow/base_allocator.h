// CBaseAllocator is the bookkeeping of an IMemAllocator: the properties, commit and decommit, the free
// list of samples and the waiters for one. A derived class owns the memory (Alloc, Free). While
// committed, and until a decommit has seen every sample come back, the allocator holds a reference on
// itself, so that it outlives the samples it handed out.
#pragma once

#include <strmif.h>
#include <windows.h>

#include <atomic>

#include "dshow/crit_sec.h"
#include "dshow/media_sample.h"
#include "dshow/unknown.h"

class CBaseAllocator : public CUnknown, public IMemAllocatorCallbackTemp {
 public:
  // bEvent and fEnableReleaseCallback are accepted for the familiar signature: waiters always use a
  // user-space semaphore, and the release callback is always available through SetNotify.
  CBaseAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr, BOOL bEvent = TRUE,
                 BOOL fEnableReleaseCallback = FALSE);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemAllocator
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
  // IMemAllocatorCallbackTemp
  STDMETHODIMP SetNotify(IMemAllocatorNotifyCallbackTemp* notify) override;
  STDMETHODIMP GetFreeCount(LONG* free) override;

 protected:
  // An intrusive LIFO of free samples (through CMediaSample::m_pNext): no allocation per sample.
  class CSampleList {
   public:
    CMediaSample* Head() const { return head_; }
    int GetCount() const { return count_; }
    void Add(CMediaSample* sample) {
      sample->m_pNext = head_;
      head_ = sample;
      ++count_;
    }
    CMediaSample* RemoveHead() {
      CMediaSample* s = head_;
      if (s) {
        head_ = s->m_pNext;
        s->m_pNext = nullptr;
        --count_;
      }
      return s;
    }

   private:
    CMediaSample* head_ = nullptr;
    int count_ = 0;
  };

  // Builds the buffers for the current properties. The base checks them: VFW_E_SIZENOTSET when count,
  // size or alignment are not set, VFW_E_BUFFERS_OUTSTANDING while samples are out, S_FALSE when nothing
  // changed since the last Alloc, S_OK when the derived class must (re)allocate. Called with m_cs held.
  virtual HRESULT Alloc();
  // Releases the buffers once every sample is back after a decommit. Called with m_cs held.
  virtual void Free() = 0;

  // Wakes the callers of GetBuffer that wait for a sample. Called with m_cs held.
  void NotifySample();
  // The end of a sample's return. TakeNotify, with m_cs held, takes the release callback with a reference;
  // FinishRelease, after m_cs, tells it while this allocator certainly lives and then drops the
  // self-reference of a decommit that has just completed (which may destroy the allocator).
  IMemAllocatorNotifyCallbackTemp* TakeNotify();
  void FinishRelease(IMemAllocatorNotifyCallbackTemp* notify, bool releaseSelf);
  // Whether a release callback is set, read without m_cs: a sample's return that has no callback to tell
  // need not take the lock. A return that misses a callback set meanwhile counts as one from before.
  bool HasNotify() const { return m_bHasNotify.load(std::memory_order_acquire); }
  // Waits for NotifySample; call it without m_cs, after counting yourself in m_lWaiting under it.
  void WaitForSample() { m_sampleReady.Acquire(); }

  CCritSec m_cs;  // guards everything below
  CSampleList m_lFree;
  dshow::UserSemaphore m_sampleReady;
  LONG m_lWaiting = 0;
  LONG m_lCount = 0;
  LONG m_lAllocated = 0;
  LONG m_lSize = 0;
  LONG m_lAlignment = 0;
  LONG m_lPrefix = 0;
  BOOL m_bChanged = FALSE;
  BOOL m_bCommitted = FALSE;
  BOOL m_bDecommitInProgress = FALSE;
  IMemAllocatorNotifyCallbackTemp* m_pNotify = nullptr;
  std::atomic<bool> m_bHasNotify{false};  // m_pNotify != nullptr, written under m_cs
};
