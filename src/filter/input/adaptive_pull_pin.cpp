#include "filter/input/adaptive_pull_pin.h"

#include <vfwmsgs.h>

#include <algorithm>

#include "stream_parsing/core/result_codes.h"

namespace DMX {
namespace {

constexpr REFERENCE_TIME kUnitsPerByte = 10'000'000;
constexpr LONG kDefaultBuffers = 3;
constexpr LONG kDefaultBufferSize = 65'536;
// The overlapped mode has at most two requests out: the one queued ahead and the one after it.
constexpr size_t kMostInFlight = 2;

REFERENCE_TIME AlignDown(REFERENCE_TIME bytes, LONG alignment) {
  return alignment > 1 ? bytes - bytes % alignment : bytes;
}

}  // namespace

CAdaptivePullPin::CAdaptivePullPin() { inFlight_.reserve(kMostInFlight); }

CAdaptivePullPin::~CAdaptivePullPin() { Disconnect(); }

HRESULT CAdaptivePullPin::Connect(IUnknown* upstream, IMemAllocator* preferred, BOOL synchronous) {
  CAutoLock lock(&m_AccessLock);
  if (reader_) return VFW_E_ALREADY_CONNECTED;
  if (!upstream) return E_POINTER;
  if (HRESULT hr = upstream->QueryInterface(IID_IAsyncReader, reader_.ReleaseAndGetVoidAddress()); FAILED(hr))
    return hr;
  if (HRESULT hr = DecideAllocator(preferred, nullptr); FAILED(hr)) {
    Disconnect();
    return hr;
  }
  LONGLONG total = 0, available = 0;
  if (HRESULT hr = reader_->Length(&total, &available); FAILED(hr)) {
    Disconnect();
    return hr;
  }
  start_ = 0;
  stop_ = INT64_MAX;
  synchronous_ = synchronous;
  return S_OK;
}

HRESULT CAdaptivePullPin::Disconnect() {
  CAutoLock lock(&m_AccessLock);
  StopThread();
  reader_.Reset();
  allocator_.Reset();
  return S_OK;
}

HRESULT CAdaptivePullPin::DecideAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES fallback = {kDefaultBuffers, kDefaultBufferSize, 0, 0};
  if (!request) request = &fallback;
  return reader_->RequestAllocator(preferred, request, allocator_.ReleaseAndGetAddressOf());
}

HRESULT CAdaptivePullPin::Duration(REFERENCE_TIME* out) {
  LONGLONG total = 0, available = 0;
  const HRESULT hr = reader_ ? reader_->Length(&total, &available) : E_UNEXPECTED;
  if (FAILED(hr)) {
    *out = 0;
    return hr;
  }
  *out = total * kUnitsPerByte;
  return hr;
}

HRESULT CAdaptivePullPin::IsGrowing() {
  LONGLONG total = 0, available = 0;
  const HRESULT hr = reader_->Length(&total, &available);
  if (FAILED(hr)) return hr;
  return (hr == VFW_S_ESTIMATED || total != available) ? 1 : 0;
}

HRESULT CAdaptivePullPin::StartThread() {
  CAutoLock lock(&m_AccessLock);
  if (!allocator_ || !reader_) return E_UNEXPECTED;
  if (!ThreadExists()) {
    if (HRESULT hr = allocator_->Commit(); FAILED(hr)) return hr;
    if (!Create()) return E_FAIL;
  }
  state_ = kStart;
  return static_cast<HRESULT>(CallWorker(kStart));
}

HRESULT CAdaptivePullPin::PauseThread() {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return E_UNEXPECTED;
  // Flushing the reader makes a read in progress return at once.
  if (HRESULT hr = reader_->BeginFlush(); FAILED(hr)) return hr;
  state_ = kPause;
  const HRESULT hr = static_cast<HRESULT>(CallWorker(kPause));
  reader_->EndFlush();
  return hr;
}

HRESULT CAdaptivePullPin::StopThread() {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return S_FALSE;
  if (HRESULT hr = reader_->BeginFlush(); FAILED(hr)) return hr;
  state_ = kExit;
  CallWorker(kExit);
  reader_->EndFlush();
  Close();
  if (allocator_) allocator_->Decommit();
  return S_OK;
}

HRESULT CAdaptivePullPin::Seek(REFERENCE_TIME start, REFERENCE_TIME stop, bool flush) {
  if (!flush) {
    start_ = start;
    stop_ = stop;
    OnSeek();
    return S_OK;
  }
  CAutoLock lock(&m_AccessLock);
  const Command before = state_;
  if (before == kStart) {
    BeginFlush();
    PauseThread();
    EndFlush();
  }
  start_ = start;
  stop_ = stop;
  // The new segment may run out of memory; the worker restarts all the same, so that a refused seek never
  // leaves the input stopped while the graph runs.
  const HRESULT announced = SPL::Guarded([&] {
    OnSeek();
    return S_OK;
  });
  const HRESULT started = before == kStart ? StartThread() : S_OK;
  return FAILED(announced) ? announced : started;
}

