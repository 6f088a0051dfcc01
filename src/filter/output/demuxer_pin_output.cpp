#include "filter/output/demuxer_pin_output.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cmath>
#include <new>

#include "dshow/base_filter.h"
#include "dshow/com_ptr.h"
#include "filter/input/sequential_allocator.h"
#include "filter/output/sub_allocator.h"

namespace DMX {

namespace {

// The numbers the downstream pin is told; the sub-allocator reserves nothing for them.
constexpr LONG kBufferCount = 200;
constexpr LONG kBufferSize = 0xA0000;  // 655,360
constexpr LONG kQueueListSize = 512;
// At most this many samples wait in the pin for the end of a span; a 64 KB span of transport packets gives
// about 350.
constexpr size_t kStageLimit = 512;

IMediaSample* AsSample(RetainedRange* range) { return reinterpret_cast<IMediaSample*>(range); }
IMediaSample* AsSample(const RetainedRange* range) {
  return reinterpret_cast<IMediaSample*>(const_cast<RetainedRange*>(range));
}

// AvgTimePerFrame of a video type (MPEG2VIDEOINFO opens with a VIDEOINFOHEADER2); 0 for other formats.
REFERENCE_TIME FrameTime(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return 0;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
  }
  if ((type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video) &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
  }
  return 0;
}

bool SameGuids(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype;
}

}  // namespace

DemuxerPinOutput::DemuxerPinOutput(OutputPinHost* host, HRESULT* phr, const wchar_t* name,
                                   const SPL::StreamKey* key, ULONG substreamType, SRStream* stream)
    : CDynamicOutputPin(nullptr, host->GetBaseFilter(), host->GetBaseFilter()->GetFilterLock(), phr, name),
      IDemuxStreamInfoImpl(key, substreamType),
      registryStream_(stream),
      host_(host) {
  staged_.reserve(kStageLimit);
}

DemuxerPinOutput::~DemuxerPinOutput() {
  // A cutter may still hold a sub-sample; it gives it back through this pin, so it goes first.
  stream_.reset();
  TakeQueue().reset();
}

STDMETHODIMP DemuxerPinOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    *ppv = nullptr;
    // The filter is read once, under the lock with which the pin list lets the pin go: a filter that is
    // going waits for this answer before it forgets its pins.
    CAutoLock lock(&hostLock_);
    OutputPinHost* host = host_;
    if (!host || host->IsNavigationDisabled()) return E_NOINTERFACE;
    return host->QuerySeeking(riid, ppv);
  }
  if (riid == velquard::IID_IDemuxStreamInfo) {
    return ::GetInterface(static_cast<IDemuxStreamInfo*>(this), ppv);
  }
  return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

void DemuxerPinOutput::AddMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return;
  HRESULT hr = S_OK;
  auto copy = std::unique_ptr<CMediaType>(new (std::nothrow) CMediaType(*type, &hr));
  if (!copy || FAILED(hr)) return;
  offered_.push_back(std::move(copy));
}

// --- Streaming ------------------------------------------------------------------------------------------

HRESULT DemuxerPinOutput::DeliverData(LONGLONG bytePos, BYTE* data, LONG length, REFERENCE_TIME time,
                                      bool hasTime, double rate) {
  if (length < 0) return E_INVALIDARG;
  return stream_->DeliverData(bytePos, data, static_cast<uint32_t>(length), time, hasTime, rate);
}

CMediaSample* DemuxerPinOutput::MakeSample(int64_t bytePos, const uint8_t* data, uint32_t len,
                                           SPL::RefTime time, bool discontinuity) {
  CSubAllocator* sub = GetSubAllocator();
  if (!sub || len > 0x7FFFFFFFu) return nullptr;
  CMediaSample* sample = sub->GetSample(const_cast<BYTE*>(data), static_cast<LONG>(len));
  // A timed sample is a sync point; it lasts one unit, the next sample's time ends it.
  if (sample) sample->StampRange(bytePos, time != SPL::TIME_NONE, time, discontinuity);
  return sample;
}

void DemuxerPinOutput::CarryPendingType(IMediaSample* sample) {
  if (!typePending_.load(std::memory_order_acquire)) return;
  CAutoLock lock(&typeLock_);
  if (typePending_ && SUCCEEDED(sample->SetMediaType(&pendingType_))) {
    typePending_ = false;
    typeInFlight_ = true;
  }
}

