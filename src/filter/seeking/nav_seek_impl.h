// The COM face of the filter-wide seeking state: IMediaSeeking and IMediaPosition, which every output pin
// hands out, over the navigation's NavSeeking. It maps the platform's time format ids onto the navigation's
// formats. Every call that changes the position, the rate or the format takes the filter lock before
// anything else, so that a seek or a rate change on one thread and a state change on another always take
// their locks in one order. The calls that only read take the seeking state's own lock and nothing more: a
// downstream renderer asks for the stop position on its streaming thread when it gets end of stream, while
// the filter, stopping under its lock, waits for that thread. No exception leaves a method: running out of
// memory gives E_OUTOFMEMORY (anything else E_UNEXPECTED), with the seeking state as a refused seek leaves
// it. Owned by the filter's navigation; its references are the filter's.
#pragma once

#include <control.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/source_position.h"
#include "navigation/seek/nav_seeking.h"

namespace DMX {

class NavSeekImpl final : public IMediaSeeking, public IMediaPosition {
 public:
  // owner answers IUnknown; lock is the filter lock.
  NavSeekImpl(IUnknown* owner, CCritSec* lock, NavSeeking* seeking)
      : owner_(owner), lock_(lock), seeking_(seeking) {}

  // The interface riid of this object with a reference added, or E_NOINTERFACE.
  HRESULT Query(REFIID riid, void** ppv);

  // IUnknown: the filter's identity.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IDispatch: the standard dispatch of IMediaPosition, over the platform's type library of the interface.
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

  // IMediaPosition, times in seconds.
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  // No preroll is kept in seconds.
  STDMETHODIMP get_PrerollTime(REFTIME* time) override { return time ? E_NOTIMPL : E_POINTER; }
  STDMETHODIMP put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
  STDMETHODIMP put_Rate(double rate) override { return SetRate(rate); }
  STDMETHODIMP get_Rate(double* rate) override { return GetRate(rate); }
  STDMETHODIMP CanSeekForward(LONG* can) override;
  STDMETHODIMP CanSeekBackward(LONG* can) override;

 private:
  IUnknown* owner_;
  CCritSec* lock_;
  NavSeeking* seeking_;
  CPositionDispatch dispatch_;
};

}  // namespace DMX
