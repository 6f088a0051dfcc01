#include "config/persistence/registry_forms.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/framework/module_config.h"
#include "config/win/bstr.h"
#include "config/win/registry_key.h"
#include "dshow/com_ptr.h"

namespace ModuleConfig {
namespace {

constexpr wchar_t kStreamName[] = L"SaveToRegistry";
constexpr DWORD kMaxTextValueBytes = 260;
constexpr DWORD kMaxValueNameBytes = 1024;
constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// How a VARTYPE of a committed value is stored as one registry value.
enum class RegistryShape { None, Word16, Byte8, Dword, Qword, Text };

RegistryShape ShapeOf(VARTYPE type) {
  switch (type) {
    case VT_I2:
    case VT_UI2:
      return RegistryShape::Word16;
    case VT_I4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
      return RegistryShape::Dword;
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
      return RegistryShape::Byte8;
    case VT_I8:
    case VT_UI8:
      return RegistryShape::Qword;
    case VT_BSTR:
      return RegistryShape::Text;
    default:
      return RegistryShape::None;
  }
}

bool Persists(const TYBaseParam& param, VARTYPE type) {
  return !param.IsReadOnly() && param.Name() && *param.Name() && !param.IsNotPersisted() && type >= VT_I2 &&
         type <= VT_HRESULT;
}

void WriteValue(HKEY key, const char* name, const VARIANT& value) {
  DWORD dword = 0;
  switch (ShapeOf(value.vt)) {
    case RegistryShape::Word16:
      dword = value.uiVal;
      break;
    case RegistryShape::Byte8:
      dword = value.bVal;
      break;
    case RegistryShape::Dword:
      dword = value.ulVal;
      break;
    case RegistryShape::Qword:
      RegSetValueExA(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value.ullVal), sizeof(uint64_t));
      return;
    case RegistryShape::Text: {
      if (!value.bstrVal || !*value.bstrVal) return;
      const std::string text = WideToAnsi(value.bstrVal);
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
      return;
    }
    case RegistryShape::None:
      return;
  }
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
}

// Reads the value named after the parameter into value, whose type the parameter's default gave.
bool ReadValue(HKEY key, const char* name, VARIANT* value) {
  DWORD type = 0;
  switch (ShapeOf(value->vt)) {
    case RegistryShape::Word16:
    case RegistryShape::Byte8:
    case RegistryShape::Dword: {
      DWORD size = 4;
      return RegQueryValueExA(key, name, nullptr, &type, &value->bVal, &size) == ERROR_SUCCESS;
    }
    case RegistryShape::Qword: {
      DWORD size = 8;
      return RegQueryValueExA(key, name, nullptr, &type, &value->bVal, &size) == ERROR_SUCCESS;
    }
    case RegistryShape::Text: {
      char text[kMaxTextValueBytes + 1] = {};
      DWORD size = kMaxTextValueBytes;
      if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return false;
      VariantClear(value);
      value->vt = VT_BSTR;
      value->bstrVal = AnsiToBstr(type == REG_SZ ? text : "");
      return true;
    }
    case RegistryShape::None:
      return false;
  }
  return false;
}

HRESULT CreateMemoryStorage(dshow::ComPtr<IStorage>& storage) {
  dshow::ComPtr<ILockBytes> bytes;
  if (HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.ReleaseAndGetAddressOf()); FAILED(hr))
    return hr;
  return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kStreamMode, 0,
                                      storage.ReleaseAndGetAddressOf());
}

HRESULT CopyStreamContents(IStream* destination, IStream* source) {
  STATSTG stat = {};
  if (HRESULT hr = source->Stat(&stat, STATFLAG_NONAME); FAILED(hr)) return hr;
  LARGE_INTEGER start = {};
  if (HRESULT hr = source->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(hr)) return hr;
  return source->CopyTo(destination, stat.cbSize, nullptr, nullptr);
}

HRESULT StreamToRegistryValue(IStream* stream, HKEY key) {
  STATSTG stat = {};
  if (HRESULT hr = stream->Stat(&stat, STATFLAG_DEFAULT); FAILED(hr)) return hr;
  const std::string name = WideToAnsi(stat.pwcsName);
  CoTaskMemFree(stat.pwcsName);
  dshow::ComPtr<IStream> memory;
  if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.ReleaseAndGetAddressOf()); FAILED(hr))
    return hr;
  if (HRESULT hr = CopyStreamContents(memory.Get(), stream); FAILED(hr)) return hr;
  HGLOBAL block = nullptr;
  if (HRESULT hr = GetHGlobalFromStream(memory.Get(), &block); FAILED(hr)) return hr;
  const void* data = GlobalLock(block);
  const LONG status =
      RegSetValueExA(key, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), GlobalSize(block));
  GlobalUnlock(block);
  return HRESULT_FROM_WIN32(status);
}

