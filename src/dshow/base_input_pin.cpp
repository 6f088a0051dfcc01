/*
 * Accepts samples pushed by an upstream pin and decides whether each may be processed. Receive
 * first asks CheckStreaming about the stopped, flushing and error states, then gathers the
 * sample's properties into m_SampleProps and tests any change of format, so a derived pin can go
 * on from there when it gets S_OK. The allocator is either created on demand by GetAllocator or
 * supplied through NotifyAllocator, and is held until it is replaced, the connection breaks or the
 * pin is destroyed.
 */
#include "dshow/base_input_pin.h"

#include <new>

#include "dshow/mem_allocator.h"

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the allocator on the first request and returns the same one afterwards, until
// NotifyAllocator replaces it or BreakConnect drops it. The pin keeps one reference and the caller
// gets another.
STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    auto* created = new (std::nothrow) CMemAllocator(L"CBaseInputPin allocator", nullptr, &hr);
    if (!created) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      // The object has not been handed to anyone yet, so it is deleted directly rather than
      // released.
      delete created;
      return hr;
    }
    created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The peer often passes back the very allocator GetAllocator gave it, so it is referenced before
  // the old pointer is released.
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) { return E_NOTIMPL; }

// The order matters: a stopped pin reports VFW_E_WRONG_STATE even if it is also flushing, and a
// flush hides an earlier run-time error.
HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // Compared with S_OK rather than tested with FAILED, because S_FALSE during a flush must also
  // turn the sample away.
  if (hr != S_OK) return hr;
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    // Overwrites the member for each sample, so the values hold only until the next Receive.
    hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    sample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    m_SampleProps = AM_SAMPLE2_PROPERTIES{};
    m_SampleProps.cbData = sizeof(m_SampleProps);
    m_SampleProps.lActual = sample->GetActualDataLength();
    sample->GetPointer(&m_SampleProps.pbBuffer);
    m_SampleProps.cbBuffer = sample->GetSize();
    hr = sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    // GetTime can succeed with a start time but no stop time (VFW_S_NO_STOP_TIME). Any success
    // therefore marks the start valid, while only S_OK marks the stop valid.
    if (SUCCEEDED(hr)) m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    if (sample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (sample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      DeleteMediaType(type);
    }
  }
  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    AM_MEDIA_TYPE* changed = m_SampleProps.pMediaType;
    bool accepted = false;
    if (changed) {
      HRESULT copied = S_OK;
      const CMediaType type(*changed, &copied);
      // CheckMediaType must return exactly S_OK; S_FALSE counts as a refusal.
      accepted = SUCCEEDED(copied) && CheckMediaType(&type) == S_OK;
    }
    if (!accepted) {
      // A type the pin cannot take ends the stream with an error, as the graph expects.
      m_bRunTimeError = TRUE;
      // With the error flag already set, CheckStreaming refuses further samples with
      // VFW_E_RUNTIME_ERROR. EndFlush and Inactive clear the flag.
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

// Stops at the first result other than S_OK and returns it; processed counts the samples accepted
// before it. If the second of three returns S_FALSE, processed is 1 and the third is never
// offered. A count of zero gives S_OK.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (count-- > 0) {
    hr = static_cast<IMemInputPin*>(this)->Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

// From here on CheckStreaming answers S_FALSE, so samples are dropped without an error until
// EndFlush.
STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  m_bFlushing = false;
  // Samples still held downstream do not block this: a CBaseAllocator finishes the decommit when
  // the last one returns.
  return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    const HRESULT hr = m_pAllocator->Decommit();
    // On failure the allocator is kept, so the pin still owns it and the call can be repeated.
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}
