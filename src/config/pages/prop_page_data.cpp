#include "config/pages/prop_page_data.h"

#include <cstring>
#include <string>

#include "config/win/bstr.h"

template class PropPageDataEnum<DMX::_eStreamType>;
template class PropPageDataEnum<DMX::EInitMode>;
template class PropPageDataEnum<bool>;

void PropPageDataBase::GetText(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // The parameter's own value gives the type in which its labels are looked up; the row's field gives
  // the value, which may not have reached the parameter yet.
  ModuleConfig::UniqueVariant value;
  if (FAILED(param_->GetValue(value.Get(), FALSE))) return;
  const uint32_t field = GetValue();
  switch (value->vt) {
    case VT_I4:
      value->lVal = static_cast<LONG>(field);
      break;
    case VT_UI4:
      value->ulVal = field;
      break;
    default:
      return;
  }
  ModuleConfig::UniqueBstr name;
  if (param_->ValueToName(value.Get(), name.Out()) != S_OK || !name.Get()) return;
  const std::string label = ModuleConfig::WideToAnsi(name.Get(), static_cast<int>(name.Length()));
  const size_t bytes = label.size() < size - 1 ? label.size() : size - 1;
  std::memcpy(buffer, label.data(), bytes);
  buffer[bytes] = '\0';
}
