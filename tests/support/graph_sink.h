// Windows only. A sink filter for graph tests: one input pin that takes whatever type its peer offers first
// and records every sample (bytes, data address, times, flags), new segment, flush and end of stream. It
// can be slowed down per sample, as a renderer that keeps samples would be, and it can read the upstream
// stop position at end of stream on the streaming thread, as the platform's renderers do. It has no output
// pin, so the filter graph counts it as a renderer (it says so through IAMFilterMiscFlags) and reports
// EC_COMPLETE once every sink, running, has seen end of stream. It can also keep samples, as a renderer keeps
// the pictures it shows, and check when it lets them go that their bytes are still those it received.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/media_type.h"

namespace vqtest {

struct GraphSample {
  const BYTE* data = nullptr;
  uint32_t offset = 0;  // where its bytes begin in GraphSinkRecord::bytes
  uint32_t length = 0;
  bool timed = false;
  REFERENCE_TIME start = 0, stop = 0;
  LONGLONG mediaStart = -1, mediaStop = -1;  // the payload's input position
  bool sync = false;
  bool discontinuity = false;
};

struct GraphSinkRecord {
  std::vector<uint8_t> bytes;
  std::vector<GraphSample> samples;
  int segments = 0;
  int endOfStreams = 0;
  int flushes = 0;
  int endFlushes = 0;
  size_t samplesAtEndFlush = 0;  // the samples recorded when the last flush ended
};

class GraphSink;

class GraphSinkPin final : public CBaseInputPin {
 public:
  GraphSinkPin(GraphSink* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  GraphSink* sink_;
  DWORD received_ = 0;
};

class GraphSink final : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The graph waits for the end of stream of every renderer before it reports EC_COMPLETE.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // {5B0C2E47-8A19-4F3D-9E61-0D4C7B2A8E93}
  static constexpr CLSID kClsid = {
      0x5b0c2e47, 0x8a19, 0x4f3d, {0x9e, 0x61, 0x0d, 0x4c, 0x7b, 0x2a, 0x8e, 0x93}};

  explicit GraphSink(HRESULT* phr)
      : CBaseFilter(L"graph sink", nullptr, &lock_, kClsid, phr), pin_(this, &lock_, phr) {}
  ~GraphSink() override {
    ReleaseKept(0);
    CloseHandle(runSignal_);
  }

