// Output pins connected to a recording downstream pin inside a test filter: the allocator they negotiate,
// samples that are windows into the input buffers, the discontinuity and segment rules as the downstream
// pin sees them through the queue, flushing, end of stream, media types, interfaces, rate changes, the pin
// list's broadcasts, and a pin that outlives its filter. Every reference must be gone at the end.
// strmif.h first: the video headers need its types.
#include <strmif.h>
// clang-format off
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/com_ptr.h"
#include "dshow/unknown.h"
#include "filter/input/sequential_allocator.h"
#include "filter/output/demuxer_pin_output_variants.h"
#include "filter/output/out_pins.h"
#include "filter/output/sub_allocator.h"
#include "support/dshow_recording_pin.h"
#include "support/graph_helpers.h"

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

using dshow::ComPtr;
using dshow_test::Event;
using dshow_test::RecordingPin;

constexpr LONG kInputSize = 1024;
constexpr uint32_t kFrameDuration = 400'000;
constexpr REFERENCE_TIME kNone = 0x7FFFFFFFFFFFFFFFLL;
constexpr CLSID kTestClsid = {0x5d1a3c20, 0x7e4b, 0x4f11, {0x9a, 0x2c, 0x61, 0x0b, 0x3e, 0x8d, 0x14, 0x77}};

// The filter's seeking object, shared by all pins.
class FakeSeeking final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 0;
};

// The graph as the rate change sees it: ReconnectEx is recorded and may fail as a graph does, leaving
// both pins disconnected; ConnectDirect connects the two pins.
class FakeGraph final : public IFilterGraph2 {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder ||
        riid == IID_IFilterGraph2) {
      *ppv = static_cast<IFilterGraph2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override {
    ++direct;
    return out->Connect(in, type);
  }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP Abort() override { return E_NOTIMPL; }
  STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) override {
    ++reconnects;
    reconnectedPin = pin;
    reconnectedFormat.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    if (SUCCEEDED(reconnectResult)) return reconnectResult;
    // A graph that tried and failed: both ends are disconnected.
    ComPtr<IPin> other;
    if (SUCCEEDED(pin->ConnectedTo(other.ReleaseAndGetAddressOf()))) other->Disconnect();
    pin->Disconnect();
    return reconnectResult;
  }
  STDMETHODIMP RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }

  ULONG refs = 0;
  int reconnects = 0;
  int direct = 0;
  IPin* reconnectedPin = nullptr;
  std::vector<BYTE> reconnectedFormat;
  HRESULT reconnectResult = S_OK;
};

// The demultiplexer as its pins see it.
class TestFilter final : public CBaseFilter, public DMX::OutputPinHost {
 public:
  TestFilter(DMX::CSequentialAllocator* input, FakeSeeking* seeking)
      : CBaseFilter(L"test filter", nullptr, &lock_, kTestClsid), input_(input), seeking_(seeking) {}
  ~TestFilter() override {
    pins.RemoveAll();
    if (gone) *gone = true;
  }

  int GetPinCount() override { return pins.Count(); }
  CBasePin* GetPin(int n) override { return pins.GetPin(n); }

  CBaseFilter* GetBaseFilter() override { return this; }
  DMX::CSequentialAllocator* GetInputAllocator() override { return input_; }
  bool GetFrameDuration(const SPL::StreamKey& key, uint32_t* duration) override {
    if (key.PID == kUnknownPid) return false;
    *duration = kFrameDuration;
    return true;
  }
  bool IsNavigationDisabled() override {
    if (DWORD delay = queryDelayMs.load()) Sleep(delay);
    return navigationDisabled;
  }
  HRESULT QuerySeeking(REFIID riid, void** ppv) override {
    if (gone && *gone) ++*lateQueries;
    return seeking_->QueryInterface(riid, ppv);
  }

  static constexpr uint16_t kUnknownPid = 0x1FFE;
  DMX::OutPins pins;
  bool navigationDisabled = false;
  // A filter that answers the seeking query slowly, and that marks *gone once it has let its pins go.
  std::atomic<DWORD> queryDelayMs{0};
  std::atomic<bool>* gone = nullptr;
  std::atomic<int>* lateQueries = nullptr;

 private:
  CCritSec lock_;
  DMX::CSequentialAllocator* input_;
  FakeSeeking* seeking_;
};

CMediaType VideoType(const GUID& major = MEDIATYPE_Video) {
  CMediaType mt(&major);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = kFrameDuration;
  vih->bmiHeader.biWidth = 720;
  return mt;
}

CMediaType AudioType() {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->nChannels = 2;
  return mt;
}

REFERENCE_TIME OfferedFrameTime(DMX::DemuxerPinOutput* pin, int position) {
  CMediaType mt;
  EXPECT_EQ(pin->GetMediaType(position, &mt), S_OK);
  return reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->AvgTimePerFrame;
}

REFERENCE_TIME FrameTimeIn(const std::vector<BYTE>& format) {
  return reinterpret_cast<const VIDEOINFOHEADER*>(format.data())->AvgTimePerFrame;
}

class OutputPinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    objectsBefore = dshow::ModuleObjects::Count();
    HRESULT hr = S_OK;
    input = new DMX::CSequentialAllocator(&hr);
    input->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES props = {4, kInputSize, 1, 0};
    ASSERT_EQ(input->SetProperties(&props, &props), S_OK);
    ASSERT_EQ(input->Commit(), S_OK);
    for (auto& b : buffers) {
      ASSERT_EQ(input->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
      BYTE* p = nullptr;
      b->GetPointer(&p);
      for (LONG i = 0; i < kInputSize; ++i) p[i] = static_cast<BYTE>(i);
    }
    filter = new TestFilter(input, &seeking);
    filter->NonDelegatingAddRef();
    filter->JoinFilterGraph(&graph, L"test");
  }
  void TearDown() override {
    filter->Stop();
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->NonDelegatingRelease();
    for (auto& b : buffers) {
      if (b) b->Release();
    }
    LONG free = 0;
    input->GetFreeCount(&free);
    EXPECT_EQ(free, 4);  // every sample let go of the input buffers it pointed into
    input->Decommit();
    input->NonDelegatingRelease();
    EXPECT_EQ(down.refs.load(), 0);
    EXPECT_EQ(down2.refs.load(), 0);
    EXPECT_EQ(seeking.refs, 0u);
    EXPECT_EQ(graph.refs, 0u);
    EXPECT_EQ(dshow::ModuleObjects::Count(), objectsBefore);  // pins, allocators, samples: all gone
  }

  // A pin of the given kind in the filter's list (which holds the creation's reference).
  template <class Pin, class... Extra>
  Pin* AddPin(uint16_t pid, const CMediaType& type, Extra... extra) {
    return AddPinTo<Pin>(filter, pid, type, extra...);
  }
  template <class Pin, class... Extra>
  Pin* AddPinTo(TestFilter* owner, uint16_t pid, const CMediaType& type, Extra... extra) {
    HRESULT hr = S_OK;
    SPL::StreamKey key{};
    key.PID = pid;
    key.stream_id = 0xE0;
    auto* pin = new Pin(owner, &hr, L"Video", &key, 0, nullptr, extra...);
    EXPECT_EQ(hr, S_OK);
    pin->NonDelegatingAddRef();
    pin->AddMediaType(&type);
    owner->pins.Add(pin);
    return pin;
  }
  DMX::DemuxerPinOutput* ConnectedVideo(RecordingPin* to = nullptr) {
    auto* pin = AddPin<DMX::DemuxerPinOutputSimple>(0x100, VideoType());
    const CMediaType pesType = VideoType(MEDIATYPE_MPEG2_PES);
    pin->AddMediaType(&pesType);
    CMediaType mt = VideoType();
    EXPECT_EQ(pin->Connect(to ? to : &down, &mt), S_OK);
    return pin;
  }
  BYTE* Data(int buffer) {
    BYTE* p = nullptr;
    buffers[buffer]->GetPointer(&p);
    return p;
  }
  // The input pin lets go of the buffers it has parsed; windows into them keep them held.
  void ReleaseInput() {
    for (auto& b : buffers) {
      if (b) b->Release();
      b = nullptr;
    }
  }
  std::vector<Event::Kind> Kinds(RecordingPin& pin) {
    std::vector<Event::Kind> kinds;
    for (const Event& e : pin.Events()) kinds.push_back(e.kind);
    return kinds;
  }

  LONG objectsBefore = 0;
  DMX::CSequentialAllocator* input = nullptr;
  IMediaSample* buffers[2] = {};
  FakeSeeking seeking;
  FakeGraph graph;
  TestFilter* filter = nullptr;
  RecordingPin down;
  RecordingPin down2;
};

TEST_F(OutputPinTest, NegotiatesItsOwnReadOnlyAllocator) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_NE(pin->GetSubAllocator(), nullptr);
  EXPECT_EQ(down.notified, static_cast<IMemAllocator*>(pin->GetSubAllocator()));
  EXPECT_TRUE(down.notifiedReadOnly);
  EXPECT_EQ(down.notifiedProps.cBuffers, 200);
  EXPECT_EQ(down.notifiedProps.cbBuffer, 655'360);
  EXPECT_EQ(down.notifiedProps.cbAlign, 1);
  EXPECT_EQ(down.notifiedProps.cbPrefix, 0);
}

