#include "filter/output/sub_allocator.h"

#include <new>

#include "filter/input/sequential_allocator.h"

namespace DMX {

CSubAllocator::CSubAllocator(CSequentialAllocator* input, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, TRUE, FALSE), input_(input) {}

CSubAllocator::~CSubAllocator() {
  // Every sub-sample is back: each held a reference on this allocator.
  CAutoLock lock(&takeLock_);
  for (CMediaSample* list : {taking_, released_.exchange(nullptr, std::memory_order_acquire)}) {
    while (CMediaSample* sample = list) {
      list = sample->m_pNext;
      delete sample;
    }
  }
  taking_ = nullptr;
}

IMediaSample* CSubAllocator::GetSample(BYTE* data, LONG length) {
  CMediaSample* sample = nullptr;
  {
    CAutoLock lock(&takeLock_);
    if (!taking_) taking_ = released_.exchange(nullptr, std::memory_order_acquire);
    if ((sample = taking_) != nullptr) {
      taking_ = sample->m_pNext;
      sample->m_pNext = nullptr;
    }
  }
  if (sample) {
    sample->SetPointer(data, length);
  } else {
    HRESULT hr = S_OK;
    sample = new (std::nothrow) CMediaSample(nullptr, this, &hr, data, length);
    if (!sample) return nullptr;
  }
  if (CMediaSample* owner = input_->SampleFromPointer(data)) owner->AddRef();
  sample->AddRef();
  NonDelegatingAddRef();
  return sample;
}

STDMETHODIMP CSubAllocator::ReleaseBuffer(IMediaSample* released) {
  auto* sample = static_cast<CMediaSample*>(released);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (CMediaSample* owner = input_->SampleFromPointer(data)) owner->Release();
  IMemAllocatorNotifyCallbackTemp* notify = nullptr;
  // The release publishes the sample's reset state to whichever thread takes it next.
  CMediaSample* head = released_.load(std::memory_order_relaxed);
  do {
    sample->m_pNext = head;
  } while (
      !released_.compare_exchange_weak(head, sample, std::memory_order_release, std::memory_order_relaxed));
  {
    CAutoLock lock(&m_cs);
    notify = TakeNotify();
  }
  // The sample's reference on this allocator goes last, after the callback.
  FinishRelease(notify, true);
  return S_OK;
}

STDMETHODIMP CSubAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (sample) *sample = nullptr;
  return E_NOTIMPL;
}

}  // namespace DMX
