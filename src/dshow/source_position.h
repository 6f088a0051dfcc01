// CMediaPosition is an IMediaPosition with its IDispatch, served by the platform's type library of the
// interface (the standard dispatch of a dual interface). CSourcePosition adds the state of a source's
// position (duration, start, stop, rate, in 100-ns units) and the change hooks, which run after the state is
// updated and without the lock.
#pragma once

#include <control.h>
#include <strmif.h>
#include <windows.h>

#include "dshow/com_ptr.h"
#include "dshow/crit_sec.h"
#include "dshow/unknown.h"

// The standard dispatch of IMediaPosition over the platform's type library of the interface, for any object
// that implements the interface; TYPE_E_LIBNOTREGISTERED without the type library.
class CPositionDispatch {
 public:
  HRESULT GetTypeInfoCount(UINT* count);
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info);
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT Invoke(IMediaPosition* object, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError);

 private:
  // The type information of IMediaPosition from the platform's type library, loaded on first use; null
  // when the library is not registered.
  ITypeInfo* TypeInfo();

  CCritSec typeInfoLock_;
  bool typeInfoTried_ = false;
  dshow::ComPtr<ITypeInfo> typeInfo_;
};

class CMediaPosition : public IMediaPosition, public CUnknown {
 public:
  CMediaPosition(const wchar_t* name, IUnknown* outer, HRESULT* phr = nullptr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch over the IMediaPosition methods.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return dispatch_.GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    return dispatch_.GetTypeInfo(index, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return dispatch_.GetIDsOfNames(riid, names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override {
    return dispatch_.Invoke(this, id, riid, flags, params, result, exception, argError);
  }

 private:
  CPositionDispatch dispatch_;
};

class CSourcePosition : public CMediaPosition {
 public:
  CSourcePosition(const wchar_t* name, IUnknown* outer, HRESULT* phr, CCritSec* lock);

  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP CanSeekForward(LONG* can) override;
  STDMETHODIMP CanSeekBackward(LONG* can) override;

 protected:
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  REFERENCE_TIME m_Duration = 0;
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_Stop = 0;
  double m_Rate = 1.0;
  CCritSec* m_pLock;
};
