#include "dshow/output_queue.h"

#include <utility>

namespace {
// How long an idle worker watches for the next item before it sleeps: a few rounds of pauses, the lock
// left alone meanwhile.
constexpr int kSpinRounds = 4;
constexpr int kSpinsPerRound = 256;
}  // namespace

COutputQueue::COutputQueue(IPin* pin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG batchSize, BOOL batchExact,
                           LONG listSize, DWORD priority, bool /*flushingOpt*/)
    : batchSize_(batchSize > 0 ? batchSize : 1), batchExact_(batchExact != FALSE) {
  const LONG reserve = listSize > 0 ? listSize : 1;
  pending_.reserve(static_cast<size_t>(reserve));
  batch_.reserve(static_cast<size_t>(reserve));
  samples_.reserve(static_cast<size_t>(batchSize_));
  if (!pin) {
    if (phr) *phr = E_POINTER;
    return;
  }
  pin_ = pin;
  pin_->AddRef();
  HRESULT hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
  if (FAILED(hr)) {
    input_ = nullptr;
    if (phr) *phr = hr;
    return;
  }
  const bool queued = bAuto ? input_->ReceiveCanBlock() == S_OK : bQueue != FALSE;
  if (!queued) return;
  thread_ = CreateThread(nullptr, 0, &COutputQueue::ThreadEntry, this, 0, nullptr);
  if (!thread_) {
    if (phr) *phr = HRESULT_FROM_WIN32(GetLastError());
    return;
  }
  SetThreadPriority(thread_, static_cast<int>(priority));
}

COutputQueue::~COutputQueue() {
  if (thread_) {
    AcquireSRWLockExclusive(&lock_);
    exit_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&workReady_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  ReleaseItems(pending_);
  ReleaseItems(batch_);
  if (input_) input_->Release();
  if (pin_) pin_->Release();
}

DWORD WINAPI COutputQueue::ThreadEntry(LPVOID self) { return static_cast<COutputQueue*>(self)->Worker(); }

bool COutputQueue::ReadyLocked() const {
  if (pending_.empty()) return false;
  if (!batchExact_ || sendAnyway_) return true;
  // Exact batches: a full batch, or a control item that must not wait behind a partial one.
  return pendingSamples_ >= batchSize_ || controlPending_;
}

HRESULT COutputQueue::Post(const Item& item) {
  AcquireSRWLockExclusive(&lock_);
  if (flushing_ || (item.kind == Kind::Sample && hr_ != S_OK)) {
    ReleaseSRWLockExclusive(&lock_);
    if (item.sample) item.sample->Release();
    return S_FALSE;
  }
  pending_.push_back(item);
  posts_.fetch_add(1, std::memory_order_relaxed);
  if (item.kind == Kind::Sample) {
    ++pendingSamples_;
  } else {
    controlPending_ = true;
  }
  const bool wake = workerSleeping_ && ReadyLocked();
  if (wake) workerSleeping_ = false;  // one wake is enough until it sleeps again
  ReleaseSRWLockExclusive(&lock_);
  if (wake) WakeConditionVariable(&workReady_);
  return S_OK;
}

HRESULT COutputQueue::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (!input_) {
    sample->Release();
    return VFW_E_NOT_CONNECTED;
  }
  if (thread_) return Post(Item{Kind::Sample, sample, 0, 0, 0.0});
  // Direct: gather a batch on the caller's thread, deliver when it is complete.
  AcquireSRWLockExclusive(&lock_);
  if (flushing_ || hr_ != S_OK) {
    const HRESULT hr = flushing_ ? S_FALSE : hr_;
    ReleaseSRWLockExclusive(&lock_);
    sample->Release();
    return hr;
  }
  pending_.push_back(Item{Kind::Sample, sample, 0, 0, 0.0});
  ++pendingSamples_;
  const bool ready = ReadyLocked();
  if (ready) {
    batch_.swap(pending_);
    pendingSamples_ = 0;
  }
  ReleaseSRWLockExclusive(&lock_);
  if (ready) DeliverItems(batch_);  // the caller's thread: direct mode has a single producer
  AcquireSRWLockShared(&lock_);
  const HRESULT hr = hr_;
  ReleaseSRWLockShared(&lock_);
  return hr;
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT result = S_OK;
  for (LONG i = 0; i < count; ++i) {
    const HRESULT hr = Receive(samples[i]);
    if (hr == S_OK) {
      ++*processed;
    } else if (result == S_OK) {
      result = hr;
    }
  }
  return result;
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!pin_) return;
  if (thread_) {
    Post(Item{Kind::NewSegment, nullptr, start, stop, rate});
    return;
  }
  SendAnyway();
  pin_->NewSegment(start, stop, rate);
}

void COutputQueue::EOS() {
  if (!pin_) return;
  if (thread_) {
    Post(Item{Kind::EndOfStream, nullptr, 0, 0, 0.0});
    return;
  }
  SendAnyway();
  pin_->EndOfStream();
}

void COutputQueue::SendAnyway() {
  if (thread_) {
    AcquireSRWLockExclusive(&lock_);
    sendAnyway_ = !pending_.empty();  // applies to what waits now, not to later samples
    const bool wake = workerSleeping_ && ReadyLocked();
    if (wake) workerSleeping_ = false;
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeConditionVariable(&workReady_);
    return;
  }
  AcquireSRWLockExclusive(&lock_);
  batch_.swap(pending_);
  pendingSamples_ = 0;
  ReleaseSRWLockExclusive(&lock_);
  DeliverItems(batch_);
}

