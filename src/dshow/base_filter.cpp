/*
 * Carries a filter through stopped, paused and running, and passes each change to its connected
 * pins under the filter lock. Run goes through Pause when the filter is stopped, so pins are
 * activated before they are told to run. Stop deactivates them while the old state is still in
 * force. The rest keeps the clock, the start time and the graph's event sink, which StreamTime and
 * NotifyEvent rely on, and answers queries about pins, names and registration.
 */
#include "dshow/base_filter.h"

#include <cwchar>
#include <new>

#include "dshow/base_pin.h"
#include "dshow/enum_pins.h"

// The lock is borrowed, so it must outlive every use of the filter.
CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer, phr), m_clsid(clsid), m_pLock(lock) {}

CBaseFilter::~CBaseFilter() {
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so a single pointer serves
  // all three.
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  }
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Clock time minus start time: with a start of 1000, a clock at 1500 gives 500, and one at 900
// gives -100, as a filter may be asked before its start time arrives. On failure streamTime is
// left untouched.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& streamTime) {
  CAutoLock lock(m_pLock);
  if (!m_pClock) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  const HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  streamTime = now - m_tStart;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

// One pin's failure does not keep the others running: each connected pin is deactivated, the first
// error is remembered, and the filter becomes stopped in either case.
STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Inactive();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  m_State = State_Stopped;
  return result;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated only when coming from stopped. From running, just the state changes,
  // because the pins are already active.
  if (m_State == State_Stopped) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Active();
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

// Calling Run on a running filter only replaces the start time; the pins are not told again. The
// nested Pause takes m_pLock a second time on this thread, so the lock must be re-entrant.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Through the interface, so that a derived filter's Pause runs.
    const HRESULT hr = static_cast<IBaseFilter*>(this)->Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Run(start);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Replies at once with the current state, ignoring the timeout and without taking m_pLock.
STDMETHODIMP CBaseFilter::GetState(DWORD /*milliseconds*/, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // The new clock is referenced first, because setting the same clock again could otherwise
  // release its last reference.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  // Having no clock is not an error: the caller gets null and S_OK. Otherwise the caller owns the
  // added reference.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) CEnumPins(this, nullptr);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

// Compares the id with the pin's whole name, case included, which is the same string
// CBasePin::QueryId hands out. The caller receives a reference on the match.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* p = GetPin(i);
    if (p && p->Name() == id) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CAutoLock lock(m_pLock);
  // Longer names are cut to MAX_FILTER_NAME - 1 characters, leaving room for the terminator.
  const size_t n = m_pName.size() < MAX_FILTER_NAME - 1 ? m_pName.size() : MAX_FILTER_NAME - 1;
  wmemcpy(info->achName, m_pName.c_str(), n);
  info->achName[n] = L'\0';
  info->pGraph = m_pGraph;
  // The caller must release pGraph when it is not null.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

// A null graph means the filter is leaving: both borrowed pointers become null, after which
// NotifyEvent returns E_NOTIMPL.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    // Kept without a reference, like the graph itself: a reference would keep the graph alive through
    // the filter it owns.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
      m_pSink->Release();
    } else {
      m_pSink = nullptr;
    }
  }
  m_pName = name ? name : L"";
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* /*info*/) { return E_NOTIMPL; }

STDMETHODIMP CBaseFilter::Register() {
  // A filter without setup data has nothing to register, which is reported as S_FALSE, a success
  // code.
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  return setup ? dshow::RegisterFilterRecord(*setup, true) : S_FALSE;
}

STDMETHODIMP CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  return setup ? dshow::RegisterFilterRecord(*setup, false) : S_FALSE;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  // Whatever the caller passed as param2 is replaced for EC_COMPLETE.
  if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}
