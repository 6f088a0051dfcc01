#include "dshow/enum_pins.h"

#include <new>

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom)
    : filter_(filter),
      position_(copyFrom ? copyFrom->position_ : 0),
      version_(copyFrom ? copyFrom->version_ : filter->GetPinVersion()) {
  filter_->AddRef();
}

CEnumPins::~CEnumPins() { filter_->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumPins) {
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(++ref_); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  const LONG n = --ref_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (fetched) *fetched = 0;
  if (version_ != filter_->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG n = 0;
  while (n < count) {
    if (position_ >= filter_->GetPinCount()) break;
    CBasePin* pin = filter_->GetPin(position_++);
    if (!pin) break;
    pins[n] = pin;
    pin->AddRef();
    ++n;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (version_ != filter_->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  const int left = filter_->GetPinCount() - position_;
  if (static_cast<LONGLONG>(count) > left) {
    position_ += left;
    return S_FALSE;
  }
  position_ += static_cast<int>(count);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  version_ = filter_->GetPinVersion();
  position_ = 0;
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** clone) {
  if (!clone) return E_POINTER;
  if (version_ != filter_->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  *clone = new (std::nothrow) CEnumPins(filter_, this);
  return *clone ? S_OK : E_OUTOFMEMORY;
}
