/*
 * Connects the filter to a source it reads by itself: a pull worker fetches buffers, and the pin
 * passes them to the filter. Connecting creates the ring allocator, makes the source accept it and
 * then lets the filter finish its setup; disconnecting undoes this in reverse. Buffers, end of
 * stream and errors run under the receive lock, while flushes take the filter lock before the
 * receive lock.
 */
#include "filter/input/demuxer_pin_input.h"

#include <uuids.h>

#include <new>

#include "filter/demuxer/demuxer_filter.h"
#include "filter/input/sequential_allocator.h"

namespace DMX {
namespace {

// The platform's byte-stream subtype {E436EB8E-524F-11CE-9F53-0020AF0BA770}.
constexpr GUID kStreamSubtypeE436EB8E = {
    0xe436eb8e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr GUID kMPEG2TransportStride = {
    0x138aa9a4, 0x1ee2, 0x4c5b, {0x98, 0x8e, 0x19, 0xab, 0xfd, 0xbc, 0x8a, 0x11}};
constexpr GUID kBDAMPEG2Transport = {
    0xf4aeb342, 0x0329, 0x4fdd, {0xa8, 0xfd, 0x4a, 0xff, 0x49, 0x26, 0xc9, 0x78}};

// The pull worker's first request; the connection setup re-sizes the ring once the stream is known.
constexpr ALLOCATOR_PROPERTIES kInitialRing = {512, 2048, 0, 0};

}  // namespace

const REGPINTYPES kAcceptedInputTypes[kAcceptedInputTypeCount] = {
    {&GUID_NULL, &GUID_NULL},
    {&MEDIATYPE_Stream, &GUID_NULL},
    {&MEDIATYPE_Stream, &kStreamSubtypeE436EB8E},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
    {&MEDIATYPE_MPEG1SystemStream, &GUID_NULL},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Packet},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Payload},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1VideoCD},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Video},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
    {&MEDIATYPE_Stream, &kMPEG2TransportStride},
    {&MEDIATYPE_Stream, &kBDAMPEG2Transport},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_DOLBY_AC3},
};

DemuxerPinInput::DemuxerPinInput(DemuxerFilter* filter, HRESULT* phr)
    : CBaseInputPin(nullptr, filter, filter->GetFilterLock(), phr, L"Input"), filter_(filter), pull_(this) {}

DemuxerPinInput::~DemuxerPinInput() {
  // Stops the worker first, so that no read is using the ring when its reference goes.
  pull_.Disconnect();
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
    allocator_ = nullptr;
  }
}

STDMETHODIMP DemuxerPinInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Pull model only: nothing may push samples into this pin.
  if (riid == IID_IMemInputPin) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DemuxerPinInput::CheckMediaType(const CMediaType* type) {
  for (const REGPINTYPES& row : kAcceptedInputTypes) {
    // GUID_NULL is compared literally, not as a wildcard: MEDIATYPE_Stream with an unlisted
    // subtype is refused, while the same major type with a GUID_NULL subtype matches the second
    // row.
    if (*type->Type() == *row.clsMajorType && *type->Subtype() == *row.clsMinorType) return S_OK;
  }
  // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK.
  return S_FALSE;
}

HRESULT DemuxerPinInput::GetMediaType(int position, CMediaType* type) {
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position >= kAcceptedInputTypeCount) return VFW_S_NO_MORE_ITEMS;
  type->InitMediaType();
  type->SetType(kAcceptedInputTypes[position].clsMajorType);
  type->SetSubtype(kAcceptedInputTypes[position].clsMinorType);
  return S_OK;
}

