// CSourceSeeking is the IMediaSeeking of a source or splitter pin: start, stop, duration and rate in
// media time, with the standard positioning rules. A derived class acts on a change in ChangeStart,
// ChangeStop and ChangeRate, which run after the state is updated and without the lock. The lock is the
// owner's (normally the filter lock).
#pragma once

#include <strmif.h>
#include <windows.h>

#include "dshow/crit_sec.h"
#include "dshow/unknown.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown {
 public:
  CSourceSeeking(const wchar_t* name, IUnknown* outer, HRESULT* phr, CCritSec* lock);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  // S_OK when all asked for are there, S_FALSE when some are, E_FAIL when none are.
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

 protected:
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  static constexpr LONGLONG kUnknownDuration = 0x3FFFFFFFFFFFFFFFLL;

  REFERENCE_TIME m_rtDuration = kUnknownDuration;
  REFERENCE_TIME m_rtStart = 0;
  REFERENCE_TIME m_rtStop = kUnknownDuration;
  double m_dRateSeeking = 1.0;
  DWORD m_dwSeekingCaps;
  CCritSec* m_pLock;
};
