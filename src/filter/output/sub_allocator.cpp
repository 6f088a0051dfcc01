#include "filter/output/sub_allocator.h"

#include <cassert>
#include <mutex>
#include <new>

#include "dshow/prefetch.h"
#include "filter/input/sequential_allocator.h"

namespace DMX {

namespace {

// References bought at a time on an input sample and on the allocator.
constexpr LONG kCredits = 64;

// Taking a sample again writes its first cache line only (see CMediaSample).
void PrefetchSample(const CMediaSample* sample) { dshow::PrefetchForWrite(sample); }

}  // namespace

CSubAllocator::CSubAllocator(CSequentialAllocator* input, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, TRUE, FALSE), input_(input) {}

CSubAllocator::~CSubAllocator() {
  // Every sub-sample is back: each held a reference on this allocator, as did every credit on it.
  std::lock_guard lock(takeLock_);
  SettleOwnerLocked();
  for (CMediaSample* list : {taking_, released_.exchange(nullptr, std::memory_order_acquire)}) {
    while (CMediaSample* sample = list) {
      list = sample->m_pNext;
      delete sample;
    }
  }
  taking_ = nullptr;
}

CMediaSample* CSubAllocator::GetSample(BYTE* data, LONG length) {
  CMediaSample* const owner = input_->SampleFromPointer(data);
  // The engine cuts every range from the input window. One from anywhere else (a copy it keeps) would
  // reach downstream with nothing that keeps its bytes as they are: it never goes out.
  assert(owner && input_->Holds(data, length));
  if (!owner || !input_->Holds(data, length)) return nullptr;
  CMediaSample* sample = nullptr;
  std::lock_guard lock(takeLock_);
  if (!taking_) taking_ = released_.exchange(nullptr, std::memory_order_acquire);
  if ((sample = taking_) != nullptr) {
    taking_ = sample->m_pNext;
    sample->m_pNext = nullptr;
    // The next one was last written on the thread that released it: its way over to this one's cache
    // starts now, not when the next range wants it.
    if (taking_) PrefetchSample(taking_);
    sample->SetPointer(data, length);
  } else {
    HRESULT hr = S_OK;
    sample = new (std::nothrow) CMediaSample(nullptr, this, &hr, data, length);
    if (!sample) return nullptr;
  }
  if (!crediting_) {
    if (owner) owner->AddRef();
    NonDelegatingAddRef();
    sample->TakeFirstReference();
    return sample;
  }
  if (owner) {
    if (owner != creditedOwner_) {
      SettleOwnerLocked();
      creditedOwner_ = owner;
    }
    if (ownerCredits_ == 0) {
      owner->AddRefs(kCredits);
      ownerCredits_ = kCredits;
    }
    --ownerCredits_;
  }
  if (selfCredits_ == 0) {
    m_cRef.fetch_add(kCredits, std::memory_order_relaxed);
    selfCredits_ = kCredits;
  }
  --selfCredits_;
  sample->TakeFirstReference();
  return sample;
}

void CSubAllocator::OpenCredit() {
  std::lock_guard lock(takeLock_);
  crediting_ = true;
}

void CSubAllocator::SettleCredits() {
  std::lock_guard lock(takeLock_);
  crediting_ = false;
  SettleOwnerLocked();
  SettleSelfLocked();
}

STDMETHODIMP CSubAllocator::Decommit() {
  SettleCredits();
  return CBaseAllocator::Decommit();
}

void CSubAllocator::SettleOwnerLocked() {
  if (creditedOwner_) creditedOwner_->ReleaseRefs(ownerCredits_);
  creditedOwner_ = nullptr;
  ownerCredits_ = 0;
}

void CSubAllocator::SettleSelfLocked() {
  // The caller holds a reference of its own, so this is never the last one.
  if (selfCredits_ > 0) m_cRef.fetch_sub(selfCredits_, std::memory_order_acq_rel);
  selfCredits_ = 0;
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
  if (HasNotify()) {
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