TEST_F(OutputPinTest, SamplesAreWindowsIntoTheInputDeliveredInOrder) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  pin->NewSegment(500, 9000, 1.0);
  EXPECT_EQ(pin->DeliverData(10, Data(0) + 10, 20, 0, false, 1.0), S_OK);        // untimed: dropped
  EXPECT_EQ(pin->DeliverData(30, Data(0) + 30, 0, 7000, true, 1.0), S_OK);       // empty: nothing
  EXPECT_EQ(pin->DeliverData(40, Data(0) + 40, 100, 7000, true, 1.0), S_OK);     // first timed
  EXPECT_EQ(pin->DeliverData(140, Data(0) + 140, 50, 0, false, 1.0), S_OK);      // untimed, kept now
  EXPECT_EQ(pin->DeliverData(1000, Data(0) + 1000, 60, 8000, true, 2.0), S_OK);  // runs into buffer 1
  EXPECT_EQ(pin->DeliverData(1060, Data(1) + 36, 10, 9000, true, 2.0), S_OK);    // same rate: no segment
  pin->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 4; }));
  filter->Stop();

  const std::vector<Event> expected = {{Event::Segment, 500, 0}, {Event::Sample, 7000, 0},
                                       {Event::Sample, -1, 0},   {Event::Segment, 500, 0},
                                       {Event::Sample, 8000, 0}, {Event::Sample, 9000, 0}};
  EXPECT_EQ(down.Events(), expected);
  struct Want {
    BYTE* data;
    LONG length;
    bool timed, discontinuity;
    LONGLONG pos;
  };
  const Want want[] = {{Data(0) + 40, 100, true, true, 40},
                       {Data(0) + 140, 50, false, false, 140},
                       {Data(0) + 1000, 60, true, false, 1000},
                       {Data(1) + 36, 10, true, false, 1060}};
  ASSERT_EQ(down.sampleInfo.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& got = down.sampleInfo[i];
    EXPECT_EQ(got.data, want[i].data) << i;  // the input bytes themselves, not a copy
    EXPECT_EQ(got.length, want[i].length) << i;
    EXPECT_EQ(got.timed, want[i].timed) << i;
    EXPECT_EQ(got.sync, want[i].timed) << i;  // sync point means timed
    if (got.timed) {
      EXPECT_EQ(got.stop, got.start + 1) << i;
    }
    EXPECT_EQ(got.discontinuity, want[i].discontinuity) << i;
    EXPECT_EQ(got.mediaStart, want[i].pos) << i;
    EXPECT_EQ(got.mediaStop, want[i].pos) << i;
  }
}

TEST_F(OutputPinTest, SamplesKeepTheirInputBuffersUntilReleased) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  down.SetHold(true);
  EXPECT_EQ(pin->DeliverData(0, Data(0), 100, 1000, true, 1.0), S_OK);
  ReleaseInput();
  ASSERT_TRUE(down.WaitFor([&] { return down.inReceive == 1; }));
  LONG free = 0;
  input->GetFreeCount(&free);
  EXPECT_EQ(free, 3);  // buffer 0 is still held by the sample downstream
  down.SetHold(false);
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 1; }));
  filter->Stop();  // the queue and its sample go
  input->GetFreeCount(&free);
  EXPECT_EQ(free, 4);
  // TearDown counts the two buffers it took as given back again.
  ASSERT_EQ(input->GetBuffer(&buffers[0], nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(input->GetBuffer(&buffers[1], nullptr, nullptr, 0), S_OK);
}

TEST_F(OutputPinTest, EndOfStreamOnceUntilTheNextSegment) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(pin->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_OK);
  EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
  EXPECT_TRUE(pin->IsEndOfStreamSent());
  EXPECT_EQ(pin->DeliverEndOfStream(), S_FALSE);
  ASSERT_TRUE(down.WaitFor([&] { return down.events.size() == 3; }));
  pin->BeginSegment({});
  EXPECT_FALSE(pin->IsEndOfStreamSent());
  EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
  ASSERT_TRUE(down.WaitFor([&] { return down.events.size() == 4; }));
  EXPECT_EQ(Kinds(down), (std::vector<Event::Kind>{Event::Segment, Event::Sample, Event::EndOfStream,
                                                   Event::EndOfStream}));
}

TEST_F(OutputPinTest, FlushDropsAndRestartsWithADiscontinuity) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(pin->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_OK);
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 1; }));
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(pin->DeliverData(10, Data(0) + 10, 10, 2000, true, 1.0), S_FALSE);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  EXPECT_EQ(pin->DeliverData(20, Data(0) + 20, 10, 0, false, 1.0), S_OK);  // untimed after the flush
  EXPECT_EQ(pin->DeliverData(30, Data(0) + 30, 10, 3000, true, 1.0), S_OK);
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 2; }));
  EXPECT_EQ(Kinds(down), (std::vector<Event::Kind>{Event::Segment, Event::Sample, Event::BeginFlush,
                                                   Event::EndFlush, Event::Segment, Event::Sample}));
  EXPECT_EQ(down.Events().back().value, 3000);
  EXPECT_TRUE(down.sampleInfo.back().discontinuity);
}

