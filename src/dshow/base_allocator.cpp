/*
 * Hands out media samples from a free list and takes them back, under one lock, while tracking
 * whether the pool is committed. SetProperties records the sizes, Commit has Alloc check them,
 * GetBuffer pops a sample or waits, and ReleaseBuffer pushes it back and wakes the waiters.
 * Decommit frees the pool at once if every sample is home; otherwise the last ReleaseBuffer
 * finishes the job. Calls that could destroy the object or run foreign callbacks on a sample's
 * return are made after the lock is dropped.
 */
#include "dshow/base_allocator.h"

CBaseAllocator::CBaseAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr, BOOL /*bEvent*/,
                               BOOL /*fEnableReleaseCallback*/)
    : CUnknown(name, outer, phr) {}

CBaseAllocator::~CBaseAllocator() {
  if (m_pNotify) m_pNotify->Release();
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The callback interface derives from IMemAllocator, so one pointer answers both requests.
  if (riid == IID_IMemAllocator || riid == IID_IMemAllocatorCallbackTemp) {
    return GetInterface(static_cast<IMemAllocatorCallbackTemp*>(this), ppv);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  // Callers may pass one structure for both (a file source does): read the request before writing.
  const ALLOCATOR_PROPERTIES want = *request;
  // The result is cleared before the checks, so a refused request leaves zeros in it.
  CAutoLock lock(&m_cs);
  *actual = ALLOCATOR_PROPERTIES{};
  // A power of two shares no bit with its predecessor: 16 & 15 is 0 and passes, 12 & 11 is 8 and
  // is refused.
  if (want.cbAlign <= 0 || (want.cbAlign & (want.cbAlign - 1)) != 0) return VFW_E_BADALIGN;
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Catches a pending decommit too, when m_bCommitted is already FALSE but samples are still out.
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  m_lCount = want.cBuffers;
  m_lSize = want.cbBuffer;
  m_lAlignment = want.cbAlign;
  m_lPrefix = want.cbPrefix;
  m_bChanged = TRUE;
  *actual = want;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* actual) {
  if (!actual) return E_POINTER;
  CAutoLock lock(&m_cs);
  actual->cBuffers = m_lCount;
  actual->cbBuffer = m_lSize;
  actual->cbAlign = m_lAlignment;
  actual->cbPrefix = m_lPrefix;
  return S_OK;
}

HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
  if (m_lFree.GetCount() != m_lAllocated) return VFW_E_BUFFERS_OUTSTANDING;
  return m_bChanged ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(&m_cs);
  if (m_bCommitted) return S_OK;
  if (m_bDecommitInProgress) {
    // The decommit never finished, so its self-reference is still held and the buffers still exist.
    m_bDecommitInProgress = FALSE;
    m_bCommitted = TRUE;
    return S_OK;
  }
  const HRESULT hr = Alloc();
  if (FAILED(hr)) return hr;
  // Taken only once Alloc has succeeded, so a failed Commit leaves no self-reference behind. The
  // end of the decommit drops it.
  NonDelegatingAddRef();
  m_bCommitted = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  bool releaseSelf = false;
  {
    CAutoLock lock(&m_cs);
    if (!m_bCommitted) return S_OK;  // also while a decommit is already in progress
    m_bCommitted = FALSE;
    // With 4 buffers and 3 free, the decommit stays pending until ReleaseBuffer brings the count
    // to 4.
    if (m_lFree.GetCount() == m_lAllocated) {
      Free();
      releaseSelf = true;
    } else {
      m_bDecommitInProgress = TRUE;
    }
    // Waiters in GetBuffer must see the decommit and leave.
    if (m_lWaiting != 0) NotifySample();
  }
  // After the lock: this may be the last reference.
  if (releaseSelf) NonDelegatingRelease();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                       REFERENCE_TIME* /*end*/, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  // Being woken does not reserve a sample: another caller may have taken it, or a decommit may
  // have begun, so each pass tests everything again under the lock.
  for (;;) {
    {
      CAutoLock lock(&m_cs);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (CMediaSample* free = m_lFree.RemoveHead()) {
        free->AddRef();
        *sample = free;
        return S_OK;
      }
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      // Counted under the lock, so a ReleaseBuffer that runs before the wait starts still leaves a
      // semaphore permit for this caller.
      ++m_lWaiting;
    }
    WaitForSample();
  }
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  bool releaseSelf = false;
  IMemAllocatorNotifyCallbackTemp* notify = nullptr;
  {
    CAutoLock lock(&m_cs);
    // The cast is unchecked: the sample must be a CMediaSample, in practice one from this
    // allocator.
    m_lFree.Add(static_cast<CMediaSample*>(sample));
    if (m_lWaiting != 0) NotifySample();
    if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
      releaseSelf = true;
    }
    notify = TakeNotify();
  }
  FinishRelease(notify, releaseSelf);
  return S_OK;
}

IMemAllocatorNotifyCallbackTemp* CBaseAllocator::TakeNotify() {
  if (m_pNotify) m_pNotify->AddRef();
  return m_pNotify;
}

void CBaseAllocator::FinishRelease(IMemAllocatorNotifyCallbackTemp* notify, bool releaseSelf) {
  if (notify) {
    notify->NotifyRelease();
    notify->Release();
  }
  if (releaseSelf) NonDelegatingRelease();
}

// Wakes every counted waiter, even for one sample. With 3 waiting, 3 permits are released and the
// count returns to 0; those who find the list empty count themselves again in GetBuffer.
void CBaseAllocator::NotifySample() {
  m_sampleReady.Release(m_lWaiting);
  m_lWaiting = 0;
}

STDMETHODIMP CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* notify) {
  CAutoLock lock(&m_cs);
  // Reference the new callback before releasing the old one, since both may be the same object.
  if (notify) notify->AddRef();
  if (m_pNotify) m_pNotify->Release();
  m_pNotify = notify;
  m_bHasNotify.store(notify != nullptr, std::memory_order_release);
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetFreeCount(LONG* free) {
  if (!free) return E_POINTER;
  CAutoLock lock(&m_cs);
  *free = m_lFree.GetCount();
  return S_OK;
}
