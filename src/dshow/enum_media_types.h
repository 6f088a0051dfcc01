// CEnumMediaTypes enumerates the media types a pin offers (CBasePin::GetMediaType); it holds a reference
// on the pin and goes out of sync when the pin's media-type version changes, until Reset.
#pragma once

#include <strmif.h>
#include <windows.h>

#include <atomic>

class CBasePin;

class CEnumMediaTypes final : public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom);
  ~CEnumMediaTypes();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

 private:
  CBasePin* pin_;
  int position_ = 0;
  LONG version_;
  std::atomic<LONG> ref_{1};
};