HRESULT DemuxerPinInput::CheckConnect(IPin* pin) {
  if (HRESULT hr = CBasePin::CheckConnect(pin); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  auto* allocator = new (std::nothrow) CSequentialAllocator(&hr);
  if (!allocator) return E_OUTOFMEMORY;
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  allocator_ = allocator;
  m_pAllocator->AddRef();
  // Checked only now that the pin holds the allocator, so a failed one is still released by
  // BreakConnect, the destructor or the next CheckConnect.
  if (FAILED(hr)) return hr;
  // Fails when the upstream pin offers no IAsyncReader. TRUE selects the synchronous mode, with
  // one read at a time.
  if (hr = pull_.Connect(pin, m_pAllocator, TRUE); FAILED(hr)) return hr;
  // The parser's window is contiguous only over our ring; a source that insists on buffers of its own
  // cannot be read.
  if (pull_.Allocator() != m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return S_OK;
}

HRESULT DemuxerPinInput::CompleteConnect(IPin* receivePin) {
  if (HRESULT hr = CBasePin::CompleteConnect(receivePin); FAILED(hr)) return hr;
  return filter_->CompleteConnect(receivePin);
}

HRESULT DemuxerPinInput::BreakConnect() {
  filter_->BreakConnect();
  // Also drops the reader; if it stayed, the next Connect would answer VFW_E_ALREADY_CONNECTED.
  pull_.Disconnect();
  if (m_pAllocator) {
    m_pAllocator->Release();
    // The base class releases a non-null m_pAllocator too, so clearing it prevents a second
    // release.
    m_pAllocator = nullptr;
  }
  allocator_ = nullptr;
  return CBaseInputPin::BreakConnect();
}

HRESULT DemuxerPinInput::Active() {
  // The start must be set before the worker runs, because a pass takes its start position when it
  // begins.
  filter_->Navigation()->Active();
  if (HRESULT hr = pull_.Active(); FAILED(hr)) return hr;
  return CBasePin::Active();
}

HRESULT DemuxerPinInput::Inactive() {
  // Decommitting comes first: it frees a worker waiting for a buffer, which could not answer the
  // stop command otherwise.
  const HRESULT hr = CBaseInputPin::Inactive();
  // The worker stops whatever the decommit answered, so that no pass outlives the stopped state.
  pull_.Inactive();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DemuxerPinInput::ReceiveBuffer(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                                       REFERENCE_TIME requestedStart) {
  CAutoLock lock(filter_->GetReceiveLock());
  // Tested under the receive lock, so once BeginFlush has held that lock no further buffer reaches
  // the filter. S_FALSE ends the pass without counting as a failure.
  if (IsFlushing()) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return filter_->Receive(sample, absoluteStart, requestedStart);
}

STDMETHODIMP DemuxerPinInput::EndOfStream() {
  CAutoLock lock(filter_->GetReceiveLock());
  if (HRESULT hr = CheckStreaming(); FAILED(hr)) return hr;
  return filter_->EndOfStream();
}

void DemuxerPinInput::OnStreamError(HRESULT hr) {
  CAutoLock lock(filter_->GetReceiveLock());
  // The flushing state goes along so that the filter can tell a failure during a flush from one in
  // normal play.
  filter_->OnStreamError(hr, IsFlushing() != FALSE);
}

STDMETHODIMP DemuxerPinInput::BeginFlush() {
  {
    // The inner scope gives up the filter lock before the wait below. The flushing flag is already
    // set by then, so buffers arriving later are turned away.
    CAutoLock lock(m_pLock);
    CBaseInputPin::BeginFlush();
    filter_->BeginFlush();
  }
  // Waits for the buffer or the end of stream in hand.
  CAutoLock receive(filter_->GetReceiveLock());
  return S_OK;
}

STDMETHODIMP DemuxerPinInput::EndFlush() {
  CAutoLock lock(m_pLock);
  CAutoLock receive(filter_->GetReceiveLock());
  // The filter finishes before the base class clears the flushing flag; the receive lock keeps
  // buffers out in between.
  filter_->EndFlush();
  CBaseInputPin::EndFlush();
  return S_OK;
}

void DemuxerPinInput::NotifySeek() { filter_->BroadcastNewSegment(); }

bool DemuxerPinInput::HasActiveOutput() { return filter_->HasActiveOutput(); }

SPL::Result DemuxerPinInput::SetPositions(int64_t start, int64_t stop, uint32_t flush) {
  // Both positions are byte offsets times 10,000,000, so byte 65,536 is 655,360,000,000. A zero
  // flush is only for calls from the worker itself, as it changes the range without pausing the
  // pass.
  return pull_.Seek(start, stop, flush != 0);
}

LONGLONG DemuxerPinInput::Length(bool total) {
  IAsyncReader* reader = pull_.Reader();
  // The result is in plain bytes, unlike the positions above. Zero also stands for a missing
  // connection or a failed query, not just an empty source.
  if (!IsConnected() || !reader) return 0;
  LONGLONG length = 0, available = 0;
  if (FAILED(reader->Length(&length, &available))) return 0;
  return total ? length : available;
}

int64_t DemuxerPinInput::GetTotalLength() { return Length(true); }
int64_t DemuxerPinInput::GetAvailableLength() { return Length(false); }

HRESULT DemuxerPinInput::CImplPullPin::DecideAllocator(IMemAllocator* preferred,
                                                       ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES initial = kInitialRing;
  // Connect passes no request, so the first ring is 512 buffers of 2048 bytes, 1,048,576 in all,
  // instead of the base class's three of 65,536. A later caller's own request is used unchanged.
  return CAdaptivePullPin::DecideAllocator(preferred, request ? request : &initial);
}

}  // namespace DMX