  // EC_COMPLETE goes out only while running, as the platform's renderers send it: an end of stream that
  // comes while paused (a short file can end before the graph runs) is reported when the filter runs. The
  // graph counts completions from its Run on; one sent before would be lost, and the play never complete.
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    CAutoLock lock(&lock_);
    if (DWORD late = lateRunningStateMs.load()) return RunLate(start, late);
    const HRESULT hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr) && completionHeld_) {
      completionHeld_ = false;
      NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return hr;
  }
  STDMETHODIMP Stop() override {
    CAutoLock lock(&lock_);
    completionHeld_ = false;
    {
      std::lock_guard late(lateMutex_);
      lateStopped_ = true;
      lateCompletionHeld_ = false;
    }
    runningUnlocked_ = false;
    SetEvent(runSignal_);  // a sample held while paused goes
    return CBaseFilter::Stop();
  }
  STDMETHODIMP Pause() override {
    CAutoLock lock(&lock_);
    if (m_State == State_Stopped) ResetEvent(runSignal_);
    {
      std::lock_guard late(lateMutex_);
      lateStopped_ = false;
    }
    runningUnlocked_ = false;
    return CBaseFilter::Pause();
  }
  // In that mode the state query takes the filter lock, as the platform's filters do.
  STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override {
    if (!lateRunningStateMs) return CBaseFilter::GetState(ms, state);
    CAutoLock lock(&lock_);
    return CBaseFilter::GetState(ms, state);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  GraphSinkPin* Pin() { return &pin_; }

  // Milliseconds that every delayEvery-th sample is held in Receive.
  std::atomic<DWORD> delayMs{0};
  std::atomic<DWORD> delayEvery{1};
  // At end of stream: reads the upstream pin's stop position after holding the call for that many
  // milliseconds; endOfStreamEntered is set on entry, stopAtEndResult keeps the read's result.
  std::atomic<bool> readStopAtEnd{false};
  std::atomic<DWORD> endOfStreamHoldMs{0};
  std::atomic<bool> endOfStreamEntered{false};
  std::atomic<HRESULT> stopAtEndResult{E_PENDING};

  // When set (before the graph runs), the sink behaves as a renderer that holds the first sample while paused
  // and, in Run, lets it go before it takes the running state: Run looks for an end of stream that came while
  // paused, lets the sample go, waits up to that many milliseconds for an end of stream, and only then
  // becomes running. Its end of stream reads the state without the filter lock, so one that comes inside that
  // window is taken as paused and never reported, unless the upstream pin waited for the change of state.
  std::atomic<DWORD> lateRunningStateMs{0};

  // Samples that keep(first byte, input position) picks are kept, one reference each, until ReleaseKept.
  // Set before the graph runs.
  std::function<bool(const BYTE*, LONGLONG)> keep;
  // Lets go of the kept samples received at least minAgeMs ago, after comparing the bytes each one points at
  // with those it held when it came; returns how many had changed.
  size_t ReleaseKept(DWORD minAgeMs) {
    std::vector<IMediaSample*> go;
    size_t changed = 0;
    {
      std::lock_guard guard(mutex_);
      const DWORD now = GetTickCount();
      size_t stay = 0;
      for (const Kept& k : kept_) {
        if (now - k.since < minAgeMs) {
          kept_[stay++] = k;
          continue;
        }
        BYTE* data = nullptr;
        k.sample->GetPointer(&data);
        if (k.offset + uint64_t{k.length} <= record_.bytes.size() &&
            std::memcmp(data, record_.bytes.data() + k.offset, k.length) != 0)
          ++changed;
        go.push_back(k.sample);
      }
      kept_.resize(stay);
    }
    for (IMediaSample* sample : go) sample->Release();
    return changed;
  }
  size_t KeptEver() {
    std::lock_guard guard(mutex_);
    return keptEver_;
  }

  GraphSinkRecord Record() {
    std::lock_guard guard(mutex_);
    return record_;
  }
  size_t SampleCount() {
    std::lock_guard guard(mutex_);
    return record_.samples.size();
  }
  void Clear() {
    std::lock_guard guard(mutex_);
    record_ = {};
  }

 private:
  friend class GraphSinkPin;
  template <class F>
  void Change(F f) {
    std::lock_guard guard(mutex_);
    f(record_);
  }

  // At end of stream: EC_COMPLETE now when running, or when the filter runs next. The pin's state check
  // takes no lock, so an end of stream queued upstream can pass it just before the filter stops: a stopped
  // sink drops it, as it would have refused it a moment later, and holds nothing for the next run, which
  // would otherwise report it at once. An end of stream is counted only when it is taken.
  HRESULT Complete() {
    auto count = [this] { Change([](GraphSinkRecord& r) { ++r.endOfStreams; }); };
    if (lateRunningStateMs) {
      // That mode reads the running state without the filter lock; stopping is seen under a lock of its own.
      std::lock_guard late(lateMutex_);
      if (lateStopped_) return VFW_E_WRONG_STATE;
      count();
      lateEndOfStream_ = true;
      if (runningUnlocked_) return NotifyEvent(EC_COMPLETE, S_OK, 0);
      lateCompletionHeld_ = true;
      return S_OK;
    }
    CAutoLock lock(&lock_);
    if (m_State == State_Stopped) return VFW_E_WRONG_STATE;
    count();
    if (m_State == State_Running) return NotifyEvent(EC_COMPLETE, S_OK, 0);
    completionHeld_ = true;
    return S_OK;
  }
  // A flush takes back the end of stream before it.
  void CancelCompletion() {
    CAutoLock lock(&lock_);
    completionHeld_ = false;
  }

  struct Kept {
    IMediaSample* sample;
    uint32_t offset, length;  // its bytes as received, in record_.bytes
    DWORD since;
  };

  HRESULT RunLate(REFERENCE_TIME start, DWORD late) {
    bool held = false;
    {
      std::lock_guard guard(lateMutex_);
      lateStopped_ = false;
      held = lateCompletionHeld_.exchange(false);
    }
    lateEndOfStream_ = false;
    SetEvent(runSignal_);
    for (DWORD waited = 0; waited < late && !lateEndOfStream_; ++waited) Sleep(1);
    const HRESULT hr = CBaseFilter::Run(start);
    runningUnlocked_ = SUCCEEDED(hr);
    if (SUCCEEDED(hr) && held) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
  }
  // Holds a sample while the late-running sink is paused.
  void HoldWhilePaused() {
    if (lateRunningStateMs) WaitForSingleObject(runSignal_, 10000);
  }

  CCritSec lock_;
  bool completionHeld_ = false;                                    // under lock_
  HANDLE runSignal_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set: not paused
  std::atomic<bool> runningUnlocked_{false};
  std::mutex lateMutex_;     // the late mode's stopped state and held completion
  bool lateStopped_ = true;  // under lateMutex_
  std::atomic<bool> lateCompletionHeld_{false};
  std::atomic<bool> lateEndOfStream_{false};
  GraphSinkPin pin_;
  std::mutex mutex_;
  GraphSinkRecord record_;
  std::vector<Kept> kept_;
  size_t keptEver_ = 0;
};

