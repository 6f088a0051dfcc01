#include "config/framework/valid_values.h"

#include <oleauto.h>

#include "config/win/bstr.h"

namespace ModuleConfig {

template <>
HRESULT TYLimitImpl<unsigned long>::GetEntry(VARIANT* value, BSTR* label) const {
  if (value) {
    VariantInit(value);
    value->vt = VT_UI4;
    value->ulVal = value_;
  }
  if (label) *label = AnsiToBstr(label_);
  return S_OK;
}

template <>
HRESULT TYLimitImpl<bool>::GetEntry(VARIANT* value, BSTR* label) const {
  if (value) {
    VariantInit(value);
    value->vt = VT_I4;
    value->lVal = value_ ? 1 : 0;
  }
  if (label) *label = AnsiToBstr(label_);
  return S_OK;
}

template <>
bool TYLimitImpl<unsigned long>::IsEqual(VARIANT* value) const {
  if (!value || FAILED(VariantChangeType(value, value, 0, VT_UI4))) return false;
  return value->ulVal == value_;
}

template <>
bool TYLimitImpl<bool>::IsEqual(VARIANT* value) const {
  if (!value || FAILED(VariantChangeType(value, value, 0, VT_I4))) return false;
  return (value->lVal != 0) == value_;
}

template class TYLimitImpl<unsigned long>;
template class TYLimitImpl<bool>;

void TYValidValues::Add(std::unique_ptr<TYParamLimit> entry) {
  std::lock_guard guard(lock_);
  entries_.push_back(std::move(entry));
}

size_t TYValidValues::Count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

const TYParamLimit* TYValidValues::At(size_t index) const {
  std::lock_guard guard(lock_);
  return index < entries_.size() ? entries_[index].get() : nullptr;
}

}  // namespace ModuleConfig