HRESULT RegistryValueToStream(IStream* stream, HKEY key) {
  STATSTG stat = {};
  if (HRESULT hr = stream->Stat(&stat, STATFLAG_DEFAULT); FAILED(hr)) return hr;
  const std::string name = WideToAnsi(stat.pwcsName);
  CoTaskMemFree(stat.pwcsName);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY)
    return S_OK;
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return S_OK;
  ULONG written = 0;
  return stream->Write(data.data(), size, &written);
}

void DeleteAllValues(HKEY key) {
  char name[kMaxValueNameBytes];
  for (;;) {
    DWORD length = sizeof name;
    if (RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return;
    if (RegDeleteValueA(key, name) != ERROR_SUCCESS) return;
  }
}

}  // namespace

HRESULT SaveValuesToRegistry(TYModuleConfig& config, HKEY root, const char* path) {
  UniqueHKey key;
  key.Create(root, path);
  for (const auto& param : config.Params()) {
    UniqueVariant value;
    if (FAILED(param->GetValue(value.Get(), TRUE)) || !Persists(*param, value->vt)) continue;
    if (key) WriteValue(key.Get(), param->Name(), *value.Get());
  }
  return S_OK;
}

HRESULT LoadValuesFromRegistry(TYModuleConfig& config, HKEY root, const char* path) {
  UniqueHKey key;
  key.Create(root, path);
  if (!key) return S_OK;
  // A value that is missing or unreadable keeps its default; one that was read and could not be taken (out
  // of memory) makes the load fail, so that nobody saves the defaults it left over the stored values.
  HRESULT result = S_OK;
  for (const auto& param : config.Params()) {
    UniqueVariant value;
    if (FAILED(param->GetDefault(value.Get())) || !Persists(*param, value->vt)) continue;
    if (!ReadValue(key.Get(), param->Name(), value.Get())) continue;
    const HRESULT taken = param->SetValue(value.Get(), TRUE);
    if (taken == E_OUTOFMEMORY && SUCCEEDED(result)) result = taken;
  }
  return result;
}

HRESULT SaveStreamToRegistry(TYModuleConfig& config, HKEY root, const char* path) {
  dshow::ComPtr<IStorage> storage;
  if (FAILED(CreateMemoryStorage(storage))) return E_FAIL;
  {
    dshow::ComPtr<IStream> stream;
    if (SUCCEEDED(storage->CreateStream(kStreamName, kStreamMode, 0, 0, stream.ReleaseAndGetAddressOf()))) {
      if (HRESULT hr = config.Save(stream.Get(), FALSE); FAILED(hr)) return hr;
    }
  }
  UniqueHKey key;
  bool created = false;
  if (LONG status = key.Create(root, path, &created); status != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(status);
  if (!created) DeleteAllValues(key.Get());
  dshow::ComPtr<IEnumSTATSTG> elements;
  if (HRESULT hr = storage->EnumElements(0, nullptr, 0, elements.ReleaseAndGetAddressOf()); FAILED(hr))
    return hr;
  STATSTG element = {};
  while (elements->Next(1, &element, nullptr) == S_OK) {
    dshow::ComPtr<IStream> stream;
    const HRESULT opened =
        storage->OpenStream(element.pwcsName, nullptr, kStreamMode, 0, stream.ReleaseAndGetAddressOf());
    CoTaskMemFree(element.pwcsName);
    if (FAILED(opened)) continue;
    if (HRESULT hr = StreamToRegistryValue(stream.Get(), key.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT LoadStreamFromRegistry(TYModuleConfig& config, HKEY root, const char* path) {
  dshow::ComPtr<IStorage> storage;
  if (FAILED(CreateMemoryStorage(storage))) return E_FAIL;
  UniqueHKey key;
  bool created = false;
  if (key.Create(root, path, &created) != ERROR_SUCCESS || created) return E_UNEXPECTED;
  for (DWORD index = 0;; ++index) {
    char name[kMaxValueNameBytes];
    DWORD length = sizeof name;
    if (RegEnumValueA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    UniqueBstr wide(AnsiToBstr(name));
    dshow::ComPtr<IStream> stream;
    if (FAILED(storage->CreateStream(wide.Get(), STGM_CREATE | kStreamMode, 0, 0,
                                     stream.ReleaseAndGetAddressOf())))
      continue;
    RegistryValueToStream(stream.Get(), key.Get());
  }
  dshow::ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(kStreamName, nullptr, kStreamMode, 0, stream.ReleaseAndGetAddressOf())))
    return E_UNEXPECTED;
  return config.Load(stream.Get());
}

}  // namespace ModuleConfig
