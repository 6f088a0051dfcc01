#include "dshow/output_queue.h"

#include <algorithm>
#include <cstddef>

#include "dshow/prefetch.h"

namespace {
// How long an idle worker watches for the next item before it sleeps. A producer that runs ahead of real
// time hands over the samples of each span it parses some tens of microseconds apart, and a worker that
// slept in between would cost it a wake, a system call, for every span. The watch is timed, so that it
// lasts as long on any processor, leaves the lock alone, and gives the core away (SwitchToThread) after
// every short run of pauses, so that on a busy machine it does not keep a core from the producer. The price
// is paid there too: a worker that yielded may get its core back only at the scheduler's next tick, and
// the first sample after a seek may then wait that long (milliseconds) for delivery.
constexpr LONGLONG kWatchMicroseconds = 100;
constexpr int kPausesPerLook = 64;

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LONGLONG WatchTicks() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart * kWatchMicroseconds / 1000000;
}
// How many samples ahead of its delivery the worker fetches a sample object.
constexpr size_t kPrefetchAhead = 4;
}  // namespace

COutputQueue::COutputQueue(IPin* pin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG batchSize, BOOL batchExact,
                           LONG listSize, DWORD priority, bool /*flushingOpt*/)
    : batchSize_(batchSize > 0 ? batchSize : 1), batchExact_(batchExact != FALSE) {
  const auto reserve = static_cast<size_t>(listSize > 0 ? listSize : 1);
  for (Work* work : {&pending_, &batch_}) {
    work->items.reserve(reserve);
    work->samples.reserve(reserve);
  }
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
    lock_.Lock();
    exit_ = true;
    lock_.Unlock();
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

void COutputQueue::Work::AddSamples(IMediaSample* const* added, LONG count) {
  if (count <= 0) return;
  samples.insert(samples.end(), added, added + count);
  if (!items.empty() && items.back().kind == Kind::Samples) {
    items.back().count += count;
  } else {
    items.push_back(Item{Kind::Samples, count, 0, 0, 0.0});
  }
}

bool COutputQueue::ReadyLocked() const {
  if (pending_.empty()) return false;
  if (!batchExact_ || sendAnyway_) return true;
  // Exact batches: a full batch, or a control item that must not wait behind a partial one.
  return pendingSamples_ >= batchSize_ || controlPending_;
}

HRESULT COutputQueue::Post(const Item& item) {
  lock_.Lock();
  if (flushing_) {
    lock_.Unlock();
    return S_FALSE;
  }
  pending_.items.push_back(item);
  posts_.fetch_add(1, std::memory_order_relaxed);
  controlPending_ = true;
  WakeWorkerAndUnlock();
  return S_OK;
}

HRESULT COutputQueue::PostSamples(IMediaSample** samples, LONG count, LONG* accepted) {
  *accepted = 0;
  lock_.Lock();
  if (flushing_ || hr_ != S_OK) {
    lock_.Unlock();
    for (LONG i = 0; i < count; ++i) samples[i]->Release();
    return S_FALSE;
  }
  pending_.AddSamples(samples, count);
  pendingSamples_ += count;
  posts_.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
  *accepted = count;
  WakeWorkerAndUnlock();
  return S_OK;
}

void COutputQueue::WakeWorkerAndUnlock() {
  const bool wake = workerSleeping_ && ReadyLocked();
  if (wake) workerSleeping_ = false;  // one wake is enough until it sleeps again
  lock_.Unlock();
  if (wake) WakeConditionVariable(&workReady_);
}

HRESULT COutputQueue::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (!input_) {
    sample->Release();
    return VFW_E_NOT_CONNECTED;
  }
  if (thread_) {
    LONG accepted = 0;
    return PostSamples(&sample, 1, &accepted);
  }
  // Direct: gather a batch on the caller's thread, deliver when it is complete.
  lock_.Lock();
  if (flushing_ || hr_ != S_OK) {
    const HRESULT hr = flushing_ ? S_FALSE : hr_;
    lock_.Unlock();
    sample->Release();
    return hr;
  }
  pending_.AddSamples(&sample, 1);
  ++pendingSamples_;
  const bool ready = ReadyLocked();
  if (ready) {
    batch_.swap(pending_);
    pendingSamples_ = 0;
  }
  lock_.Unlock();
  if (ready) DeliverItems(batch_);  // the caller's thread: direct mode has a single producer
  lock_.Lock();
  const HRESULT hr = hr_;
  lock_.Unlock();
  return hr;
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  if (count <= 0) return S_OK;
  if (thread_ && input_) return PostSamples(samples, count, processed);  // one hand-over for them all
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
    Post(Item{Kind::NewSegment, 0, start, stop, rate});
    return;
  }
  SendAnyway();
  pin_->NewSegment(start, stop, rate);
}

void COutputQueue::EOS() {
  if (!pin_) return;
  if (thread_) {
    Post(Item{Kind::EndOfStream, 0, 0, 0, 0.0});
    return;
  }
  SendAnyway();
  DeliverEndOfStream();
}