void DemuxerPinOutput::KeepTypeThroughFlushLocked() {
  CAutoLock lock(&typeLock_);
  if (!typeInFlight_) return;
  typeInFlight_ = false;
  // The sample that carried the type may be among those the flush drops: staged by a span still in
  // progress (the streaming thread's, not to be looked at from here) or waiting in the queue. The first
  // sample after the flush carries it again; a peer that had it already is given the type it has.
  typePending_ = true;
}

void DemuxerPinOutput::Stage(IMediaSample* sample) {
  // Within a span the staged samples and the queue are the streaming thread's (see staged_): no lock.
  if (spanOpen_) {
    CarryPendingType(sample);
    staged_.push_back(sample);
    if (staged_.size() >= kStageLimit) {
      CAutoLock lock(&stageLock_);
      QueueStagedLocked();
    }
    return;
  }
  Queue(sample);
}

void DemuxerPinOutput::Queue(IMediaSample* sample) {
  CAutoLock lock(&stageLock_);
  QueueStagedLocked();
  if (queue_) {
    CarryPendingType(sample);
    queue_->Receive(sample);  // takes over the reference
  } else {
    sample->Release();
  }
}

void DemuxerPinOutput::QueueStagedLocked() {
  if (staged_.empty()) return;
  if (queue_) {
    LONG accepted = 0;
    queue_->ReceiveMultiple(staged_.data(), static_cast<LONG>(staged_.size()), &accepted);  // takes them over
    staged_.clear();
  } else {
    DropStagedLocked();
  }
}

void DemuxerPinOutput::DropStagedLocked() {
  for (IMediaSample* sample : staged_) sample->Release();
  staged_.clear();
}

std::unique_ptr<COutputQueue> DemuxerPinOutput::TakeQueue() {
  CAutoLock lock(&stageLock_);
  spanOpen_ = false;
  DropStagedLocked();
  return std::move(queue_);
}

SPL::Result DemuxerPinOutput::SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                                        bool discontinuity) {
  CMediaSample* sample = MakeSample(bytePos, data, len, time, discontinuity);
  if (!sample) return S_FALSE;  // the range is dropped
  Stage(sample);
  return S_OK;
}

void DemuxerPinOutput::SendNewSegment(SPL::RefTime start, SPL::RefTime stop, double rate) {
  CAutoLock lock(&stageLock_);
  QueueStagedLocked();
  if (queue_) queue_->NewSegment(start, stop, rate);
}

void DemuxerPinOutput::SendEndOfStream() {
  CAutoLock lock(&stageLock_);
  QueueStagedLocked();
  if (queue_) queue_->EOS();
}

RetainedRange* DemuxerPinOutput::Retain(int64_t bytePos, const uint8_t* data, uint32_t len) {
  return reinterpret_cast<RetainedRange*>(
      static_cast<IMediaSample*>(MakeSample(bytePos, data, len, SPL::TIME_NONE, false)));
}

const uint8_t* DemuxerPinOutput::RetainedData(const RetainedRange* range, uint32_t* len) const {
  IMediaSample* sample = AsSample(range);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  *len = static_cast<uint32_t>(sample->GetActualDataLength());
  return data;
}

void DemuxerPinOutput::SendRetained(RetainedRange* range) { Queue(AsSample(range)); }

void DemuxerPinOutput::DropRetained(RetainedRange* range) { AsSample(range)->Release(); }

RetainedLag DemuxerPinOutput::LagOf(const RetainedRange* range) const {
  CSequentialAllocator* input = Detached() ? nullptr : host_->GetInputAllocator();
  if (!input || !range) return {};
  BYTE* data = nullptr;
  AsSample(range)->GetPointer(&data);
  const uint64_t size = input->BufferSize();
  return {input->BuffersHandedOutAfter(data) * size, input->BufferCount() * size};
}

void DemuxerPinOutput::BeginSpan() {
  if (!IsConnected()) return;
  if (CSubAllocator* sub = GetSubAllocator()) sub->OpenCredit();
  CAutoLock lock(&stageLock_);
  spanOpen_ = queue_ != nullptr;
}

void DemuxerPinOutput::SendAnyway() {
  if (!IsConnected()) return;
  stream_->ReleaseHeldIfBehind();
  SettleCredits();
  CAutoLock lock(&stageLock_);
  spanOpen_ = false;
  QueueStagedLocked();
  if (queue_) queue_->SendAnyway();
}

void DemuxerPinOutput::SettleCredits() {
  if (CSubAllocator* sub = GetSubAllocator()) sub->SettleCredits();
}

void DemuxerPinOutput::ResetState() {
  stream_->ResetState();
  CBasePin::NewSegment(0, SPL::TIME_NONE, 1.0);
}