DWORD CAdaptivePullPin::ThreadProc() {
  for (;;) {
    const DWORD command = GetRequest();
    Reply(S_OK);
    if (command == kExit) return 0;
    if (command == kStart) {
      try {
        Process();
      } catch (...) {
        // A pass that throws ends like one that failed; the worker waits for its next command.
      }
    }
    reader_->BeginFlush();
    CleanupCancelled();
    reader_->EndFlush();
    ReleaseForgotten();
  }
}

REFERENCE_TIME CAdaptivePullPin::AlignStop(REFERENCE_TIME stop, REFERENCE_TIME duration) const {
  const REFERENCE_TIME bytes = std::min(stop, duration) / kUnitsPerByte;
  return AlignDown(bytes + alignment_ - 1, alignment_) * kUnitsPerByte;
}

void CAdaptivePullPin::Process() {
  for (;;) {
    if (stop_ <= start_ && EndOfStream() == S_OK) return;
    ALLOCATOR_PROPERTIES props = {};
    allocator_->GetProperties(&props);
    bufferCount_ = props.cBuffers;
    bufferSize_ = props.cbBuffer;
    alignment_ = std::max<LONG>(props.cbAlign, 1);
    const REFERENCE_TIME tStart = AlignDown(start_ / kUnitsPerByte, alignment_) * kUnitsPerByte;
    const REFERENCE_TIME tStopRequested = stop_;
    REFERENCE_TIME duration = 0;
    if (FAILED(Duration(&duration))) {
      EndOfStream();
      return;
    }
    const bool reachedEnd = synchronous_ ? RunSynchronous(tStart, tStopRequested, &duration)
                                         : RunAsynchronous(tStart, tStopRequested, &duration);
    if (!reachedEnd || EndOfStream() == S_OK) return;
  }
}

bool CAdaptivePullPin::RunSynchronous(REFERENCE_TIME tStart, REFERENCE_TIME tStopRequested,
                                      REFERENCE_TIME* duration) {
  REFERENCE_TIME tCurrent = tStart;
  REFERENCE_TIME tAlignStop = AlignStop(tStopRequested, *duration);
  bool discontinuity = true;
  for (;;) {
    if (!ShouldContinue()) return true;
    const HRESULT growing = IsGrowing();
    if (FAILED(growing)) {
      OnError(growing);
      return false;
    }
    // While the source grows, reading goes on past its last known end.
    if (growing == 0 && tCurrent >= tAlignStop) return true;
    if (CheckRequest(nullptr)) return false;

    IMediaSample* sample = nullptr;
    if (HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0); FAILED(hr)) {
      OnError(hr);
      return false;
    }
    REFERENCE_TIME tStopThis = tCurrent + static_cast<REFERENCE_TIME>(bufferSize_) * kUnitsPerByte;
    sample->SetTime(&tCurrent, &tStopThis);
    tCurrent = tStopThis;
    if (discontinuity) {
      sample->SetDiscontinuity(TRUE);
      discontinuity = false;
    }

    HRESULT hr = S_OK;
    try {
      hr = reader_->SyncReadAligned(sample);
    } catch (...) {
      // A read that threw left the buffer undefined: it is an error, never input.
      hr = E_FAIL;
    }
    if (hr == VFW_E_SAMPLE_REJECTED_EOS) {
      // Nothing was read into a rejected sample.
      sample->SetActualDataLength(0);
      hr = S_FALSE;
    } else if (FAILED(hr)) {
      sample->Release();
      OnError(hr);
      EndOfStream();
      return false;
    }
    const bool isShort = sample->GetActualDataLength() != sample->GetSize() || hr != S_OK;
    const HRESULT delivered = DeliverSample(sample, tStart, tStopThis, start_);
    if (delivered == S_OK && isShort) return true;
    if (delivered == S_OK) {
      REFERENCE_TIME now = 0;
      if (FAILED(Duration(&now))) {
        EndOfStream();
        return false;
      }
      if (now != *duration) {
        *duration = now;
        tAlignStop = AlignStop(tStopRequested, now);
      }
      continue;
    }
    if (FAILED(delivered)) OnError(delivered);
    return false;
  }
}

