// Two filters of the base classes connected to each other: media-type agreement, allocator choice,
// undoing a failed connection, state changes, streaming checks and the lock-free pin calls.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "dshow/base_classes.h"

#include <uuids.h>

namespace {

using dshow::ComPtr;

// Declared ahead because the pins come first in the file, while the filter that owns them needs
// both pin classes complete.
class TestFilter;

// An output pin with one type to offer and a switch that makes buffer negotiation fail. Its
// counter shows whether the base class undid a connection.
class OutPin final : public CBaseOutputPin {
 public:
  OutPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
      : CBaseOutputPin(L"out", filter, lock, phr, L"Out") {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    // S_FALSE means refused here, although SUCCEEDED() is true for it, so a caller must compare
    // with S_OK. Only the major type is compared.
    return *type->Type() == offered ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    // Position 0 is the whole list. The end is reported with a success code, so a caller looping
    // on SUCCEEDED() would not stop.
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&offered);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // This step runs once the input pin has already accepted the connection, so a failure here
    // makes Connect undo both ends.
    if (failBufferSize) return E_FAIL;
    request->cBuffers = 4;
    request->cbBuffer = 188;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT BreakConnect() override {
    ++breaks;
    // The base call must stay: it gives back the input pin interface that was taken while the
    // connection was being checked.
    return CBaseOutputPin::BreakConnect();
  }
  IMemAllocator* Allocator() const { return m_pAllocator; }
  // Handed out without a reference, for comparison only; the caller must not release it.
  IMemInputPin* Input() const { return m_pInputPin; }