STDMETHODIMP DemuxerPinOutput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  stream_->SetSegment(start, stop, rate);
  return S_OK;
}

// --- Media types ----------------------------------------------------------------------------------------

HRESULT DemuxerPinOutput::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  for (const auto& offered : offered_) {
    if (SameGuids(*offered, *type)) return S_OK;  // the format block is not compared
  }
  return S_FALSE;
}

HRESULT DemuxerPinOutput::GetMediaType(int position, CMediaType* type) {
  if (!type) return E_POINTER;
  if (static_cast<unsigned>(position) >= offered_.size()) return VFW_S_NO_MORE_ITEMS;
  return type->Set(*offered_[static_cast<size_t>(position)]);
}

// --- Allocator ------------------------------------------------------------------------------------------

HRESULT DemuxerPinOutput::InitAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  if (Detached()) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  auto* sub = new (std::nothrow) CSubAllocator(host_->GetInputAllocator(), &hr);
  if (!sub) return E_OUTOFMEMORY;
  sub->NonDelegatingAddRef();
  if (FAILED(hr)) {
    sub->NonDelegatingRelease();
    return hr;
  }
  *allocator = static_cast<IMemAllocator*>(sub);
  return S_OK;
}

HRESULT DemuxerPinOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  if (!allocator) return E_POINTER;
  ALLOCATOR_PROPERTIES wanted = {kBufferCount, kBufferSize, 1, 0};
  ALLOCATOR_PROPERTIES actual = {};
  return allocator->SetProperties(&wanted, &actual);
}

HRESULT DemuxerPinOutput::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  dshow::ComPtr<IMemAllocator> own;
  HRESULT hr = InitAllocator(own.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = {};
  hr = DecideBufferSize(own.Get(), &request);
  if (FAILED(hr)) return hr;
  // Read-only: the samples are windows into the input buffers.
  hr = pin->NotifyAllocator(own.Get(), TRUE);
  if (FAILED(hr)) return hr;
  *allocator = own.Detach();
  return S_OK;
}

CSubAllocator* DemuxerPinOutput::GetSubAllocator() const {
  return m_pAllocator ? static_cast<CSubAllocator*>(static_cast<CBaseAllocator*>(m_pAllocator)) : nullptr;
}

// --- State ----------------------------------------------------------------------------------------------

HRESULT DemuxerPinOutput::Active() {
  ResetState();
  if (!IsConnected()) return S_OK;
  HRESULT hr = CDynamicOutputPin::Active();
  if (FAILED(hr)) return hr;
  CMediaType connection;
  hr = ConnectionMediaType(&connection);
  if (FAILED(hr)) return hr;
  const bool pes = connection.majortype == MEDIATYPE_MPEG2_PES;
  HRESULT queueHr = S_OK;
  TakeQueue().reset();
  auto* queue = new (std::nothrow) COutputQueue(GetConnected(), &queueHr, FALSE, TRUE, 1, FALSE,
                                                kQueueListSize, THREAD_PRIORITY_NORMAL, false);
  if (!queue) return E_OUTOFMEMORY;
  if (FAILED(queueHr)) {
    delete queue;
  } else {
    CAutoLock lock(&stageLock_);
    queue_.reset(queue);
  }
  {
    CAutoLock lock(&pinLock_);
    stream_->Activate(pes);
  }
  CBasePin::NewSegment(0, SPL::TIME_NONE, 1.0);
  return queueHr;
}

HRESULT DemuxerPinOutput::Inactive() {
  stream_->Deactivate();
  SettleCredits();
  const HRESULT hr = CDynamicOutputPin::Inactive();
  // The queue goes even when the allocator could not be decommitted: a worker must not outlive the
  // stopped state, delivering to a peer that may be disconnected next.
  TakeQueue().reset();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DemuxerPinOutput::DeliverEndOfStream() { return stream_->DeliverEndOfStream(); }

HRESULT DemuxerPinOutput::DeliverBeginFlush() {
  CAutoLock lock(&pinLock_);
  const HRESULT hr = stream_->BeginFlush();
  if (hr != S_OK) return hr;
  SettleCredits();
  // What a span in progress has staged is the streaming thread's: it hands it to the flushing queue when
  // the span ends, which drops it.
  CAutoLock stage(&stageLock_);
  KeepTypeThroughFlushLocked();
  if (queue_) queue_->BeginFlush();
  return S_OK;
}

HRESULT DemuxerPinOutput::DeliverEndFlush() {
  CAutoLock lock(&pinLock_);
  const HRESULT hr = stream_->EndFlush();
  if (hr != S_OK) return hr;
  CBasePin::NewSegment(0, SPL::TIME_NONE, 1.0);
  CAutoLock stage(&stageLock_);
  DropStagedLocked();  // nothing from before the flush may follow it
  if (queue_) queue_->EndFlush();
  return S_OK;
}

// --- Rate -----------------------------------------------------------------------------------------------

bool DemuxerPinOutput::SetFrameTime(AM_MEDIA_TYPE* type, REFERENCE_TIME perFrame) {
  if (!type->pbFormat) return false;
  if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame = perFrame;
    return true;
  }
  // MPEG2VIDEOINFO opens with a VIDEOINFOHEADER2.
  if ((type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video) &&
      type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->AvgTimePerFrame = perFrame;
    return true;
  }
  return false;
}