bool CAdaptivePullPin::RunAsynchronous(REFERENCE_TIME tStart, REFERENCE_TIME tStopRequested,
                                       REFERENCE_TIME* duration) {
  REFERENCE_TIME tCurrent = tStart;
  REFERENCE_TIME tAlignStop = AlignStop(tStopRequested, *duration);
  auto refreshStop = [&]() {
    if (FAILED(Duration(duration))) return false;
    tAlignStop = AlignStop(tStopRequested, *duration);
    return true;
  };
  while (tCurrent < tAlignStop) {
    if (CheckRequest(nullptr)) return false;
    const bool ahead = bufferCount_ > 1;
    if (ahead && FAILED(QueueSample(&tCurrent, tAlignStop, TRUE))) return false;
    if (!refreshStop()) {
      EndOfStream();
      return false;
    }
    BOOL discontinuity = !ahead;
    while (tCurrent < tAlignStop) {
      // A command (pause, stop, a flushing seek) ends the pass before the next request, as in the
      // synchronous mode; what is still in flight is cancelled when the worker flushes the reader.
      if (CheckRequest(nullptr)) return false;
      if (FAILED(QueueSample(&tCurrent, tAlignStop, discontinuity))) return false;
      discontinuity = FALSE;
      if (CollectAndDeliver(tStart, tStopRequested) != S_OK) return false;
      if (!refreshStop()) {
        EndOfStream();
        return false;
      }
    }
    if (ahead && CollectAndDeliver(tStart, tStopRequested) != S_OK) return false;
  }
  return true;
}

HRESULT CAdaptivePullPin::DeliverSample(IMediaSample* sample, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                        REFERENCE_TIME requested) {
  if (!sample) return E_POINTER;
  REFERENCE_TIME t1 = 0, t2 = 0;
  sample->GetTime(&t1, &t2);
  t2 = std::min(t2, tStop);
  REFERENCE_TIME relativeStart = t1 - tStart, relativeStop = t2 - tStart;
  sample->SetTime(&relativeStart, &relativeStop);
  HRESULT hr = S_OK;
  try {
    hr = Receive(sample, t1, requested);
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  sample->Release();
  return hr;
}

HRESULT CAdaptivePullPin::QueueSample(REFERENCE_TIME* tCurrent, REFERENCE_TIME tAlignStop,
                                      BOOL discontinuity) {
  IMediaSample* sample = nullptr;
  if (HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0); FAILED(hr)) {
    ReportReadError(hr);
    return hr;
  }
  REFERENCE_TIME tStopThis =
      std::min(*tCurrent + static_cast<REFERENCE_TIME>(bufferSize_) * kUnitsPerByte, tAlignStop);
  sample->SetTime(tCurrent, &tStopThis);
  *tCurrent = tStopThis;
  sample->SetDiscontinuity(discontinuity);
  if (HRESULT hr = reader_->Request(sample, 0); FAILED(hr)) {
    sample->Release();
    CleanupCancelled();
    ReportReadError(hr);
    return hr;
  }
  inFlight_.push_back({sample, S_OK, false});
  return S_OK;
}

HRESULT CAdaptivePullPin::CollectAndDeliver(REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  IMediaSample* sample = nullptr;
  HRESULT hr = CollectOldest(&sample);
  if (FAILED(hr)) {
    if (sample) sample->Release();
    CleanupCancelled();
    ReportReadError(hr);
    return hr;
  }
  hr = DeliverSample(sample, tStart, tStop, start_);
  if (FAILED(hr)) {
    // The owner refused the sample: no read failure, whatever command waits.
    CleanupCancelled();
    OnError(hr);
  }
  return hr;
}

HRESULT CAdaptivePullPin::CollectOldest(IMediaSample** out) {
  *out = nullptr;
  if (inFlight_.empty()) return E_UNEXPECTED;
  // A reader may complete its requests in any order (the stock file source does, with two out), but the
  // owner takes the input in byte order: a request that comes back early waits for the ones before it,
  // and its own result counts when its turn comes.
  while (!inFlight_.front().done) {
    IMediaSample* sample = nullptr;
    DWORD_PTR cookie = 0;
    const HRESULT hr = reader_->WaitForNext(INFINITE, &sample, &cookie);
    if (!sample) return SUCCEEDED(hr) ? E_POINTER : hr;
    // A sample that is not in flight (already given back) is left alone.
    for (Request& request : inFlight_) {
      if (request.sample == sample) request = {sample, hr, true};
    }
  }
  const Request oldest = inFlight_.front();
  inFlight_.erase(inFlight_.begin());
  *out = oldest.sample;
  return oldest.hr;
}

void CAdaptivePullPin::CleanupCancelled() {
  for (;;) {
    IMediaSample* sample = nullptr;
    DWORD_PTR cookie = 0;
    reader_->WaitForNext(0, &sample, &cookie);
    if (!sample) return;
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [sample](const Request& request) { return request.sample == sample; });
    if (it == inFlight_.end()) continue;
    inFlight_.erase(it);
    sample->Release();
  }
}

void CAdaptivePullPin::ReleaseForgotten() {
  // A reader hands the requests that a flush cancelled back through WaitForNext while it flushes. One that
  // drops them instead (the stock file source does) never touches them again; they are still the worker's,
  // and an allocator waiting for them would never decommit, nor hand out the next buffer of its ring.
  for (const Request& request : inFlight_) request.sample->Release();
  inFlight_.clear();
}

void CAdaptivePullPin::ReportReadError(HRESULT hr) {
  if (!CheckRequest(nullptr)) OnError(hr);
}

}  // namespace DMX
