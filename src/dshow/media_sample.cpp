#include "dshow/media_sample.h"

#include <cstddef>
#include <cstring>

#include "dshow/base_allocator.h"
#include "dshow/media_type.h"

namespace {

constexpr DWORD kClearedAtRelease = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
                                    AM_SAMPLE_TYPECHANGED | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID |
                                    AM_SAMPLE_TIMEDISCONTINUITY | AM_SAMPLE_FLUSH_ON_PAUSE |
                                    AM_SAMPLE_ENDOFSTREAM;

// The flags an upstream filter may set through IMediaSample2::SetProperties.
constexpr DWORD kSettableFlags = kClearedAtRelease;

}  // namespace

CMediaSample::CMediaSample(const wchar_t* /*name*/, CBaseAllocator* allocator, HRESULT* /*phr*/, BYTE* buffer,
                           LONG length)
    : m_pBuffer(buffer), m_cbBuffer(length), m_lActual(length), m_pAllocator(allocator) {}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IMediaSample2 first: an input pin asks for it with every sample it receives, for the properties.
  if (riid == IID_IMediaSample2 || riid == IID_IMediaSample || riid == IID_IUnknown) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  const LONG count = --m_cRef;
  if (count == 0) {
    // A reused sample starts clean: nothing of its last trip may leak into the next one.
    Forget();
    if (m_pAllocator) {
      m_pAllocator->ReleaseBuffer(this);
    } else {
      delete this;
    }
  }
  return static_cast<ULONG>(count);
}

void CMediaSample::Forget() {
  m_dwFlags &= ~(kClearedAtRelease | kMediaTimeValid);
  m_Start = m_End = 0;
  m_MediaStart = m_MediaEnd = 0;
  // The second cache line is written only when it holds something to forget (see the header).
  if (m_dwTypeSpecificFlags != 0) m_dwTypeSpecificFlags = 0;
  if (m_dwStreamId != AM_STREAM_MEDIA) m_dwStreamId = AM_STREAM_MEDIA;
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (!start || !end) return E_POINTER;
    *start = m_Start;
    *end = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  if (!start || !end) return E_POINTER;
  *start = m_Start;
  *end = m_End;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start) {
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  m_Start = *start;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (end) {
    m_End = *end;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  } else {
    m_dwFlags &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL value) {
  if (value) {
    m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
  } else {
    m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL value) {
  if (value) {
    m_dwFlags |= AM_SAMPLE_PREROLL;
  } else {
    m_dwFlags &= ~AM_SAMPLE_PREROLL;
  }
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) {
    *type = nullptr;
    return S_FALSE;
  }
  *type = CreateMediaType(m_pMediaType);
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  if (!type) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(type);
  if (!m_pMediaType) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL value) {
  if (value) {
    m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
  } else {
    m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  if (!start || !end) return E_POINTER;
  *start = m_MediaStart;
  *end = m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start) {
    m_dwFlags &= ~kMediaTimeValid;
    return S_OK;
  }
  if (!end) return E_POINTER;
  m_MediaStart = *start;
  m_MediaEnd = *end;
  m_dwFlags |= kMediaTimeValid;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p = {};
  p.cbData = sizeof(p);
  p.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  p.dwSampleFlags = m_dwFlags & ~kMediaTimeValid;
  p.lActual = m_lActual;
  p.tStart = m_Start;
  p.tStop = m_End;
  p.dwStreamId = m_dwStreamId;
  p.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  p.pbBuffer = m_pBuffer;
  p.cbBuffer = m_cbBuffer;
  if (size > sizeof(p)) size = sizeof(p);
  std::memcpy(properties, &p, size);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p = {};
  // Only whole leading fields may be given; the buffer fields are the allocator's and cannot be set.
  if (size > sizeof(p) || size < offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags)) return E_INVALIDARG;
  std::memcpy(&p, properties, size);
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags)) m_dwTypeSpecificFlags = p.dwTypeSpecificFlags;
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, lActual)) {
    m_dwFlags = (m_dwFlags & ~kSettableFlags) | (p.dwSampleFlags & kSettableFlags);
  }
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, tStart)) {
    if (p.lActual < 0 || p.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = p.lActual;
  }
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, tStop)) m_Start = p.tStart;
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId)) m_End = p.tStop;
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, pMediaType)) m_dwStreamId = p.dwStreamId;
  if (size >= offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer)) {
    const DWORD typeFlag = m_dwFlags & AM_SAMPLE_TYPECHANGED;
    const HRESULT hr = SetMediaType((typeFlag && p.pMediaType) ? p.pMediaType : nullptr);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