HRESULT DemuxerPinOutput::ApplyRate(double rate) {
  if (!IsConnected() || Detached()) return S_FALSE;
  uint32_t frameDuration = 0;
  if (!host_->GetFrameDuration(*GetStreamKey(), &frameDuration)) return S_OK;
  CMediaType connection;
  if (FAILED(ConnectionMediaType(&connection))) return S_OK;

  // A rate of 0 (or one that is no number) gives no frame duration: the types keep theirs.
  const double perFrame = static_cast<double>(frameDuration) / rate;
  const bool rewrite = std::isfinite(perFrame);
  std::vector<REFERENCE_TIME> oldTimes;
  for (auto& offered : offered_) {
    oldTimes.push_back(FrameTime(*offered));
    if (rewrite) SetFrameTime(offered.get(), static_cast<REFERENCE_TIME>(perFrame));
  }
  if (rewrite) SetFrameTime(&connection, static_cast<REFERENCE_TIME>(perFrame));
  IncrementTypeVersion();

  const auto restoreOffered = [&] {
    for (size_t i = 0; i < offered_.size(); ++i) SetFrameTime(offered_[i].get(), oldTimes[i]);
  };
  // The peer takes the new type in the stream or not at all (IPin::QueryAccept); when it does, the type goes
  // with the next sample (IMediaSample::SetMediaType), whatever the graph's state. A reconnection through the
  // graph would break the connection first, and a state change that overtakes it on another thread leaves
  // both pins disconnected for good: the graph then never completes.
  dshow::ComPtr<IPin> peer(GetConnected());
  if (peer->QueryAccept(&connection) != S_OK) {
    restoreOffered();
    return S_OK;
  }
  if (FAILED(SetMediaType(&connection))) {
    restoreOffered();
    return E_OUTOFMEMORY;
  }
  CAutoLock lock(&typeLock_);
  if (FAILED(pendingType_.Set(connection))) return E_OUTOFMEMORY;
  typePending_ = true;
  return S_OK;
}

// --- Connection and the filter --------------------------------------------------------------------------

STDMETHODIMP DemuxerPinOutput::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (Detached()) return VFW_E_NOT_IN_GRAPH;
  return CDynamicOutputPin::Connect(receivePin, type);
}

STDMETHODIMP DemuxerPinOutput::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (Detached()) return VFW_E_NOT_IN_GRAPH;
  return CDynamicOutputPin::ReceiveConnection(connector, type);
}

STDMETHODIMP DemuxerPinOutput::Disconnect() {
  {
    // A type meant for this connection is no business of the next one.
    CAutoLock lock(&typeLock_);
    typePending_ = false;
    typeInFlight_ = false;
  }
  if (!Detached()) return CDynamicOutputPin::Disconnect();
  CAutoLock lock(m_pLock);
  return DisconnectInternal();
}

STDMETHODIMP DemuxerPinOutput::QueryPinInfo(PIN_INFO* info) {
  if (!Detached()) return CDynamicOutputPin::QueryPinInfo(info);
  if (!info) return E_POINTER;
  // A pin that outlived its place in the filter belongs to no filter.
  info->pFilter = nullptr;
  info->dir = PINDIR_OUTPUT;
  lstrcpynW(info->achName, m_pName.c_str(), MAX_PIN_NAME);
  return S_OK;
}

void DemuxerPinOutput::DetachFromFilter() {
  CAutoLock lock(m_pLock);
  TakeQueue().reset();
  {
    CAutoLock forget(&hostLock_);
    host_ = nullptr;
  }
  m_pFilter = nullptr;
  m_pLock = &ownLock_;
}

}  // namespace DMX