// Within a parsed span the samples wait in the pin and go to the queue together when the span ends; a
// flush drops what waits, also when the span ends while the flush is on (the pull worker's order: the
// flush begins, the span in progress ends, the worker pauses, the flush ends), and the end of stream goes
// behind what was queued. TearDown checks that no reference bought ahead during the spans keeps an input
// buffer.
TEST_F(OutputPinTest, ASpanQueuesItsSamplesWhenItEnds) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  pin->BeginSpan();
  EXPECT_EQ(pin->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_OK);
  EXPECT_EQ(pin->DeliverData(10, Data(0) + 10, 10, 2000, true, 1.0), S_OK);
  ASSERT_TRUE(down.WaitFor([&] { return !down.events.empty(); }));  // the new segment goes at once
  Sleep(50);
  EXPECT_EQ(Kinds(down), std::vector<Event::Kind>{Event::Segment});
  pin->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 2; }));

  pin->BeginSpan();
  EXPECT_EQ(pin->DeliverData(20, Data(0) + 20, 10, 3000, true, 1.0), S_OK);
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  pin->SendAnyway();
  pin->BeginSpan();
  EXPECT_EQ(pin->DeliverData(25, Data(0) + 25, 5, 3500, true, 1.0), S_OK);
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  pin->SendAnyway();
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  EXPECT_EQ(pin->DeliverData(30, Data(0) + 30, 10, 4000, true, 1.0), S_OK);  // no span: queued at once
  EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
  ASSERT_TRUE(
      down.WaitFor([&] { return !down.events.empty() && down.events.back().kind == Event::EndOfStream; }));
  filter->Stop();
  // The new segment that the sample at 3500 opens goes to the queue at once, not with the span: the worker
  // may deliver it before the second flush begins, while it is on, or not at all (the flush drops it). It
  // is left out of the comparison; no sample from between the flushes may reach downstream.
  std::vector<Event> got = down.Events();
  const auto firstEnd =
      std::find_if(got.begin(), got.end(), [](const Event& e) { return e.kind == Event::EndFlush; });
  ASSERT_NE(firstEnd, got.end());
  const auto secondEnd =
      std::find_if(firstEnd + 1, got.end(), [](const Event& e) { return e.kind == Event::EndFlush; });
  ASSERT_NE(secondEnd, got.end());
  const auto kept =
      std::remove_if(firstEnd + 1, secondEnd, [](const Event& e) { return e.kind == Event::Segment; });
  got.erase(kept, secondEnd);
  const std::vector<Event> expected = {{Event::Segment, 0, 0},   {Event::Sample, 1000, 0},
                                       {Event::Sample, 2000, 0}, {Event::BeginFlush, 0, 0},
                                       {Event::EndFlush, 0, 0},  {Event::BeginFlush, 0, 0},
                                       {Event::EndFlush, 0, 0},  {Event::Segment, 0, 0},
                                       {Event::Sample, 4000, 0}, {Event::EndOfStream, 0, 0}};
  EXPECT_EQ(got, expected);
}

TEST_F(OutputPinTest, AnUnconnectedPinRefusesStreaming) {
  auto* pin = AddPin<DMX::DemuxerPinOutputAudio>(0x101, AudioType(), DMX::AudioKind::kMpegAudio);
  EXPECT_EQ(pin->Active(), S_OK);
  EXPECT_EQ(pin->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_FALSE);
  EXPECT_EQ(pin->DeliverEndOfStream(), S_FALSE);
  EXPECT_EQ(pin->DeliverBeginFlush(), S_FALSE);
  EXPECT_EQ(pin->DeliverEndFlush(), S_FALSE);
  EXPECT_EQ(pin->ApplyRate(2.0), S_FALSE);
  EXPECT_EQ(pin->Inactive(), VFW_E_NO_ALLOCATOR);
}

TEST_F(OutputPinTest, MediaTypesByTheirThreeGuids) {
  auto* pin = AddPin<DMX::DemuxerPinOutputSimple>(0x100, VideoType());
  const CMediaType pesType = VideoType(MEDIATYPE_MPEG2_PES);
  pin->AddMediaType(&pesType);
  CMediaType other = VideoType();
  reinterpret_cast<VIDEOINFOHEADER*>(other.Format())->bmiHeader.biWidth = 352;
  EXPECT_EQ(pin->CheckMediaType(&other), S_OK);  // the format block is not compared
  CMediaType pes = VideoType(MEDIATYPE_MPEG2_PES);
  EXPECT_EQ(pin->CheckMediaType(&pes), S_OK);
  CMediaType audio = AudioType();
  EXPECT_EQ(pin->CheckMediaType(&audio), S_FALSE);
  other.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
  EXPECT_EQ(pin->CheckMediaType(&other), S_FALSE);

  CMediaType got;
  EXPECT_EQ(pin->GetMediaType(0, &got), S_OK);
  EXPECT_TRUE(got == VideoType());
  EXPECT_EQ(pin->GetMediaType(1, &got), S_OK);
  EXPECT_EQ(got.majortype, MEDIATYPE_MPEG2_PES);
  EXPECT_EQ(pin->GetMediaType(2, &got), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pin->GetMediaType(-1, &got), VFW_S_NO_MORE_ITEMS);
}

