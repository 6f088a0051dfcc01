#include "dshow/source_position.h"

#include <oleauto.h>

#include <cmath>

namespace {

constexpr LONG kOaTrue = -1;  // automation's TRUE

struct Member {
  const wchar_t* name;
  DISPID id;
};

constexpr Member kMembers[] = {
    {L"Duration", CMediaPosition::kDispDuration},
    {L"CurrentPosition", CMediaPosition::kDispCurrentPosition},
    {L"StopTime", CMediaPosition::kDispStopTime},
    {L"PrerollTime", CMediaPosition::kDispPrerollTime},
    {L"Rate", CMediaPosition::kDispRate},
    {L"CanSeekForward", CMediaPosition::kDispCanSeekForward},
    {L"CanSeekBackward", CMediaPosition::kDispCanSeekBackward},
};

REFERENCE_TIME ToReferenceTime(REFTIME seconds) {
  return static_cast<REFERENCE_TIME>(std::llround(seconds * 1e7));
}
REFTIME ToSeconds(REFERENCE_TIME t) { return static_cast<REFTIME>(t) / 1e7; }

// A failed call becomes the exception automation expects, with the method's code in scode.
HRESULT Raise(HRESULT hr, EXCEPINFO* exception) {
  if (SUCCEEDED(hr)) return S_OK;
  if (exception) {
    *exception = EXCEPINFO{};
    exception->scode = hr;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

CMediaPosition::CMediaPosition(const wchar_t* name, IUnknown* outer, HRESULT* phr)
    : CUnknown(name, outer, phr) {}

STDMETHODIMP CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaPosition || riid == IID_IDispatch) {
    return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMediaPosition::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CMediaPosition::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                           DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  for (const Member& m : kMembers) {
    if (names[0] && lstrcmpiW(names[0], m.name) == 0) ids[0] = m.id;
  }
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // None of the members takes named arguments.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

STDMETHODIMP CMediaPosition::Invoke(DISPID id, REFIID riid, LCID /*lcid*/, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!params) return E_INVALIDARG;
  const bool get = (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0 && params->cArgs == 0;
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0 && params->cArgs == 1;
  double d = 0;
  LONG l = 0;
  // The call's result is evaluated before the body reads d or l.
  auto returnDouble = [&](HRESULT hr) {
    if (SUCCEEDED(hr) && result) {
      VariantInit(result);
      result->vt = VT_R8;
      result->dblVal = d;
    }
    return Raise(hr, exception);
  };
  auto returnLong = [&](HRESULT hr) {
    if (SUCCEEDED(hr) && result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = l;
    }
    return Raise(hr, exception);
  };
  double argument = 0;
  if (put) {
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &params->rgvarg[0], 0, VT_R8))) {
      if (argError) *argError = 0;
      return DISP_E_TYPEMISMATCH;
    }
    argument = converted.dblVal;
  }
  switch (id) {
    case kDispDuration:
      if (get) return returnDouble(get_Duration(&d));
      break;
    case kDispCurrentPosition:
      if (get) return returnDouble(get_CurrentPosition(&d));
      if (put) return Raise(put_CurrentPosition(argument), exception);
      break;
    case kDispStopTime:
      if (get) return returnDouble(get_StopTime(&d));
      if (put) return Raise(put_StopTime(argument), exception);
      break;
    case kDispPrerollTime:
      if (get) return returnDouble(get_PrerollTime(&d));
      if (put) return Raise(put_PrerollTime(argument), exception);
      break;
    case kDispRate:
      if (get) return returnDouble(get_Rate(&d));
      if (put) return Raise(put_Rate(argument), exception);
      break;
    case kDispCanSeekForward:
      if (get) return returnLong(CanSeekForward(&l));
      break;
    case kDispCanSeekBackward:
      if (get) return returnLong(CanSeekBackward(&l));
      break;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
  return params->cArgs > 1 ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
}

CSourcePosition::CSourcePosition(const wchar_t* name, IUnknown* outer, HRESULT* phr, CCritSec* lock)
    : CMediaPosition(name, outer, phr), m_pLock(lock) {}

STDMETHODIMP CSourcePosition::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  CAutoLock lock(m_pLock);
  *length = ToSeconds(m_Duration);
  return S_OK;
}

STDMETHODIMP CSourcePosition::put_CurrentPosition(REFTIME time) {
  {
    CAutoLock lock(m_pLock);
    m_Start = ToReferenceTime(time);
  }
  return ChangeStart();
}

STDMETHODIMP CSourcePosition::get_StopTime(REFTIME* time) {
  if (!time) return E_POINTER;
  CAutoLock lock(m_pLock);
  *time = ToSeconds(m_Stop);
  return S_OK;
}

STDMETHODIMP CSourcePosition::put_StopTime(REFTIME time) {
  {
    CAutoLock lock(m_pLock);
    m_Stop = ToReferenceTime(time);
  }
  return ChangeStop();
}

STDMETHODIMP CSourcePosition::get_PrerollTime(REFTIME* time) {
  if (!time) return E_POINTER;
  return E_NOTIMPL;
}

STDMETHODIMP CSourcePosition::put_PrerollTime(REFTIME /*time*/) { return E_NOTIMPL; }

STDMETHODIMP CSourcePosition::get_Rate(double* rate) {
  if (!rate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *rate = m_Rate;
  return S_OK;
}

STDMETHODIMP CSourcePosition::put_Rate(double rate) {
  {
    CAutoLock lock(m_pLock);
    m_Rate = rate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourcePosition::CanSeekForward(LONG* can) {
  if (!can) return E_POINTER;
  *can = kOaTrue;
  return S_OK;
}

STDMETHODIMP CSourcePosition::CanSeekBackward(LONG* can) {
  if (!can) return E_POINTER;
  *can = kOaTrue;
  return S_OK;
}
