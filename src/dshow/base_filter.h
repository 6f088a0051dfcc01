// CBaseFilter is the IBaseFilter of a filter: state, clock, graph membership, pin enumeration and the
// state changes that it passes to its connected pins. The filter lock is the derived filter's and is
// given here at construction; every IBaseFilter method takes it. The derived class owns its pins.
#pragma once

#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <windows.h>

#include <string>

#include "dshow/crit_sec.h"
#include "dshow/filter_registration.h"
#include "dshow/unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Time since the filter's start time on its clock; VFW_E_NO_CLOCK without one.
  virtual HRESULT StreamTime(REFERENCE_TIME& streamTime);
  // Changes whenever the set of pins changes, so that pin enumerators notice.
  virtual LONG GetPinVersion() { return m_PinVersion; }
  virtual int GetPinCount() = 0;
  // Pin n without a reference added, or null.
  virtual CBasePin* GetPin(int n) = 0;
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;
  // IAMovieSetup: the filter's own registration record with the filter mapper.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // Sends an event to the graph's event sink; EC_COMPLETE carries this filter as its second parameter.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }
  BOOL IsActive() { return m_State != State_Stopped; }
  BOOL IsStopped() { return m_State == State_Stopped; }
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  CCritSec* GetFilterLock() { return m_pLock; }

 protected:
  FILTER_STATE m_State = State_Stopped;
  IReferenceClock* m_pClock = nullptr;  // one reference
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  // The graph and its event sink are not referenced: the graph holds the filter.
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  std::wstring m_pName;
  LONG m_PinVersion = 1;
};
