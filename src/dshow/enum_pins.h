// CEnumPins enumerates a filter's pins; it holds a reference on the filter and goes out of sync
// (VFW_E_ENUM_OUT_OF_SYNC) when the filter's pin version changes, until Reset.
#pragma once

#include <strmif.h>
#include <windows.h>

#include <atomic>

class CBaseFilter;

class CEnumPins final : public IEnumPins {
 public:
  // From the filter's current pins, or as a copy of another enumerator's position.
  CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom);
  ~CEnumPins();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** clone) override;

 private:
  CBaseFilter* filter_;
  int position_ = 0;
  LONG version_;
  std::atomic<LONG> ref_{1};
};
