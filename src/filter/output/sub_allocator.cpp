#include "filter/output/sub_allocator.h"

#include <new>

#include "filter/input/sequential_allocator.h"

namespace DMX {

CSubAllocator::CSubAllocator(CSequentialAllocator* input, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, TRUE, FALSE), input_(input) {}

CSubAllocator::~CSubAllocator() {
  CAutoLock lock(&listLock_);
  while (CMediaSample* sample = freeHead_) {
    freeHead_ = sample->m_pNext;
    delete sample;
  }
  freeTail_ = nullptr;
}

IMediaSample* CSubAllocator::GetSample(BYTE* data, LONG length) {
  CMediaSample* sample = nullptr;
  {
    CAutoLock lock(&listLock_);
    if ((sample = freeHead_) != nullptr) {
      freeHead_ = sample->m_pNext;
      if (!freeHead_) freeTail_ = nullptr;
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
  {
    CAutoLock lock(&listLock_);
    sample->m_pNext = nullptr;
    if (freeTail_) {
      freeTail_->m_pNext = sample;
    } else {
      freeHead_ = sample;
    }
    freeTail_ = sample;
  }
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
