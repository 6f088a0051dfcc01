// A small push source made of the base classes, run in the platform's own filter graph against its
// Null Renderer: connection, pause, run, a flushing seek, end of stream seen through IMediaEvent, stop,
// and every object of this module released at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "dshow/base_classes.h"
#include "support/graph_helpers.h"

// After the Windows headers, which define what it needs.
#include <uuids.h>

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

using dshow::ComPtr;

// {4D1F7C30-9A52-4E5B-8C1D-2B7E6F0A9C01}
constexpr GUID kClsidPacketSource = {
    0x4d1f7c30, 0x9a52, 0x4e5b, {0x8c, 0x1d, 0x2b, 0x7e, 0x6f, 0x0a, 0x9c, 0x01}};

constexpr LONG kPacketSize = 184;
constexpr LONG kPackets = 50000;
constexpr REFERENCE_TIME kPacketDuration = 10000;  // 1 ms

class PacketSource;

// The output pin: transport-packet-sized samples through an output queue, with seeking.
class PacketPin final : public CDynamicOutputPin {
 public:
  PacketPin(PacketSource* filter, CCritSec* lock, HRESULT* phr);
  ~PacketPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return seeking_.NonDelegatingQueryInterface(riid, ppv);
    return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Stream && *type->Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK
                                                                                                 : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    type->SetSampleSize(kPacketSize);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 64;
    request->cbBuffer = kPacketSize;
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= kPacketSize ? S_OK : E_FAIL;
  }
  HRESULT Active() override {
    HRESULT hr = CDynamicOutputPin::Active();
    if (FAILED(hr)) return hr;
    hr = S_OK;
    queue_ = std::make_unique<COutputQueue>(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, 512);
    if (FAILED(hr)) queue_.reset();
    return hr;
  }
  HRESULT Inactive() override {
    const HRESULT hr = CDynamicOutputPin::Inactive();
    queue_.reset();
    return hr;
  }
  COutputQueue* Queue() { return queue_.get(); }
  IMemAllocator* Allocator() { return m_pAllocator; }
  REFERENCE_TIME Start() {
    LONGLONG start = 0;
    seeking_.GetPositions(&start, nullptr);
    return start;
  }

 private:
  class Seeking final : public CSourceSeeking {
   public:
    Seeking(PacketPin* pin, HRESULT* phr, CCritSec* lock)
        : CSourceSeeking(L"PacketPin seeking", pin->GetOwner(), phr, lock), pin_(pin) {
      m_rtDuration = m_rtStop = kPackets * kPacketDuration;
    }

   protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override { return m_dRateSeeking == 1.0 ? S_OK : E_INVALIDARG; }

   private:
    PacketPin* pin_;
  };

  // The seeking state's own lock, not the filter's: the renderer reads the stop position on the queue's
  // worker at end of stream, while a stop holds the filter lock and waits for that worker.
  CCritSec seekingLock_;
  Seeking seeking_;
  std::unique_ptr<COutputQueue> queue_;
  PacketSource* source_;
};

class PacketSource final : public CBaseFilter {
 public:
  PacketSource(IUnknown* outer, HRESULT* phr)
      : CBaseFilter(L"PacketSource", outer, &lock_, kClsidPacketSource, phr),
        pin_(std::make_unique<PacketPin>(this, &lock_, phr)),
        pusher_(this) {
    pusher_.Create();
  }
  ~PacketSource() override {
    pusher_.CallWorker(Pusher::kExit);
    pusher_.Close();
  }

  static CUnknown* CALLBACK Create(IUnknown* outer, HRESULT* phr) { return new PacketSource(outer, phr); }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }

  STDMETHODIMP Pause() override {
    CAutoLock lock(&lock_);
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && wasStopped && pin_->Queue()) pusher_.CallWorker(Pusher::kStart);
    return hr;
  }
  STDMETHODIMP Stop() override {
    CAutoLock lock(&lock_);
    StopPushing();
    return CBaseFilter::Stop();
  }

  // A flushing reposition while streaming: everything in flight is dropped, the stream restarts.
  HRESULT Reposition() {
    CAutoLock lock(&lock_);
    COutputQueue* queue = pin_->Queue();
    if (IsStopped() || !queue) return S_OK;
    queue->BeginFlush();
    pusher_.CallWorker(Pusher::kStop);
    queue->EndFlush();
    ++flushes;
    queue->NewSegment(pin_->Start(), kPackets * kPacketDuration, 1.0);
    pusher_.CallWorker(Pusher::kStart);
    return S_OK;
  }

  std::atomic<int> flushes{0};
  std::atomic<LONG> pushed{0};
  std::atomic<int> endsOfStream{0};

 private:
  void StopPushing() {
    // A pusher waiting for a buffer leaves when the allocator is decommitted; then it takes the command.
    if (IMemAllocator* allocator = Allocator()) allocator->Decommit();
    pusher_.CallWorker(Pusher::kStop);
  }
  IMemAllocator* Allocator();

  class Pusher final : public CAMThread {
   public:
    enum Command : DWORD { kStart, kStop, kExit };
    explicit Pusher(PacketSource* source) : source_(source) {}

   protected:
    DWORD ThreadProc() override {
      for (;;) {
        const DWORD command = GetRequest();
        Reply(S_OK);
        if (command == kExit) return 0;
        if (command == kStart) source_->Push();
      }
    }

   private:
    PacketSource* source_;
  };

  void Push();

  CCritSec lock_;
  std::unique_ptr<PacketPin> pin_;
  Pusher pusher_;
  friend class PacketPin;
};

