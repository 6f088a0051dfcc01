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
// How many samples ahead of its use the taker fetches a free sample's object. Each was written last by the
// thread that released it, and its line takes longer to come over than the streaming thread takes to cut a
// range or two.
constexpr int kFetchAhead = 4;

// Taking a sample again writes its first cache line only (see CMediaSample).
void PrefetchSample(const CMediaSample* sample) { dshow::PrefetchForWrite(sample); }

}  // namespace

CSubAllocator::CSubAllocator(CSequentialAllocator* input, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, TRUE, FALSE), input_(input) {}

CSubAllocator::~CSubAllocator() {
  // Every sub-sample is back: each held a reference on this allocator, as did every credit on it.
  std::lock_guard lock(takeLock_);
  SettleOwnerLocked();
  const auto deleteSamples = [](Block* block, int from, int to) {
    for (int i = from; i < to; ++i) delete block->samples[i];
  };
  for (Block* block = takeBlock_; block; block = block->next) {
    deleteSamples(block, block == takeBlock_ ? takeIndex_ : 0, kBlockSamples);
  }
  Block* const full = full_.exchange(nullptr, std::memory_order_acquire);
  for (Block* block = full; block; block = block->next) deleteSamples(block, 0, kBlockSamples);
  if (filling_) deleteSamples(filling_, 0, fillCount_);
  for (Block* chain :
       {takeBlock_, full, empty_.exchange(nullptr, std::memory_order_acquire), spare_, filling_})
    DeleteBlocks(chain);
  takeBlock_ = filling_ = spare_ = nullptr;
}

void CSubAllocator::DeleteBlocks(Block* chain) {
  while (Block* block = chain) {
    chain = block->next;
    delete block;
  }
}

void CSubAllocator::Push(std::atomic<Block*>& stack, Block* block) {
  Block* head = stack.load(std::memory_order_relaxed);
  do {
    block->next = head;
  } while (!stack.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

CMediaSample* CSubAllocator::GetSample(BYTE* data, LONG length) {
  CMediaSample* const owner = input_->SampleFromPointer(data);
  // The engine cuts every range from the input window. One from anywhere else (a copy it keeps) would
  // reach downstream with nothing that keeps its bytes as they are: it never goes out.
  assert(owner && input_->Holds(data, length));
  if (!owner || !input_->Holds(data, length)) return nullptr;
  std::lock_guard lock(takeLock_);
  CMediaSample* sample = TakeFreeLocked();
  if (sample) {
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

CMediaSample* CSubAllocator::TakeFreeLocked() {
  if ((!takeBlock_ || takeIndex_ == kBlockSamples) && !NextBlockLocked()) return nullptr;
  CMediaSample* const sample = takeBlock_->samples[takeIndex_++];
  // The pointers lie in the taker's own blocks, so the sample that will be wanted kFetchAhead ranges from
  // now can start over to this core now, from this block or the next one taken over.
  const int ahead = takeIndex_ + kFetchAhead - 1;
  if (ahead < kBlockSamples) {
    PrefetchSample(takeBlock_->samples[ahead]);
  } else if (const Block* next = takeBlock_->next) {
    PrefetchSample(next->samples[ahead - kBlockSamples]);
  }
  return sample;
}

bool CSubAllocator::NextBlockLocked() {
  Block* next = nullptr;
  if (Block* done = takeBlock_) {
    next = done->next;
    Push(empty_, done);
  }
  if (!next) next = full_.exchange(nullptr, std::memory_order_acquire);
  takeBlock_ = next;
  takeIndex_ = 0;
  if (!next) return false;
  // The first samples of this block were not fetched ahead when it was taken over just now.
  for (int i = 0; i < kFetchAhead - 1; ++i) PrefetchSample(next->samples[i]);
  // What the releasing side has filled meanwhile is taken over now, while this block lasts, so that its
  // pointers are here by the time they are wanted.
  if (!next->next) next->next = full_.exchange(nullptr, std::memory_order_acquire);
  if (next->next) __builtin_prefetch(next->next);
  return true;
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

CSubAllocator::Block* CSubAllocator::EmptyBlockLocked() {
  if (!spare_) spare_ = empty_.exchange(nullptr, std::memory_order_acquire);
  Block* block = spare_;
  if (block) {
    // The taker wrote the next one last (its link): it starts over to this core now, a block's worth of
    // releases before it is wanted.
    spare_ = block->next;
    if (spare_) dshow::PrefetchForWrite(spare_);
  } else {
    block = new (std::nothrow) Block;
    if (!block) return nullptr;
  }
  block->next = nullptr;
  return block;
}

STDMETHODIMP CSubAllocator::ReleaseBuffer(IMediaSample* released) {
  auto* sample = static_cast<CMediaSample*>(released);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (CMediaSample* owner = input_->SampleFromPointer(data)) owner->Release();
  bool kept = false;
  {
    std::lock_guard lock(releaseLock_);
    if (!filling_) filling_ = EmptyBlockLocked();
    if (filling_) {
      filling_->samples[fillCount_++] = sample;
      if (fillCount_ == kBlockSamples) {
        // The push publishes the samples' reset state, and the block's pointers, to the taker.
        Push(full_, filling_);
        filling_ = nullptr;
        fillCount_ = 0;
      }
      kept = true;
    }
  }
  // Without memory for a block the sample is not kept; the taker makes another when it needs one.
  if (!kept) delete sample;
  IMemAllocatorNotifyCallbackTemp* notify = nullptr;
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