void COutputQueue::BeginFlush() {
  std::vector<Item> dropped;
  AcquireSRWLockExclusive(&lock_);
  flushing_ = true;
  dropped.swap(pending_);
  pendingSamples_ = 0;
  controlPending_ = false;
  sendAnyway_ = false;
  ReleaseSRWLockExclusive(&lock_);
  // Released outside the lock: a sample's release runs allocator code.
  ReleaseItems(dropped);
  AcquireSRWLockExclusive(&lock_);
  if (pending_.empty()) pending_.swap(dropped);  // keep the reserved capacity
  ReleaseSRWLockExclusive(&lock_);
  // Downstream first lets a Receive in progress return, so that EndFlush does not wait on it for long.
  if (pin_) pin_->BeginFlush();
}

void COutputQueue::EndFlush() {
  AcquireSRWLockExclusive(&lock_);
  // Whatever the worker took before the flush began must be gone before the flush ends downstream.
  while (delivering_) SleepConditionVariableSRW(&workerIdle_, &lock_, INFINITE, 0);
  hr_ = S_OK;
  ReleaseSRWLockExclusive(&lock_);
  if (pin_) pin_->EndFlush();
  AcquireSRWLockExclusive(&lock_);
  flushing_ = false;
  ReleaseSRWLockExclusive(&lock_);
}

bool COutputQueue::IsIdle() {
  AcquireSRWLockShared(&lock_);
  const bool idle = pending_.empty() && !delivering_;
  ReleaseSRWLockShared(&lock_);
  return idle;
}

DWORD COutputQueue::Worker() {
  AcquireSRWLockExclusive(&lock_);
  for (;;) {
    int spins = 0;
    while (!exit_ && !ReadyLocked()) {
      // A streaming producer posts again within microseconds (a transport stream gives a sample per
      // packet): a short spin spares the sleep and the wake, a system call each.
      if (spins++ < kSpinRounds) {
        const uint32_t seen = posts_.load(std::memory_order_relaxed);
        ReleaseSRWLockExclusive(&lock_);
        for (int i = 0; i < kSpinsPerRound && posts_.load(std::memory_order_relaxed) == seen; ++i)
          YieldProcessor();
        AcquireSRWLockExclusive(&lock_);
        continue;
      }
      workerSleeping_ = true;
      SleepConditionVariableSRW(&workReady_, &lock_, INFINITE, 0);
      workerSleeping_ = false;
    }
    if (exit_) break;
    batch_.swap(pending_);
    pendingSamples_ = 0;
    controlPending_ = false;
    sendAnyway_ = false;
    delivering_ = true;
    ReleaseSRWLockExclusive(&lock_);
    DeliverItems(batch_);
    AcquireSRWLockExclusive(&lock_);
    delivering_ = false;
    WakeAllConditionVariable(&workerIdle_);
  }
  ReleaseSRWLockExclusive(&lock_);
  return 0;
}

void COutputQueue::DeliverItems(std::vector<Item>& items) {
  LONG gathered = 0;
  samples_.resize(static_cast<size_t>(batchSize_));
  auto flushSamples = [&] {
    if (gathered > 0) DeliverBatch(samples_.data(), gathered);
    gathered = 0;
  };
  for (Item& item : items) {
    switch (item.kind) {
      case Kind::Sample:
        samples_[static_cast<size_t>(gathered++)] = std::exchange(item.sample, nullptr);
        if (gathered == batchSize_) flushSamples();
        break;
      case Kind::NewSegment:
        flushSamples();
        if (!Dropping()) pin_->NewSegment(item.start, item.stop, item.rate);
        break;
      case Kind::EndOfStream:
        flushSamples();
        if (!Flushing()) pin_->EndOfStream();
        break;
    }
  }
  flushSamples();
  items.clear();
}

bool COutputQueue::Flushing() {
  AcquireSRWLockShared(&lock_);
  const bool flushing = flushing_;
  ReleaseSRWLockShared(&lock_);
  return flushing;
}

bool COutputQueue::Dropping() {
  AcquireSRWLockShared(&lock_);
  const bool drop = flushing_ || hr_ != S_OK;
  ReleaseSRWLockShared(&lock_);
  return drop;
}

void COutputQueue::DeliverBatch(IMediaSample** samples, LONG count) {
  // A flush that began after the worker took these drops them; so does an earlier downstream failure.
  HRESULT hr = S_OK;
  if (!Dropping()) {
    if (count == 1) {
      hr = input_->Receive(samples[0]);
    } else {
      LONG processed = 0;
      hr = input_->ReceiveMultiple(samples, count, &processed);
    }
  }
  for (LONG i = 0; i < count; ++i) samples[i]->Release();
  if (hr != S_OK) {
    AcquireSRWLockExclusive(&lock_);
    if (hr_ == S_OK && !flushing_) hr_ = hr;
    ReleaseSRWLockExclusive(&lock_);
  }
}

void COutputQueue::ReleaseItems(std::vector<Item>& items) {
  for (Item& item : items) {
    if (item.sample) item.sample->Release();
  }
  items.clear();
}