void COutputQueue::DeliverEndOfStream() {
  // A renderer reports completion at end of stream only when it is running, or later when it runs. Some
  // renderers let go of a sample held while paused before they take the running state, and read that state
  // at end of stream without their filter lock: an end of stream that comes in between counts as one that
  // came while paused, after Run has looked for one, and the graph never completes. Their state query takes
  // the filter lock, which Run holds, so asking first waits until the change of state is done.
  PIN_INFO info = {};
  if (SUCCEEDED(pin_->QueryPinInfo(&info)) && info.pFilter) {
    FILTER_STATE state = State_Stopped;
    info.pFilter->GetState(0, &state);
    info.pFilter->Release();
  }
  pin_->EndOfStream();
}

void COutputQueue::SendAnyway() {
  if (thread_) {
    lock_.Lock();
    sendAnyway_ = !pending_.empty();  // applies to what waits now, not to later samples
    WakeWorkerAndUnlock();
    return;
  }
  lock_.Lock();
  batch_.swap(pending_);
  pendingSamples_ = 0;
  lock_.Unlock();
  DeliverItems(batch_);
}

void COutputQueue::BeginFlush() {
  Work dropped;
  lock_.Lock();
  flushing_.store(true, std::memory_order_release);
  dropped.swap(pending_);
  pendingSamples_ = 0;
  controlPending_ = false;
  sendAnyway_ = false;
  lock_.Unlock();
  // Released outside the lock: a sample's release runs allocator code.
  ReleaseItems(dropped);
  lock_.Lock();
  if (pending_.empty()) pending_.swap(dropped);  // keep the reserved capacity
  lock_.Unlock();
  // Downstream first lets a Receive in progress return, so that EndFlush does not wait on it for long.
  if (pin_) pin_->BeginFlush();
}

void COutputQueue::EndFlush() {
  lock_.Lock();
  // Whatever the worker took before the flush began must be gone before the flush ends downstream.
  while (delivering_) SleepConditionVariableCS(&workerIdle_, lock_.Native(), INFINITE);
  hr_ = S_OK;
  failed_.store(false, std::memory_order_release);
  lock_.Unlock();
  if (pin_) pin_->EndFlush();
  lock_.Lock();
  flushing_.store(false, std::memory_order_release);
  lock_.Unlock();
}

bool COutputQueue::IsIdle() {
  CAutoLock lock(&lock_);
  return pending_.empty() && !delivering_;
}

DWORD COutputQueue::Worker() {
  const LONGLONG watchTicks = WatchTicks();
  lock_.Lock();
  for (;;) {
    LONGLONG watchUntil = 0;
    while (!exit_ && !ReadyLocked()) {
      const LONGLONG now = Ticks();
      if (watchUntil == 0) watchUntil = now + watchTicks;
      if (now < watchUntil) {
        const uint32_t seen = posts_.load(std::memory_order_relaxed);
        lock_.Unlock();
        for (int i = 0; i < kPausesPerLook && posts_.load(std::memory_order_relaxed) == seen; ++i)
          YieldProcessor();
        if (posts_.load(std::memory_order_relaxed) == seen) SwitchToThread();
        lock_.Lock();
        continue;
      }
      workerSleeping_ = true;
      SleepConditionVariableCS(&workReady_, lock_.Native(), INFINITE);
      workerSleeping_ = false;
    }
    if (exit_) break;
    batch_.swap(pending_);
    pendingSamples_ = 0;
    controlPending_ = false;
    sendAnyway_ = false;
    delivering_ = true;
    lock_.Unlock();
    DeliverItems(batch_);
    lock_.Lock();
    delivering_ = false;
    WakeAllConditionVariable(&workerIdle_);
  }
  lock_.Unlock();
  return 0;
}

void COutputQueue::DeliverItems(Work& work) {
  IMediaSample** next = work.samples.data();
  IMediaSample** const last = next + work.samples.size();
  for (const Item& item : work.items) {
    switch (item.kind) {
      case Kind::Samples:
        for (IMediaSample** const end = next + item.count; next < end;) {
          const LONG count = static_cast<LONG>(std::min<ptrdiff_t>(end - next, batchSize_));
          // The streaming thread filled the samples just now: their first lines, which the release writes,
          // start over to this thread's cache a few samples ahead of their delivery.
          for (IMediaSample** ahead = next + kPrefetchAhead; ahead < next + kPrefetchAhead + count; ++ahead) {
            if (ahead >= last) break;
            dshow::PrefetchForWrite(*ahead);
          }
          DeliverBatch(next, count);
          next += count;
        }
        break;
      case Kind::NewSegment:
        if (!Dropping()) pin_->NewSegment(item.start, item.stop, item.rate);
        break;
      case Kind::EndOfStream:
        if (!Flushing()) DeliverEndOfStream();
        break;
    }
  }
  work.clear();
}

void COutputQueue::SetFailedLocked(HRESULT hr) {
  if (hr_ != S_OK || Flushing()) return;
  hr_ = hr;
  failed_.store(true, std::memory_order_release);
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
    CAutoLock lock(&lock_);
    SetFailedLocked(hr);
  }
}

void COutputQueue::ReleaseItems(Work& work) {
  for (IMediaSample* sample : work.samples) sample->Release();
  work.clear();
}