PacketPin::PacketPin(PacketSource* filter, CCritSec* lock, HRESULT* phr)
    : CDynamicOutputPin(L"PacketPin", filter, lock, phr, L"Output"),
      seeking_(this, phr, &seekingLock_),
      source_(filter) {}

PacketPin::~PacketPin() = default;

HRESULT PacketPin::Seeking::ChangeStart() { return pin_->source_->Reposition(); }

IMemAllocator* PacketSource::Allocator() { return pin_->Allocator(); }

void PacketSource::Push() {
  const LONGLONG first = pin_->Start() / kPacketDuration;
  for (LONGLONG i = first; i < kPackets; ++i) {
    if (pusher_.CheckRequest(nullptr)) return;
    IMediaSample* sample = nullptr;
    if (FAILED(pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    data[0] = 0x47;
    sample->SetActualDataLength(kPacketSize);
    REFERENCE_TIME start = i * kPacketDuration, stop = start + kPacketDuration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    if (i == first) sample->SetDiscontinuity(TRUE);
    pin_->Queue()->Receive(sample);
    ++pushed;
  }
  pin_->Queue()->EOS();
  ++endsOfStream;
}

}  // namespace

namespace {

using vqtest::FirstPin;
using vqtest::WaitForEvent;

// The graph's state once the transition has completed (the renderer pauses when its first sample comes).
OAFilterState SettledState(IMediaControl* control) {
  OAFilterState state = -1;
  for (int i = 0; i < 60; ++i) {
    if (control->GetState(500, &state) == S_OK) return state;
  }
  return -1;
}

TEST(FilterGraph, SourceOfBaseClassesStreamsToTheNullRendererAndReleasesEverything) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const LONG objectsBefore = dshow::ModuleObjects::Count();
  ASSERT_EQ(objectsBefore, 0);
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    // Created as a class factory would (the module's own table is not part of this program).
    HRESULT created = S_OK;
    CUnknown* object = PacketSource::Create(nullptr, &created);
    ASSERT_EQ(created, S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, source.ReleaseAndGetVoidAddress()), S_OK);
    auto* packets = static_cast<PacketSource*>(source.Get());
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"Packets"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null"), S_OK);

    FILTER_INFO info = {};
    ASSERT_EQ(source->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Packets");
    EXPECT_NE(info.pGraph, nullptr);
    if (info.pGraph) info.pGraph->Release();

    ComPtr<IPin> out;
    ASSERT_EQ(source->FindPin(L"Output", out.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IPin> in = FirstPin(renderer.Get(), PINDIR_INPUT);
    ASSERT_TRUE(in);
    ASSERT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
    ComPtr<IPin> peer;
    ASSERT_EQ(out->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(peer.Get(), in.Get());
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(in->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
    FreeMediaType(type);

    // Render as fast as the samples come: no clock.
    ComPtr<IMediaFilter> graphFilter;
    ASSERT_EQ(graph.As(&graphFilter), S_OK);
    graphFilter->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(graph.As(&seeking), S_OK);

    // The filter reaches the graph's event queue through the sink it found when it joined.
    ASSERT_EQ(packets->NotifyEvent(EC_USER + 7, 1, 2), S_OK);
    EXPECT_TRUE(WaitForEvent(events.Get(), EC_USER + 7, 5000));

    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(SettledState(control.Get()), State_Paused);

    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, kPackets * kPacketDuration);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // A flushing seek back to the middle while the source streams.
    LONGLONG position = kPackets / 2 * kPacketDuration;
    ASSERT_TRUE(SUCCEEDED(
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    EXPECT_GE(packets->flushes.load(), 1);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(WaitForEvent(events.Get(), EC_COMPLETE, 30000));
    EXPECT_GE(packets->endsOfStream.load(), 1);
    EXPECT_GE(packets->pushed.load(), kPackets / 2);

    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    EXPECT_EQ(SettledState(control.Get()), State_Stopped);
    ASSERT_EQ(graph->Disconnect(out.Get()), S_OK);
    ASSERT_EQ(graph->Disconnect(in.Get()), S_OK);
    EXPECT_FALSE(static_cast<PacketPin*>(packets->GetPin(0))->IsConnected());
    ASSERT_EQ(graph->RemoveFilter(source.Get()), S_OK);
    EXPECT_GT(dshow::ModuleObjects::Count(), 0);
  }
  // The graph, the pins, the seeking part, the queues, the allocators: all gone.
  EXPECT_EQ(dshow::ModuleObjects::Count(), objectsBefore);
  CoUninitialize();
}

}  // namespace