  GUID offered = MEDIATYPE_Stream;
  bool failBufferSize = false;
  int breaks = 0;
};

// The receiving end. It accepts one major type, which a test may change before connecting.
class InPin final : public CBaseInputPin {
 public:
  InPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseInputPin(L"in", filter, lock, phr, L"In") {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == accepted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    // The base class makes the streaming checks first. A sample turned away during a flush
    // (S_FALSE) or by an error is therefore not counted.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr == S_OK) ++received;
    return hr;
  }
  HRESULT BreakConnect() override {
    ++breaks;
    return CBaseInputPin::BreakConnect();
  }
  GUID accepted = MEDIATYPE_Stream;
  int received = 0;
  int breaks = 0;
};

// A filter with one pin of either kind, created on the heap and held through COM.
class TestFilter final : public CBaseFilter {
 public:
  // The filter and its pin share one lock. It is a member and so is constructed after the base
  // class, which gets only its address here.
  explicit TestFilter(bool output) : CBaseFilter(L"test", nullptr, &lock_, CLSID_NULL) {
    HRESULT hr = S_OK;
    if (output) {
      out = std::make_unique<OutPin>(this, &lock_, &hr);
    } else {
      in = std::make_unique<InPin>(this, &lock_, &hr);
    }
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override {
    if (n != 0) return nullptr;
    // The cast gives both branches a common type; OutPin* and InPin* do not convert to each other.
    return out ? static_cast<CBasePin*>(out.get()) : in.get();
  }
  // Declared before the pins so that it is destroyed after them, since they keep its address.
  CCritSec lock_;
  std::unique_ptr<OutPin> out;
  std::unique_ptr<InPin> in;
};

// Two filters ready to be connected. The ComPtrs own them; the raw pointers only give access to
// the members of TestFilter.
struct Pair {
  Pair() : up(new TestFilter(true)), down(new TestFilter(false)) {
    upRef = ComPtr<IBaseFilter>(up);
    downRef = ComPtr<IBaseFilter>(down);
  }
  // Filters stop first, because pins are disconnected only in the stopped state. Both ends are
  // then disconnected by hand: connected pins hold references to each other, which would keep the
  // filters alive after upRef and downRef are gone.
  ~Pair() {
    up->Stop();
    down->Stop();
    up->out->Disconnect();
    down->in->Disconnect();
  }
  // The null type leaves the choice to the pins, so the type comes from OutPin::GetMediaType.
  HRESULT Connect() { return up->out->Connect(down->in.get(), nullptr); }
  TestFilter* up;
  TestFilter* down;
  ComPtr<IBaseFilter> upRef, downRef;
};

TEST(Pins, ConnectAgreesATypeAndTheInputPinsAllocator) {
  Pair p;
  ASSERT_EQ(p.Connect(), S_OK);
  EXPECT_TRUE(p.up->out->IsConnected());
  EXPECT_TRUE(p.down->in->IsConnected());
  CMediaType type;
  ASSERT_EQ(p.down->in->ConnectionMediaType(&type), S_OK);
  // InPin never names a subtype, so this value can only have travelled from the output pin's
  // offer.
  EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_MPEG2_TRANSPORT);
  ASSERT_NE(p.up->out->Allocator(), nullptr);
  ALLOCATOR_PROPERTIES props = {};
  p.up->out->Allocator()->GetProperties(&props);
  // Read back from the allocator itself, which shows that the request made in DecideBufferSize
  // reached it.
  EXPECT_EQ(props.cbBuffer, 188);
  EXPECT_EQ(p.up->out->Connect(p.down->in.get(), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST(Pins, RefusedTypesRunBreakConnectAndLeaveBothEndsFree) {
  Pair p;
  // The output still offers a stream type, so InPin::CheckMediaType answers S_FALSE and Connect
  // has to turn that into a failure code.
  p.down->in->accepted = MEDIATYPE_Video;
  EXPECT_TRUE(FAILED(p.Connect()));
  EXPECT_FALSE(p.up->out->IsConnected());
  EXPECT_FALSE(p.down->in->IsConnected());
  // At least one, since how often a single Connect cleans up is not part of the rule tested here.
  EXPECT_GE(p.up->out->breaks, 1);
  EXPECT_GE(p.down->in->breaks, 1);
  EXPECT_EQ(p.up->out->Input(), nullptr);  // what CheckConnect took, BreakConnect gave back
}

TEST(Pins, FailureAfterThePeerAcceptedDisconnectsThePeerAndBreaksTheConnection) {
  Pair p;
  p.up->out->failBufferSize = true;
  // The code from DecideBufferSize must come out of Connect unchanged.
  EXPECT_EQ(p.Connect(), E_FAIL);
  EXPECT_FALSE(p.up->out->IsConnected());
  EXPECT_FALSE(p.down->in->IsConnected());
  EXPECT_GE(p.up->out->breaks, 1);
  EXPECT_GE(p.down->in->breaks, 1);
  EXPECT_EQ(p.up->out->Allocator(), nullptr);
}

TEST(Pins, SameDirectionAndRunningFiltersCannotConnect) {
  Pair p;
  // Never connected, so it needs no Pair to take it apart; otherRef alone ends its life.
  TestFilter* other = new TestFilter(true);
  ComPtr<IBaseFilter> otherRef(other);
  EXPECT_EQ(p.up->out->Connect(other->out.get(), nullptr), VFW_E_INVALID_DIRECTION);
  // Paused is enough to be refused; the filter need not be running.
  p.up->Pause();
  EXPECT_EQ(p.Connect(), VFW_E_NOT_STOPPED);
  p.up->Stop();
  // The same pins connect once stopped, so neither refusal left anything behind.
  EXPECT_EQ(p.Connect(), S_OK);
}

TEST(Pins, StateChangesCommitTheAllocatorAndStreamingChecksFollowTheFlags) {
  Pair p;
  ASSERT_EQ(p.Connect(), S_OK);
  ComPtr<IMediaSample> sample;
  // Connected but stopped: the allocator exists, yet gives no buffers until the filter becomes
  // active.
  EXPECT_EQ(p.up->out->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0),
            VFW_E_NOT_COMMITTED);
  // The receiver is made active before the sender, so that it can take samples by the time they
  // are delivered.
  ASSERT_EQ(p.down->Pause(), S_OK);
  // Run is called straight from the stopped state, so it has to commit the allocator just as Pause
  // would.
  ASSERT_EQ(p.up->Run(0), S_OK);
  FILTER_STATE state;
  p.up->GetState(0, &state);
  EXPECT_EQ(state, State_Running);
  ASSERT_EQ(p.up->out->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(p.up->out->Deliver(sample.Get()), S_OK);
  EXPECT_EQ(p.down->in->received, 1);

  p.down->in->BeginFlush();
  // S_FALSE tells the sender to stop sending without reporting an error. The sample stays with the
  // caller and is delivered again after the flush.
  EXPECT_EQ(p.up->out->Deliver(sample.Get()), S_FALSE);
  p.down->in->EndFlush();
  EXPECT_EQ(p.up->out->Deliver(sample.Get()), S_OK);

  // A sample of a type the pin cannot take stops the stream with a run-time error.
  CMediaType video(&MEDIATYPE_Video);
  sample->SetMediaType(&video);
  EXPECT_EQ(p.up->out->Deliver(sample.Get()), VFW_E_INVALIDMEDIATYPE);
  sample->SetMediaType(nullptr);
  // Removing the type does not repair the stream: the pin remembers the error and refuses even a
  // sample it could otherwise take.
  EXPECT_EQ(p.up->out->Deliver(sample.Get()), VFW_E_RUNTIME_ERROR);
  // The buffer goes back before the filters stop, because an allocator finishes decommitting only
  // when its samples have returned.
  sample.Reset();

  p.down->Stop();
  // The stopped state is what gets reported now, not the run-time error from before.
  EXPECT_EQ(p.down->in->CheckStreaming(), VFW_E_WRONG_STATE);
  p.up->Stop();
  EXPECT_EQ(p.up->out->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0),
            VFW_E_NOT_COMMITTED);
}

TEST(Pins, NewSegmentAndTheConnectedTestTakeNoLock) {
  Pair p;
  ASSERT_EQ(p.Connect(), S_OK);
  // The lock is held here while another thread makes the calls. A critical section lets its own
  // thread enter again, so calls from this thread would prove nothing.
  p.up->lock_.Lock();
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    p.up->out->NewSegment(10, 20, 2.0);
    IPin* peer = nullptr;
    // ConnectedTo hands out a reference, which has to be released.
    if (p.up->out->ConnectedTo(&peer) == S_OK) peer->Release();
    done = true;
  });
  // Waits at most 200 * 10 ms, about two seconds, so a blocked call fails the test instead of
  // hanging it.
  for (int i = 0; i < 200 && !done; ++i) Sleep(10);
  EXPECT_TRUE(done.load()) << "a streaming call waited for the filter lock";
  // Must come before join: a thread stuck on the lock could otherwise never finish.
  p.up->lock_.Unlock();
  streaming.join();
  EXPECT_EQ(p.up->out->CurrentStartTime(), 10);
  EXPECT_EQ(p.up->out->CurrentRate(), 2.0);
}

TEST(Pins, EnumeratorsFollowThePinsAndTheirVersions) {
  Pair p;
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(p.up->out->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists, so the answer is S_FALSE with fetched set to 1. The count
  // pointer is needed whenever more than one is requested.
  EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0]->subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
  // The caller owns each type it receives, including its format block.
  DeleteMediaType(got[0]);
  p.up->out->IncrementTypeVersion();
  // The enumerator remembers the version it was made with and refuses to go on once the pin's
  // types have changed.
  EXPECT_EQ(types->Next(1, got, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  // Reset takes up the new version and returns to the start, so there is again one type to skip.
  types->Reset();
  EXPECT_EQ(types->Skip(1), S_OK);

  ComPtr<IEnumPins> pins;
  ASSERT_EQ(p.up->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr), S_OK);
  EXPECT_EQ(pin.Get(), static_cast<IPin*>(p.up->out.get()));
  EXPECT_EQ(pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr), S_FALSE);
  // The same call at the end of the list gave S_FALSE just above, so the version is checked before
  // the position.
  p.up->IncrementPinVersion();
  EXPECT_EQ(pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  ComPtr<IPin> found;
  // Looks up the pin name, the last constructor argument L"Out", not the object name L"out".
  EXPECT_EQ(p.up->FindPin(L"Out", found.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(p.up->FindPin(L"Nope", found.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
}

// An output pin that may be connected while its filter is active and whose streaming can be
// blocked from outside.
class FlowPin final : public CDynamicOutputPin {
 public:
  FlowPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
      : CDynamicOutputPin(L"flow", filter, lock, phr, L"Flow") {
    // Without this flag, Connect on a paused filter would be refused, as it is for the plain
    // output pin.
    m_bCanReconnectWhenActive = TRUE;
  }
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = 188;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
};

class FlowFilter final : public CBaseFilter {
 public:
  FlowFilter() : CBaseFilter(L"flow", nullptr, &lock_, CLSID_NULL) {
    HRESULT hr = S_OK;
    pin = std::make_unique<FlowPin>(this, &lock_, &hr);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin.get() : nullptr; }
  CCritSec lock_;
  std::unique_ptr<FlowPin> pin;
};

TEST(Pins, DynamicPinCommitsWhenConnectedWhileRunningAndBlocksStreaming) {
  auto* flow = new FlowFilter;
  ComPtr<IBaseFilter> flowRef(flow);
  auto* down = new TestFilter(false);
  ComPtr<IBaseFilter> downRef(down);
  // Paused while still unconnected, so there is no allocator to commit yet and the later Connect
  // has to do it.
  ASSERT_EQ(flow->Pause(), S_OK);
  ASSERT_EQ(flow->pin->Connect(down->in.get(), nullptr), S_OK);
  ComPtr<IMediaSample> sample;
  // With AM_GBF_NOWAIT the call returns at once, so a missing buffer shows up as an error and not
  // as a hang.
  EXPECT_EQ(flow->pin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT),
            S_OK);
  sample.Reset();

  ComPtr<IPinFlowControl> control;
  ASSERT_EQ(flow->pin->QueryInterface(IID_IPinFlowControl, control.ReleaseAndGetVoidAddress()), S_OK);
  // A block asked for while a streaming call is in progress takes effect when that call ends.
  flow->pin->StartUsingOutputPin();
  // Manual reset, so a successful wait does not clear the event.
  HANDLE blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // S_OK means only that the request was taken. The event stays unsignalled until the streaming
  // call in progress ends.
  ASSERT_EQ(control->Block(AM_PIN_FLOW_CONTROL_BLOCK, blocked), S_OK);
  EXPECT_EQ(WaitForSingleObject(blocked, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A block that is still pending already counts, so a second one is refused.
  EXPECT_EQ(control->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr), VFW_E_PIN_ALREADY_BLOCKED);
  flow->pin->StopUsingOutputPin();
  EXPECT_EQ(WaitForSingleObject(blocked, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(blocked);

  std::atomic<bool> streamed{false};
  std::thread streaming([&] {
    // Waits here for as long as the pin is blocked.
    flow->pin->StartUsingOutputPin();
    streamed = true;
    flow->pin->StopUsingOutputPin();
  });
  // Gives the thread time to reach the blocked call; if the block did not hold, streamed would
  // normally be set by now.
  Sleep(50);
  EXPECT_FALSE(streamed.load());
  // Lifts the block, and must come before join, which would otherwise wait forever.
  ASSERT_EQ(control->Block(0, nullptr), S_OK);
  streaming.join();
  EXPECT_TRUE(streamed.load());
  EXPECT_EQ(control->Block(4, nullptr), E_INVALIDARG);

  // There is no Pair here, so stopping and then disconnecting both ends is done by hand.
  flow->Stop();
  flow->pin->Disconnect();
  down->in->Disconnect();
}

TEST(Pins, EverythingGoesWithTheLastReference) {
  const LONG before = dshow::ModuleObjects::Count();
  {
    Pair p;
    ASSERT_EQ(p.Connect(), S_OK);
    // Both filters are left active, so the count is right only if ~Pair stops them before
    // disconnecting. The inner scope ends before the count is compared.
    p.down->Pause();
    p.up->Pause();
  }
  EXPECT_EQ(dshow::ModuleObjects::Count(), before);
}

}  // namespace
