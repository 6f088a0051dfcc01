// Windows only. A downstream input pin for tests of output pins and queues: it records, in order, every
// sample (by its start time, with its window and flags), new segment, end of stream and flush it is given,
// and can hold Receive until told to let go, as a slow renderer would. It accepts a connection and
// remembers the allocator it was told of.
#pragma once

#include <strmif.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace dshow_test {

struct Event {
  enum Kind { Sample, Segment, EndOfStream, BeginFlush, EndFlush } kind;
  REFERENCE_TIME value;  // the sample's start time, or the segment's start
  DWORD thread;
  bool operator==(const Event& o) const { return kind == o.kind && value == o.value; }
};

class RecordingPin final : public IPin, public IMemInputPin {
 public:
  // IUnknown: one identity for both interfaces; lifetime is the test's (a stack object).
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin) {
      *ppv = static_cast<IMemInputPin*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override {
    notified = allocator;
    notifiedReadOnly = readOnly;
    if (allocator) allocator->GetProperties(&notifiedProps);
    return S_OK;
  }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    std::unique_lock lock(mutex);
    ++inReceive;
    changed.notify_all();
    changed.wait(lock, [this] { return !hold || flushing; });
    --inReceive;
    if (flushing) return S_FALSE;
    REFERENCE_TIME start = -1, stop = -1;
    sample->GetTime(&start, &stop);
    events.push_back({Event::Sample, start, GetCurrentThreadId()});
    SampleInfo info{};
    sample->GetPointer(&info.data);
    info.length = sample->GetActualDataLength();
    info.sync = sample->IsSyncPoint() == S_OK;
    info.discontinuity = sample->IsDiscontinuity() == S_OK;
    info.timed = sample->GetTime(&info.start, &info.stop) == S_OK;
    sample->GetMediaTime(&info.mediaStart, &info.mediaStop);
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) {
      info.typeChanged = true;
      info.typeFormat.assign(type->pbFormat, type->pbFormat + type->cbFormat);
      CoTaskMemFree(type->pbFormat);
      if (type->pUnk) type->pUnk->Release();
      CoTaskMemFree(type);
    }
    sampleInfo.push_back(info);
    ++samples;
    changed.notify_all();
    return failNext.exchange(false) ? E_FAIL : S_OK;
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample** s, LONG n, LONG* done) override {
    *done = 0;
    {
      std::lock_guard lock(mutex);
      batches.push_back(n);
    }
    for (LONG i = 0; i < n; ++i) {
      const HRESULT hr = Receive(s[i]);
      if (hr != S_OK) return hr;
      ++*done;
    }
    return S_OK;
  }
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

  // IPin: the receiving end of a connection and the stream control that the queue uses.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin* pin, const AM_MEDIA_TYPE* type) override {
    if (connector) return VFW_E_ALREADY_CONNECTED;
    if (!acceptConnection) return VFW_E_TYPE_NOT_ACCEPTED;
    connector = pin;
    connector->AddRef();
    connectedType = *type;
    connectedType.pbFormat = nullptr;
    connectedType.cbFormat = 0;
    connectedType.pUnk = nullptr;
    connectedFormat.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    ++connections;
    return S_OK;
  }
  STDMETHODIMP Disconnect() override {
    if (!connector) return S_FALSE;
    connector->Release();
    connector = nullptr;
    notified = nullptr;
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pin) override {
    *pin = connector;
    if (!connector) return VFW_E_NOT_CONNECTED;
    connector->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override {
    *d = PINDIR_INPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override {
    ++queries;
    queriedFormat.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    return acceptResult;
  }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return Record(Event::EndOfStream, 0); }
  STDMETHODIMP BeginFlush() override {
    std::lock_guard lock(mutex);
    flushing = true;
    events.push_back({Event::BeginFlush, 0, GetCurrentThreadId()});
    changed.notify_all();
    return S_OK;
  }
  STDMETHODIMP EndFlush() override {
    std::lock_guard lock(mutex);
    flushing = false;
    events.push_back({Event::EndFlush, 0, GetCurrentThreadId()});
    changed.notify_all();
    return S_OK;
  }
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) override {
    return Record(Event::Segment, start);
  }

  HRESULT Record(Event::Kind kind, REFERENCE_TIME value) {
    std::lock_guard lock(mutex);
    events.push_back({kind, value, GetCurrentThreadId()});
    changed.notify_all();
    return S_OK;
  }
  // Waits until the predicate holds on the recorded state (5 s at most, then fails the caller's check).
  template <typename Predicate>
  bool WaitFor(Predicate p) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return p(); });
  }
  void SetHold(bool h) {
    std::lock_guard lock(mutex);
    hold = h;
    changed.notify_all();
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex);
    return events;
  }

  struct SampleInfo {
    BYTE* data;
    LONG length;
    bool sync, discontinuity, timed;
    REFERENCE_TIME start, stop;
    LONGLONG mediaStart, mediaStop;
    bool typeChanged = false;      // the sample carries a new type (IMediaSample::GetMediaType) ...
    std::vector<BYTE> typeFormat;  // ... with this format block
  };

  std::mutex mutex;
  std::vector<SampleInfo> sampleInfo;
  // The connection: the pin is not referenced by the recorder except while connected.
  IPin* connector = nullptr;
  AM_MEDIA_TYPE connectedType{};
  std::vector<BYTE> connectedFormat;
  int connections = 0;
  bool acceptConnection = true;
  HRESULT acceptResult = S_OK;
  int queries = 0;
  std::vector<BYTE> queriedFormat;
  IMemAllocator* notified = nullptr;  // not referenced
  BOOL notifiedReadOnly = FALSE;
  ALLOCATOR_PROPERTIES notifiedProps{};
  std::condition_variable changed;
  std::vector<Event> events;
  std::vector<LONG> batches;
  int samples = 0;
  int inReceive = 0;
  bool hold = false;
  bool flushing = false;
  std::atomic<bool> failNext{false};
  std::atomic<LONG> refs{0};
};

}  // namespace dshow_test
