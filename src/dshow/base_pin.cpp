/*
 * Negotiates a connection between two pins and keeps its result, the peer and the media type. The
 * connecting side goes from Connect through AgreeMediaType and TryMediaTypes to AttemptConnection,
 * which calls the peer's ReceiveConnection; both sides run the CheckConnect, CheckMediaType,
 * SetMediaType and CompleteConnect hooks in that order. When a step fails, BreakConnect and the
 * release of the peer undo what was done, so another type can be tried. Connecting and
 * disconnecting are serialised by the pin's lock.
 */
#include "dshow/base_pin.h"

#include <cwchar>
#include <new>

#include "dshow/com_ptr.h"
#include "dshow/enum_media_types.h"

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   const wchar_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr, phr),
      m_pName(pinName ? pinName : L""),
      m_dir(direction),
      m_pLock(lock),
      m_pFilter(filter) {}

CBasePin::~CBasePin() {
  if (IPin* peer = m_Connected.exchange(nullptr)) peer->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no lifetime of its own: references to it are counted on the filter, so holding a pin
// keeps its filter alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  // A pin connects while its filter is active only if m_bCanReconnectWhenActive permits it.
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  if (type) {
    HRESULT hr = S_OK;
    const CMediaType wanted(*type, &hr);
    if (FAILED(hr)) return hr;
    return AgreeMediaType(receivePin, &wanted);
  }
  return AgreeMediaType(receivePin, nullptr);
}

// A complete type gets a single attempt with no enumeration. A partial or absent one is matched
// against the types that both pins list.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  if (type && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    // Picks whose list comes first. With m_bTryMyTypesFirst FALSE, round 0 uses the peer's types
    // and round 1 this pin's; with TRUE the order is reversed.
    const bool mine = (round == 0) == (m_bTryMyTypesFirst != FALSE);
    dshow::ComPtr<IEnumMediaTypes> types;
    const HRESULT hr = mine ? EnumMediaTypes(types.ReleaseAndGetAddressOf())
                            : receivePin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !types) continue;
    const HRESULT tried = TryMediaTypes(receivePin, type, types.Get());
    if (SUCCEEDED(tried)) return S_OK;
    // Keep the most telling failure: a real refusal beats "no types".
    if (tried != VFW_E_NO_ACCEPTABLE_TYPES) result = tried;
  }
  return result;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
  // The enumerator may have been read already, so it is rewound to offer its whole list.
  if (FAILED(types->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) break;
    HRESULT hr = S_OK;
    const CMediaType candidate(*next, &hr);
    // The candidate holds its own copy, so the enumerated type can be freed before the attempt,
    // whatever path the loop takes next.
    DeleteMediaType(next);
    if (FAILED(hr)) return hr;
    if (partial && !candidate.MatchesPartial(partial)) continue;
    hr = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    // The latest refusal is what the caller sees: if two candidates fail, the second one's code is
    // returned. Types skipped as not matching leave the result alone.
    result = hr;
  }
  return result;
}

// Carries out one complete attempt with one type. The caller holds m_pLock, and a failure leaves
// the pin unconnected and ready for the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr == S_OK) {
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
      receivePin->AddRef();
      // Set before the peer is called, so that ConnectedTo already names the peer while it runs
      // ReceiveConnection.
      m_Connected = receivePin;
      hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has already accepted and considers itself connected, so it must be told to let
        // go as well.
        receivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr)) {
    // S_FALSE from CheckMediaType is a refusal but also a success code; it is turned into an error
    // so that callers do not take the attempt as successful.
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (IPin* peer = m_Connected.exchange(nullptr)) peer->Release();
  BreakConnect();
  return hr;
}

// The accepting half of AttemptConnection, run on the peer's call with the same checks in the same
// order. It must not call back into the connector's ReceiveConnection, as the connector completes
// its own side after this returns.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  HRESULT copied = S_OK;
  // The hooks take a CMediaType, so the caller's structure is copied, and that copy can fail.
  const CMediaType proposed(*type, &copied);
  if (FAILED(copied)) {
    BreakConnect();
    return copied;
  }
  hr = CheckMediaType(&proposed);
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  hr = SetMediaType(&proposed);
  if (SUCCEEDED(hr)) {
    connector->AddRef();
    m_Connected = connector;
    hr = CompleteConnect(connector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  // Also reached when SetMediaType failed, in which case no peer was stored and nothing is
  // released.
  if (IPin* peer = m_Connected.exchange(nullptr)) peer->Release();
  BreakConnect();
  return hr;
}

// Ends this side only; the other pin needs its own Disconnect call.
STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  if (!IsConnected()) return S_FALSE;
  // BreakConnect runs while the peer is still recorded. If it fails, the pin remains connected.
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  if (IPin* peer = m_Connected.exchange(nullptr)) peer->Release();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  IPin* peer = m_Connected.load();
  *pin = peer;
  if (!peer) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!IsConnected()) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  // The caller receives its own copy and must free the format block in it.
  return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(m_pFilter);
  // The reference belongs to the caller, who must release pFilter.
  m_pFilter->AddRef();
  const size_t n = m_pName.size() < MAX_PIN_NAME - 1 ? m_pName.size() : MAX_PIN_NAME - 1;
  wmemcpy(info->achName, m_pName.c_str(), n);
  info->achName[n] = L'\0';
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // Room for the terminator is included: a two-character name needs 3 wide characters, 6 bytes on
  // Windows. The caller frees the string with CoTaskMemFree.
  const size_t bytes = (m_pName.size() + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  wmemcpy(*id, m_pName.c_str(), m_pName.size() + 1);
  return S_OK;
}

// A refusal and a failed copy both come back as S_FALSE, so callers must compare with S_OK instead
// of using SUCCEEDED.
STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  HRESULT hr = S_OK;
  const CMediaType proposed(*type, &hr);
  if (FAILED(hr)) return S_FALSE;
  return CheckMediaType(&proposed) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* /*sender*/, Quality /*q*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
  CAutoLock lock(m_pLock);
  // Stored without a reference, so the sink must stay alive for as long as it is set here.
  m_pQSink = sink;
  return S_OK;
}

// Two pins connect only if their directions differ. Overrides such as CBaseOutputPin's run this
// test first and then add their own.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION peer;
  const HRESULT hr = pin->QueryDirection(&peer);
  if (FAILED(hr)) return hr;
  return peer == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) { return S_OK; }

// Overrides must cope with a connection that was never completed: this is called even after
// CheckConnect itself fails, and possibly once per candidate type.
HRESULT CBasePin::BreakConnect() { return S_OK; }

// The base has no preferred types; a pin that wants to offer some overrides this.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) { return E_UNEXPECTED; }
