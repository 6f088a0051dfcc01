#include "config/persistence/variant_stream.h"

#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "config/win/bstr.h"

namespace ModuleConfig {
namespace {

// No settings text is anywhere near this long; a larger length is damage, not data.
constexpr uint32_t kMaxTextBytes = 64 * 1024;

HRESULT WriteText(IStream* stream, BSTR text) {
  const UINT chars = text ? SysStringLen(text) : 0;
  const uint32_t bytes = text ? (chars + 1) * sizeof(wchar_t) : 0;
  if (HRESULT hr = WriteExact(stream, &bytes, sizeof bytes); FAILED(hr)) return hr;
  return bytes ? WriteExact(stream, text, bytes) : S_OK;
}

}  // namespace

unsigned ScalarSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

HRESULT ReadExact(IStream* stream, void* data, ULONG size) {
  ULONG read = 0;
  const HRESULT hr = stream->Read(data, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : STG_E_READFAULT;
}

HRESULT WriteExact(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  const HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_WRITEFAULT;
}

HRESULT WriteVariant(IStream* stream, const VARIANT* value) {
  const VARTYPE type = value->vt;
  if (HRESULT hr = WriteExact(stream, &type, sizeof type); FAILED(hr)) return hr;
  if (const unsigned size = ScalarSize(type)) return WriteExact(stream, &value->bVal, size);
  if (type == VT_DISPATCH || type == VT_UNKNOWN) return S_OK;
  if (type == VT_BSTR) return WriteText(stream, value->bstrVal);
  // Any other type goes out as its text, under its own type word.
  UniqueVariant text;
  if (HRESULT hr = VariantChangeType(text.Get(), const_cast<VARIANT*>(value), VARIANT_NOVALUEPROP, VT_BSTR);
      FAILED(hr))
    return hr;
  return WriteText(stream, text->bstrVal);
}

HRESULT ReadVariant(IStream* stream, VARIANT* value) {
  VariantClear(value);
  VARTYPE type = VT_EMPTY;
  if (HRESULT hr = ReadExact(stream, &type, sizeof type); FAILED(hr)) return hr;
  if (const unsigned size = ScalarSize(type)) {
    VARIANT scalar;
    VariantInit(&scalar);
    if (HRESULT hr = ReadExact(stream, &scalar.bVal, size); FAILED(hr)) return hr;
    scalar.vt = type;
    *value = scalar;
    return S_OK;
  }
  // Only scalars and strings are accepted: an interface, array or by-reference type word would make the
  // value a pointer taken from the stream.
  if (type != VT_BSTR) return E_INVALIDARG;
  uint32_t bytes = 0;
  if (HRESULT hr = ReadExact(stream, &bytes, sizeof bytes); FAILED(hr)) return hr;
  if (bytes == 0) {
    value->vt = VT_BSTR;
    value->bstrVal = nullptr;
    return S_OK;
  }
  if (bytes < sizeof(wchar_t) || bytes % sizeof(wchar_t) != 0 || bytes > kMaxTextBytes) return E_INVALIDARG;
  std::vector<wchar_t> text(bytes / sizeof(wchar_t));
  if (HRESULT hr = ReadExact(stream, text.data(), bytes); FAILED(hr)) return hr;
  if (text.back() != L'\0') return E_INVALIDARG;
  BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size() - 1));
  if (!string) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  value->bstrVal = string;
  return S_OK;
}

}  // namespace ModuleConfig
