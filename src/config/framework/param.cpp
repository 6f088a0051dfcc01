#include "config/framework/param.h"

#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "config/framework/module_config.h"
#include "config/win/bstr.h"
#include "demux_engine/settings/econfig.h"

namespace ModuleConfig {

// --- How each field type crosses the interface -----------------------------------------------------------

template <>
struct ParamTraits<unsigned long> {
  static constexpr VARTYPE kType = VT_UI4;
  static unsigned long From(const VARIANT& v) { return v.ulVal; }
  static void To(unsigned long value, VARIANT* v) { v->ulVal = value; }
};

template <>
struct ParamTraits<bool> {
  static constexpr VARTYPE kType = VT_I4;
  static bool From(const VARIANT& v) { return v.lVal != 0; }
  static void To(bool value, VARIANT* v) { v->lVal = value ? 1 : 0; }
};

template <>
struct ParamTraits<int64_t> {
  static constexpr VARTYPE kType = VT_I8;
  static int64_t From(const VARIANT& v) { return v.llVal; }
  static void To(int64_t value, VARIANT* v) { v->llVal = value; }
};

template <typename E>
struct EnumTraits {
  static constexpr VARTYPE kType = VT_I4;
  static E From(const VARIANT& v) { return static_cast<E>(v.lVal); }
  static void To(E value, VARIANT* v) { v->lVal = static_cast<LONG>(value); }
};
template <>
struct ParamTraits<DMX::EInitMode> : EnumTraits<DMX::EInitMode> {};
template <>
struct ParamTraits<DMX::_eStreamType> : EnumTraits<DMX::_eStreamType> {};

template <typename T>
static void WriteVariant(T value, VARIANT* out) {
  out->vt = ParamTraits<T>::kType;
  ParamTraits<T>::To(value, out);
}

// --- TYBaseParam -------------------------------------------------------------------------------------------

TYBaseParam::TYBaseParam(TYModuleConfig* owner, const GUID* id, bool readOnly, const char* name, bool visible,
                         bool notPersisted)
    : owner_(owner),
      id_(id),
      readOnly_(readOnly),
      name_(name),
      visible_(visible),
      notPersisted_(notPersisted) {}

HRESULT TYBaseParam::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown)) {
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TYBaseParam::AddRef() { return ++references_; }

// The configuration object destroys its parameters itself; the count only tells holders apart.
ULONG TYBaseParam::Release() {
  const ULONG left = --references_;
  return left ? left : 1;
}

HRESULT TYBaseParam::SetVisible(BOOL visible) {
  visible_ = visible != FALSE;
  pending_ = true;
  return S_OK;
}

HRESULT TYBaseParam::GetVisible(BOOL* visible) {
  *visible = visible_ ? 1 : 0;
  return S_OK;
}

HRESULT TYBaseParam::GetParamID(GUID* id) {
  *id = *id_;
  return S_OK;
}

HRESULT TYBaseParam::GetName(BSTR* name) {
  *name = AnsiToBstr(name_);
  return S_OK;
}

HRESULT TYBaseParam::GetReadOnly(BOOL* readOnly) {
  *readOnly = readOnly_ ? 1 : 0;
  return S_OK;
}

HRESULT TYBaseParam::GetRange(VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }

TYValidValues& TYBaseParam::ValidValues() {
  if (!validValues_) validValues_ = std::make_unique<TYValidValues>();
  return *validValues_;
}

// Entries are tried from the last to the first, so the last of equal values wins.
HRESULT TYBaseParam::ValueToName(VARIANT* value, BSTR* name) {
  const size_t count = validValues_ ? validValues_->Count() : 0;
  for (size_t i = count; i-- > 0;) {
    const TYParamLimit* entry = validValues_->At(i);
    if (entry && entry->IsEqual(value)) return entry->GetEntry(nullptr, name);
  }
  return E_UNEXPECTED;
}

HRESULT TYBaseParam::NameToValue(LPCWSTR name, VARIANT* value) {
  const size_t count = validValues_ ? validValues_->Count() : 0;
  if (count == 0) return E_UNEXPECTED;
  const std::string wanted = WideToAnsi(name);
  for (size_t i = count; i-- > 0;) {
    const TYParamLimit* entry = validValues_->At(i);
    if (!entry) continue;
    UniqueBstr label;
    entry->GetEntry(nullptr, label.Out());
    if (WideToAnsi(label.Get()) == wanted) return entry->GetEntry(value, nullptr);
  }
  return E_UNEXPECTED;
}

HRESULT TYBaseParam::NotifyOwner() { return owner_->ApplyChanges(1, id_, nullptr); }

HRESULT TYBaseParam::CommonSetChecks(const VARIANT* value) const {
  if (!value) return E_POINTER;
  if (readOnly_) return E_ACCESSDENIED;
  return S_OK;
}

// --- TYParamImpl<T> ----------------------------------------------------------------------------------------

template <typename T>
TYParamImpl<T>::TYParamImpl(TYModuleConfig* owner, const GUID* id, bool readOnly, T defaultValue, T* field,
                            const char* name, bool visible, bool notPersisted)
    : TYBaseParam(owner, id, readOnly, name, visible, notPersisted),
      field_(field),
      cached_(defaultValue),
      default_(defaultValue) {
  *field_ = defaultValue;
}

template <typename T>
HRESULT TYParamImpl<T>::SetValue(const VARIANT* value, BOOL commit) {
  if (HRESULT hr = CommonSetChecks(value); FAILED(hr)) return hr;
  // The conversion is made in the caller's VARIANT, which then holds the converted value.
  VARIANT* converted = const_cast<VARIANT*>(value);
  const bool hadType = converted->vt == ParamTraits<T>::kType;
  if (!hadType) {
    if (HRESULT hr = VariantChangeType(converted, converted, 0, ParamTraits<T>::kType); FAILED(hr)) return hr;
  }
  const T newValue = ParamTraits<T>::From(*converted);
  cached_ = newValue;
  if (!commit) {
    SetPending(true);
  } else {
    *field_ = newValue;
    if (SUCCEEDED(NotifyOwner())) SetPending(false);
  }
  return hadType ? S_OK : S_FALSE;
}

template <typename T>
HRESULT TYParamImpl<T>::GetValue(VARIANT* value, BOOL committed) {
  WriteVariant<T>((!committed && !IsReadOnly()) ? cached_ : *field_, value);
  return S_OK;
}

template <typename T>
HRESULT TYParamImpl<T>::GetInfo(VARIANT* value, BSTR* valueName, BSTR* name, BOOL* readOnly, BOOL* visible) {
  if (value) {
    GetValue(value, TRUE);
    // ValueToName converts its argument in place; the caller keeps the parameter's own type.
    VARIANT probe = *value;
    BSTR found = nullptr;
    if (valueName && SUCCEEDED(ValueToName(&probe, &found))) *valueName = found;
  }
  if (name) GetName(name);
  if (readOnly) GetReadOnly(readOnly);
  if (visible) GetVisible(visible);
  return E_NOTIMPL;
}

template <typename T>
HRESULT TYParamImpl<T>::GetDefault(VARIANT* value) {
  WriteVariant<T>(default_, value);
  return S_OK;
}

template <typename T>
HRESULT TYParamImpl<T>::GetValidValues(LONG* count, VARIANT* values, BSTR* names) {
  if (!count) return E_POINTER;
  const TYValidValues* list = GetValidValueList();
  if (!list) {
    *count = 0;
    return E_UNEXPECTED;
  }
  const size_t entries = list->Count();
  if (!values && !names) {
    *count = static_cast<LONG>(entries);
    return S_FALSE;
  }
  for (size_t i = 0; *count > 0 && i < static_cast<size_t>(*count) && i < entries; ++i) {
    if (const TYParamLimit* entry = list->At(i))
      entry->GetEntry(values ? &values[i] : nullptr, names ? &names[i] : nullptr);
  }
  return S_OK;
}

template class TYParamImpl<unsigned long>;
template class TYParamImpl<bool>;
template class TYParamImpl<int64_t>;
template class TYParamImpl<DMX::EInitMode>;
template class TYParamImpl<DMX::_eStreamType>;

// --- TYParamStr --------------------------------------------------------------------------------------------

TYParamStr::TYParamStr(TYModuleConfig* owner, const GUID* id, bool readOnly, wchar_t* storage,
                       size_t capacity, const wchar_t* defaultText, const char* name, bool visible,
                       bool notPersisted)
    : TYBaseParam(owner, id, readOnly, name, visible, notPersisted),
      storage_(storage),
      capacity_(capacity),
      pending_(SysAllocString(defaultText)),
      default_(SysAllocString(defaultText)) {}

TYParamStr::~TYParamStr() {
  SysFreeString(pending_);
  SysFreeString(default_);
}

HRESULT TYParamStr::SetValue(const VARIANT* value, BOOL commit) {
  if (HRESULT hr = CommonSetChecks(value); FAILED(hr)) return hr;
  if (value->vt != VT_BSTR) return E_FAIL;
  const UINT length = value->bstrVal ? SysStringLen(value->bstrVal) : 0;
  if (length == 0) return S_OK;
  // A text that does not fit the owner's buffer is refused rather than cut.
  if (length + 1 > capacity_) return E_INVALIDARG;
  if (!commit) {
    SysFreeString(pending_);
    pending_ = SysAllocStringLen(value->bstrVal, length);
    SetPending(true);
    return S_FALSE;
  }
  std::wmemcpy(storage_, value->bstrVal, length);
  storage_[length] = L'\0';
  SysFreeString(pending_);
  pending_ = SysAllocString(storage_);
  const HRESULT hr = NotifyOwner();
  if (SUCCEEDED(hr)) SetPending(false);
  return hr;
}

HRESULT TYParamStr::GetValue(VARIANT* value, BOOL committed) {
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString((!committed && !IsReadOnly()) ? pending_ : storage_);
  return S_OK;
}

HRESULT TYParamStr::GetInfo(VARIANT*, BSTR*, BSTR*, BOOL*, BOOL*) { return E_NOTIMPL; }

HRESULT TYParamStr::GetDefault(VARIANT* value) {
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(default_);
  return S_OK;
}

HRESULT TYParamStr::GetValidValues(LONG*, VARIANT*, BSTR*) { return E_NOTIMPL; }
HRESULT TYParamStr::ValueToName(VARIANT*, BSTR*) { return E_UNEXPECTED; }
HRESULT TYParamStr::NameToValue(LPCWSTR, VARIANT*) { return E_UNEXPECTED; }

uint32_t TYParamStr::GetSaveSize() const {
  const size_t chars = storage_ ? std::wcslen(storage_) : 0;
  return kSaveSize + 4 + static_cast<uint32_t>((chars + 1) * sizeof(wchar_t));
}

}  // namespace ModuleConfig