TEST_F(OutputPinTest, APesConnectionSetsPesOutput) {
  auto* pin = AddPin<DMX::DemuxerPinOutputSimple>(0x100, VideoType());
  const CMediaType pesType = VideoType(MEDIATYPE_MPEG2_PES);
  pin->AddMediaType(&pesType);
  CMediaType pes = VideoType(MEDIATYPE_MPEG2_PES);
  ASSERT_EQ(pin->Connect(&down, &pes), S_OK);
  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_TRUE(pin->IsPESOutput());
}

TEST_F(OutputPinTest, InterfacesOfThePin) {
  auto* a = AddPin<DMX::DemuxerPinOutputSimple>(0x100, VideoType());
  auto* b = AddPin<DMX::DemuxerPinOutputAudio>(0x101, AudioType(), DMX::AudioKind::kAAC);
  ComPtr<IDemuxStreamInfo> info;
  ASSERT_EQ(a->QueryInterface(velquard::IID_IDemuxStreamInfo, info.ReleaseAndGetVoidAddress()), S_OK);
  ULONG value = 0;
  EXPECT_EQ(info->GetPID(&value), S_OK);
  EXPECT_EQ(value, 0x100u);
  EXPECT_EQ(info->GetStreamId(&value), S_OK);
  EXPECT_EQ(value, 0xE0u);
  ComPtr<IPin> back;
  ASSERT_EQ(info->QueryInterface(IID_IPin, back.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(back.Get(), static_cast<IPin*>(a));

  ComPtr<IUnknown> s1, s2, p1;
  EXPECT_EQ(a->QueryInterface(IID_IMediaSeeking, s1.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(b->QueryInterface(IID_IMediaSeeking, s2.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(b->QueryInterface(IID_IMediaPosition, p1.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(s1.Get(), static_cast<IUnknown*>(&seeking));  // one seeking object for the whole filter
  EXPECT_EQ(s1.Get(), s2.Get());
  filter->navigationDisabled = true;
  ComPtr<IUnknown> none;
  EXPECT_EQ(a->QueryInterface(IID_IMediaSeeking, none.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
  EXPECT_EQ(a->QueryInterface(IID_IMediaPosition, none.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
  EXPECT_FALSE(none);
}

// A rate change rewrites the frame time of the video types; the peer that accepts the new connection type
// gets it with the next sample, in the stream, and nothing is reconnected.
TEST_F(OutputPinTest, RateChangeRewritesTheFrameTimeAndTheNextSampleCarriesTheType) {
  DMX::DemuxerPinOutput* video = ConnectedVideo();
  auto* audio = AddPin<DMX::DemuxerPinOutputAudio>(0x101, AudioType(), DMX::AudioKind::kMpegAudio);
  CMediaType at = AudioType();
  ASSERT_EQ(audio->Connect(&down2, &at), S_OK);
  const LONG version = video->GetMediaTypeVersion();

  EXPECT_EQ(filter->pins.ApplyRate(2.0), S_OK);
  EXPECT_EQ(OfferedFrameTime(video, 0), 200'000);
  EXPECT_EQ(OfferedFrameTime(video, 1), 200'000);
  EXPECT_EQ(video->GetMediaTypeVersion(), version + 1);
  EXPECT_EQ(FrameTimeIn(down.queriedFormat), 200'000);
  EXPECT_EQ(down2.queries, 1);  // the audio pin asks too, with its type unchanged
  EXPECT_EQ(graph.reconnects, 0);
  CMediaType connection;
  ASSERT_EQ(video->ConnectionMediaType(&connection), S_OK);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connection.Format())->AvgTimePerFrame, 200'000);

  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(video->DeliverData(40, Data(0) + 40, 100, 7000, true, 2.0), S_OK);
  EXPECT_EQ(video->DeliverData(140, Data(0) + 140, 100, 8000, true, 2.0), S_OK);
  video->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 2; }));
  filter->Stop();
  ASSERT_EQ(down.sampleInfo.size(), 2u);
  EXPECT_TRUE(down.sampleInfo[0].typeChanged);
  EXPECT_EQ(FrameTimeIn(down.sampleInfo[0].typeFormat), 200'000);
  EXPECT_FALSE(down.sampleInfo[1].typeChanged);  // once

  EXPECT_EQ(video->ApplyRate(-0.5), S_OK);  // reverse play: the sign is kept
  EXPECT_EQ(OfferedFrameTime(video, 0), -800'000);
  EXPECT_EQ(video->ApplyRate(0.0), S_OK);  // no frame time for a standstill: the types keep theirs
  EXPECT_EQ(OfferedFrameTime(video, 0), -800'000);
}

// The sample that carries a rate's type may be dropped by the flush of the seek that follows the rate
// change: the type is not lost, the first sample after the flush carries it (else the peer keeps the old
// frame duration).
TEST_F(OutputPinTest, ARatesTypeOutlivesAFlushThatDropsItsSample) {
  DMX::DemuxerPinOutput* video = ConnectedVideo();
  ASSERT_EQ(filter->Pause(), S_OK);
  // The peer holds the first sample in Receive, so that the one behind it waits in the queue.
  down.SetHold(true);
  EXPECT_EQ(video->DeliverData(40, Data(0) + 40, 100, 7000, true, 1.0), S_OK);
  video->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.inReceive == 1; }));
  EXPECT_EQ(filter->pins.ApplyRate(2.0), S_OK);
  EXPECT_EQ(video->DeliverData(140, Data(0) + 140, 100, 8000, true, 2.0), S_OK);  // it carries the type
  video->SendAnyway();
  EXPECT_EQ(video->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(video->DeliverEndFlush(), S_OK);
  down.SetHold(false);
  EXPECT_EQ(video->DeliverData(240, Data(0) + 240, 100, 9000, true, 2.0), S_OK);
  EXPECT_EQ(video->DeliverData(340, Data(0) + 340, 100, 10000, true, 2.0), S_OK);
  video->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 2; }));
  filter->Stop();
  ASSERT_EQ(down.sampleInfo.size(), 2u);
  EXPECT_EQ(down.sampleInfo[0].start, 9000);
  EXPECT_TRUE(down.sampleInfo[0].typeChanged);
  EXPECT_EQ(FrameTimeIn(down.sampleInfo[0].typeFormat), 200'000);
  EXPECT_FALSE(down.sampleInfo[1].typeChanged);
}

// Stopped or not, a rate change never costs the connection: a peer that refuses the type keeps the old one.
TEST_F(OutputPinTest, RateChangeNeverLeavesThePinDisconnected) {
  DMX::DemuxerPinOutput* video = ConnectedVideo();
  for (const bool paused : {false, true}) {
    for (const HRESULT accept : {S_FALSE, S_OK}) {
      SCOPED_TRACE(paused);
      SCOPED_TRACE(accept);
      down.acceptResult = accept;
      if (paused) {
        ASSERT_EQ(filter->Pause(), S_OK);
      }
      const REFERENCE_TIME before = OfferedFrameTime(video, 0);
      EXPECT_EQ(video->ApplyRate(before == 100'000 ? 2.0 : 4.0), S_OK);
      filter->Stop();
      EXPECT_EQ(graph.reconnects, 0);
      EXPECT_TRUE(video->IsConnected());
      EXPECT_EQ(down.connector, static_cast<IPin*>(video));
      if (accept != S_OK) {
        EXPECT_EQ(OfferedFrameTime(video, 0), before);
      } else {
        EXPECT_NE(OfferedFrameTime(video, 0), before);
      }
    }
  }
  // A stream the registry does not know changes nothing.
  auto* stray = AddPin<DMX::DemuxerPinOutputSimple>(TestFilter::kUnknownPid, VideoType());
  CMediaType mt = VideoType();
  ASSERT_EQ(stray->Connect(&down2, &mt), S_OK);
  down2.queries = 0;
  EXPECT_EQ(stray->ApplyRate(2.0), S_OK);
  EXPECT_EQ(down2.queries, 0);
  EXPECT_EQ(OfferedFrameTime(stray, 0), kFrameDuration);
}

TEST_F(OutputPinTest, HeldRangesKnowHowFarTheReaderMovedOn) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  DMX::RetainedRange* held = pin->Retain(0, Data(0) + 100, 50);
  ASSERT_NE(held, nullptr);
  uint32_t len = 0;
  EXPECT_EQ(pin->RetainedData(held, &len), Data(0) + 100);
  EXPECT_EQ(len, 50u);
  DMX::RetainedLag lag = pin->LagOf(held);
  EXPECT_EQ(lag.ring, 4u * kInputSize);
  EXPECT_EQ(lag.behind, 1u * kInputSize);  // buffer 1 came after it
  IMediaSample* third = nullptr;
  ASSERT_EQ(input->GetBuffer(&third, nullptr, nullptr, 0), S_OK);
  lag = pin->LagOf(held);
  EXPECT_EQ(lag.behind, 2u * kInputSize);  // half a ring: a cutter lets go now
  IMediaSample* fourth = nullptr;
  ASSERT_EQ(input->GetBuffer(&fourth, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(pin->LagOf(held).behind,
            3u * kInputSize);  // the reader came round: the next it wants is this one
  DMX::RetainedRange* later = pin->Retain(kInputSize, Data(1), 10);
  EXPECT_EQ(pin->LagOf(later).behind, 2u * kInputSize);
  pin->DropRetained(later);
  third->Release();
  fourth->Release();
  pin->DropRetained(held);
}

// Three MPEG-2 pictures 200 bytes apart at the start of an input buffer (ISO/IEC 13818-2, 6.2.3: the
// picture start code, then temporal_reference and picture_coding_type).
void WritePictures(BYTE* at) {
  std::memset(at, 0, 600);
  for (int i = 0; i < 3; ++i) {
    BYTE* p = at + 200 * i;
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0;
    p[4] = 0;
    p[5] = static_cast<BYTE>((i << 6) | (1 << 3));  // temporal_reference i, an I picture
  }
}

std::vector<DMX::Naw_SEEK_POSITION> Times(LONGLONG firstPos) {
  return {{1000, firstPos}, {2000, firstPos + 200}, {3000, firstPos + 400}};
}

TEST_F(OutputPinTest, AVideoPinCutsPicturesAndLetsGoOfAHeldOneInTime) {
  CMediaType mt = VideoType();
  auto* pin = AddPin<DMX::DemuxerPinOutputVideo<DMX::PinDelivererVideoMPEG>>(0x100, mt);
  ASSERT_EQ(pin->Connect(&down, &mt), S_OK);
  ASSERT_EQ(filter->Pause(), S_OK);

  // The last picture is held until the end of stream, which it goes out before.
  WritePictures(Data(0));
  pin->BeginSegment(Times(0));
  EXPECT_EQ(pin->DeliverData(0, Data(0), 600, 0, false, 1.0), S_OK);
  pin->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 2; }));
  EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
  ASSERT_TRUE(down.WaitFor([&] { return down.events.size() == 5; }));
  EXPECT_EQ(Kinds(down), (std::vector<Event::Kind>{Event::Segment, Event::Sample, Event::Sample,
                                                   Event::Sample, Event::EndOfStream}));
  ASSERT_EQ(down.sampleInfo.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(down.sampleInfo[i].data, Data(0) + 200 * i) << i;
    EXPECT_EQ(down.sampleInfo[i].length, 200) << i;
    EXPECT_EQ(down.sampleInfo[i].start, 1000 * (i + 1)) << i;
  }

  // A held picture keeps its input buffer from the reader: once the reader is half a ring past it, the
  // pin lets it go at the next send, without waiting for the rest of the picture.
  WritePictures(Data(1));
  pin->BeginSegment(Times(kInputSize));
  EXPECT_EQ(pin->DeliverData(kInputSize, Data(1), 600, 0, false, 1.0), S_OK);
  pin->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 5; }));
  IMediaSample* later[2] = {};
  ASSERT_EQ(input->GetBuffer(&later[0], nullptr, nullptr, 0), S_OK);
  pin->SendAnyway();  // one buffer behind: still held
  // A marker on the queue: a rate change sends a new segment, which must come before the held picture.
  EXPECT_EQ(pin->DeliverData(kInputSize + 600, Data(1) + 600, 0, 0, false, 2.0), S_OK);
  ASSERT_EQ(input->GetBuffer(&later[1], nullptr, nullptr, 0), S_OK);
  pin->SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 6; }));
  const std::vector<Event::Kind> kinds = Kinds(down);
  EXPECT_EQ(kinds[kinds.size() - 2], Event::Segment);
  EXPECT_EQ(down.sampleInfo.back().data, Data(1) + 400);
  EXPECT_EQ(down.sampleInfo.back().start, 3000);
  for (IMediaSample* s : later) s->Release();
}

TEST_F(OutputPinTest, ThePinListBroadcasts) {
  DMX::OutPins& pins = filter->pins;
  EXPECT_FALSE(pins.HasActiveOutput());  // empty
  auto* b = AddPin<DMX::DemuxerPinOutputAudio>(0x101, AudioType(), DMX::AudioKind::kMpegAudio);
  EXPECT_FALSE(pins.HasActiveOutput());  // nothing connected
  DMX::DemuxerPinOutput* a = ConnectedVideo();
  EXPECT_EQ(pins.Count(), 2);
  EXPECT_EQ(pins.GetPin(0), b);
  EXPECT_EQ(pins.GetPin(1), a);
  EXPECT_EQ(pins.GetPin(2), nullptr);
  EXPECT_EQ(pins.GetPin(-1), nullptr);
  EXPECT_TRUE(pins.HasActiveOutput());
  EXPECT_EQ(pins.ApplyRate(2.0), S_OK);  // b answers S_FALSE

  pins.ActivateAll();
  EXPECT_EQ(a->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_OK);
  pins.SendAnyway();
  ASSERT_TRUE(down.WaitFor([&] { return down.samples == 1; }));  // a flush would drop what is queued
  pins.DeliverBeginFlushAll();
  pins.DeliverEndFlushAll();
  pins.DeliverEndOfStreamAll();
  EXPECT_FALSE(pins.HasActiveOutput());  // the connected pin has sent its end of stream
  ASSERT_TRUE(down.WaitFor([&] { return down.events.size() == 5; }));
  EXPECT_EQ(Kinds(down), (std::vector<Event::Kind>{Event::Segment, Event::Sample, Event::BeginFlush,
                                                   Event::EndFlush, Event::EndOfStream}));
  a->BeginSegment({});
  EXPECT_TRUE(pins.HasActiveOutput());
  pins.DeactivateAll();

  ComPtr<IPin> kept(static_cast<IPin*>(a));
  pins.RemoveAll();
  EXPECT_EQ(pins.Count(), 0);
  EXPECT_EQ(down.connector, nullptr);  // both ends disconnected
  EXPECT_FALSE(a->IsConnected());
  EXPECT_FALSE(pins.HasActiveOutput());
}

TEST_F(OutputPinTest, APinOutlivesItsFilter) {
  DMX::DemuxerPinOutput* pin = ConnectedVideo();
  ComPtr<IPin> kept(static_cast<IPin*>(pin));
  filter->NonDelegatingRelease();  // the filter goes; its list lets go of the pin
  filter = new TestFilter(input, &seeking);
  filter->NonDelegatingAddRef();
  PIN_INFO info{};
  ASSERT_EQ(kept->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.pFilter, nullptr);
  EXPECT_STREQ(info.achName, L"Video");
  EXPECT_EQ(pin->DeliverData(0, Data(0), 10, 1000, true, 1.0), S_FALSE);
  EXPECT_EQ(pin->ApplyRate(2.0), S_FALSE);
  CMediaType mt = VideoType();
  EXPECT_EQ(kept->Connect(&down, &mt), VFW_E_NOT_IN_GRAPH);
  EXPECT_EQ(kept->Disconnect(), S_FALSE);
  ComPtr<IUnknown> none;
  EXPECT_EQ(kept->QueryInterface(IID_IMediaSeeking, none.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
}

// An application asks a pin for its seeking interface while the pin's filter goes: the answer comes from
// the filter before it has let its pins go, or is E_NOINTERFACE after; never from a filter that is gone.
TEST_F(OutputPinTest, ASeekingQueryWhileTheFilterGoesNeverReachesAGoneFilter) {
  std::atomic<bool> gone{false};
  std::atomic<int> late{0};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    gone = false;
    auto* owner = new TestFilter(input, &seeking);
    owner->NonDelegatingAddRef();
    owner->gone = &gone;
    owner->lateQueries = &late;
    owner->queryDelayMs = 2;
    ComPtr<IPin> kept(static_cast<IPin*>(AddPinTo<DMX::DemuxerPinOutputSimple>(owner, 0x100, VideoType())));
    std::atomic<bool> asking{false};
    std::thread asker([&] {
      for (int i = 0; i < 20; ++i) {
        ComPtr<IUnknown> s;
        const HRESULT hr = kept->QueryInterface(IID_IMediaSeeking, s.ReleaseAndGetVoidAddress());
        EXPECT_TRUE(hr == S_OK || hr == E_NOINTERFACE) << hr;
        asking = true;
      }
    });
    while (!asking) Sleep(0);
    owner->NonDelegatingRelease();  // the filter goes, the application keeps the pin
    asker.join();
  }
  EXPECT_EQ(late.load(), 0);
}

ComPtr<IPin> FirstInputPin(IBaseFilter* filter) { return vqtest::FirstPin(filter, PINDIR_INPUT); }
using vqtest::WaitForEvent;

// The platform's own graph and Null Renderer: the pin connects, the rate change reconnects it with the new
// frame time, the samples play and the end of stream completes the graph.
TEST_F(OutputPinTest, PlaysToTheNullRendererInARealGraph) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  filter->navigationDisabled = true;  // the fake seeking object is no IMediaSeeking
  CMediaType mt = VideoType();
  auto* pin = AddPin<DMX::DemuxerPinOutputSimple>(0x100, mt);
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(static_cast<IBaseFilter*>(filter), L"Demux"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null"), S_OK);
    ComPtr<IPin> in = FirstInputPin(renderer.Get());
    ASSERT_TRUE(in);
    ASSERT_EQ(graph->ConnectDirect(static_cast<IPin*>(pin), in.Get(), &mt), S_OK);

    EXPECT_EQ(pin->ApplyRate(2.0), S_OK);
    ASSERT_TRUE(pin->IsConnected());

    ComPtr<IMediaFilter> graphFilter;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaFilter, graphFilter.ReleaseAndGetVoidAddress()), S_OK);
    graphFilter->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(pin->DeliverData(i * 50, Data(0) + i * 50, 50, i * 10'000, true, 2.0), S_OK);
    }
    EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
    pin->SendAnyway();
    EXPECT_TRUE(WaitForEvent(events.Get(), EC_COMPLETE, 10000));
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    // The renderer took the first sample, which carried the rate's type, and played to the end; the pin's
    // connection has that type.
    AM_MEDIA_TYPE now = {};
    ASSERT_EQ(pin->ConnectionMediaType(&now), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(now.pbFormat)->AvgTimePerFrame, kFrameDuration / 2);
    FreeMediaType(now);
    ASSERT_EQ(graph->Disconnect(static_cast<IPin*>(pin)), S_OK);
    ASSERT_EQ(graph->Disconnect(in.Get()), S_OK);
    ASSERT_EQ(graph->RemoveFilter(renderer.Get()), S_OK);
    ASSERT_EQ(graph->RemoveFilter(static_cast<IBaseFilter*>(filter)), S_OK);
  }
  CoUninitialize();
}

}  // namespace
