#include "dshow/source_position.h"

#include <oleauto.h>

#include <cmath>

// After the Windows headers, which define what it needs.
#include <uuids.h>

namespace {

constexpr LONG kOaTrue = -1;  // automation's TRUE

REFERENCE_TIME ToReferenceTime(REFTIME seconds) {
  return static_cast<REFERENCE_TIME>(std::llround(seconds * 1e7));
}
REFTIME ToSeconds(REFERENCE_TIME t) { return static_cast<REFTIME>(t) / 1e7; }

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

ITypeInfo* CPositionDispatch::TypeInfo() {
  CAutoLock lock(&typeInfoLock_);
  if (!typeInfoTried_) {
    typeInfoTried_ = true;
    dshow::ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT,
                                 library.ReleaseAndGetAddressOf()))) {
      library->GetTypeInfoOfGuid(IID_IMediaPosition, typeInfo_.ReleaseAndGetAddressOf());
    }
  }
  return typeInfo_.Get();
}

HRESULT CPositionDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = TypeInfo() ? 1 : 0;
  return S_OK;
}

HRESULT CPositionDispatch::GetTypeInfo(UINT index, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  ITypeInfo* typeInfo = TypeInfo();
  if (index != 0 || !typeInfo) return DISP_E_BADINDEX;
  typeInfo->AddRef();
  *info = typeInfo;
  return S_OK;
}

HRESULT CPositionDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  ITypeInfo* typeInfo = TypeInfo();
  if (!typeInfo) return TYPE_E_LIBNOTREGISTERED;
  return DispGetIDsOfNames(typeInfo, names, count, ids);
}

HRESULT CPositionDispatch::Invoke(IMediaPosition* object, DISPID id, REFIID riid, WORD flags,
                                  DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!params) return E_INVALIDARG;
  ITypeInfo* typeInfo = TypeInfo();
  if (!typeInfo) return TYPE_E_LIBNOTREGISTERED;
  return DispInvoke(object, typeInfo, id, flags, params, result, exception, argError);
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