inline GraphSinkPin::GraphSinkPin(GraphSink* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"graph sink pin", filter, lock, phr, L"In"), sink_(filter) {}

inline STDMETHODIMP GraphSinkPin::Receive(IMediaSample* sample) {
  if (HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK) return hr;
  sink_->HoldWhilePaused();
  if (DWORD delay = sink_->delayMs.load();
      delay && ++received_ % std::max<DWORD>(sink_->delayEvery, 1) == 0) {
    Sleep(delay);
  }
  GraphSample s;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  s.data = data;
  s.length = static_cast<uint32_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
  s.timed = sample->GetTime(&s.start, &s.stop) == S_OK;
  sample->GetMediaTime(&s.mediaStart, &s.mediaStop);
  s.sync = sample->IsSyncPoint() == S_OK;
  s.discontinuity = sample->IsDiscontinuity() == S_OK;
  const bool keep = sink_->keep && sink_->keep(data, s.mediaStart);
  if (keep) sample->AddRef();
  sink_->Change([&](GraphSinkRecord& r) {
    s.offset = static_cast<uint32_t>(r.bytes.size());
    r.bytes.insert(r.bytes.end(), data, data + s.length);
    r.samples.push_back(s);
  });
  if (keep) {
    std::lock_guard guard(sink_->mutex_);
    sink_->kept_.push_back({sample, s.offset, s.length, GetTickCount()});
    ++sink_->keptEver_;
  }
  return S_OK;
}

inline STDMETHODIMP GraphSinkPin::EndOfStream() {
  if (HRESULT hr = CheckStreaming(); hr != S_OK) return hr;
  if (sink_->readStopAtEnd) {
    sink_->endOfStreamEntered = true;
    if (DWORD hold = sink_->endOfStreamHoldMs.load()) Sleep(hold);
    IMediaSeeking* seeking = nullptr;
    IPin* peer = m_Connected;
    HRESULT hr = peer ? peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))
                      : VFW_E_NOT_CONNECTED;
    if (SUCCEEDED(hr)) {
      LONGLONG stop = 0;
      hr = seeking->GetStopPosition(&stop);
      seeking->Release();
    }
    sink_->stopAtEndResult = hr;
  }
  return sink_->Complete();
}

inline STDMETHODIMP GraphSinkPin::BeginFlush() {
  sink_->CancelCompletion();
  sink_->Change([](GraphSinkRecord& r) { ++r.flushes; });
  return CBaseInputPin::BeginFlush();
}

inline STDMETHODIMP GraphSinkPin::EndFlush() {
  sink_->Change([](GraphSinkRecord& r) {
    ++r.endFlushes;
    r.samplesAtEndFlush = r.samples.size();
  });
  return CBaseInputPin::EndFlush();
}

inline STDMETHODIMP GraphSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  sink_->Change([](GraphSinkRecord& r) { ++r.segments; });
  return CBaseInputPin::NewSegment(start, stop, rate);
}

}  // namespace vqtest
