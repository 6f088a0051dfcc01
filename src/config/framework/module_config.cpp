#include "config/framework/module_config.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "config/persistence/registry_forms.h"
#include "config/persistence/variant_stream.h"
#include "config/win/bstr.h"

namespace ModuleConfig {

TYModuleConfig::TYModuleConfig(const CLSID* classId, uint32_t version)
    : classId_(classId), version_(version) {}

TYModuleConfig::~TYModuleConfig() = default;

// --- IPersistStream ----------------------------------------------------------------------------------------

HRESULT TYModuleConfig::GetClassID(CLSID* classId) {
  *classId = *classId_;
  return S_OK;
}

HRESULT TYModuleConfig::IsDirty() { return S_FALSE; }

HRESULT TYModuleConfig::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  GUID tag = {};
  uint32_t version = 0;
  if (FAILED(ReadExact(stream, &tag, sizeof tag)) || FAILED(ReadExact(stream, &version, sizeof version)))
    return E_FAIL;
  const uint32_t previousVersion = version_;
  version_ = version;
  if (!IsEqualGUID(tag, kPersistenceTag) || CheckVersion() != 0) {
    version_ = previousVersion;
    return E_FAIL;
  }

  // The whole image is read before anything is applied, so that a cut or damaged stream changes nothing.
  struct Entry {
    GUID id;
    UniqueVariant value;
    uint32_t visible;
  };
  uint32_t count = 0;
  std::vector<std::unique_ptr<Entry>> entries;
  HRESULT hr = ReadExact(stream, &count, sizeof count);
  for (uint32_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    auto entry = std::make_unique<Entry>();
    hr = ReadExact(stream, &entry->id, sizeof entry->id);
    if (SUCCEEDED(hr)) hr = ReadVariant(stream, entry->value.Get());
    if (SUCCEEDED(hr)) hr = ReadExact(stream, &entry->visible, sizeof entry->visible);
    if (SUCCEEDED(hr)) entries.push_back(std::move(entry));
  }
  if (FAILED(hr)) {
    version_ = previousVersion;
    return E_FAIL;
  }

  for (auto& entry : entries) {
    TYBaseParam* param = FindParam(&entry->id);
    if (!param) continue;
    if (!param->IsNotPersisted()) param->SetValue(entry->value.Get(), FALSE);
    param->RestoreVisible(entry->visible != 0);
  }
  CommitChanges(nullptr);
  return S_OK;
}

HRESULT TYModuleConfig::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  const uint32_t writable = static_cast<uint32_t>(
      std::count_if(params_.begin(), params_.end(), [](const auto& p) { return !p->IsReadOnly(); }));
  HRESULT hr = WriteExact(stream, &kPersistenceTag, sizeof kPersistenceTag);
  if (SUCCEEDED(hr)) hr = WriteExact(stream, &version_, sizeof version_);
  if (SUCCEEDED(hr)) hr = WriteExact(stream, &writable, sizeof writable);
  for (const auto& param : params_) {
    if (FAILED(hr)) break;
    if (param->IsReadOnly()) continue;
    UniqueVariant value;
    param->GetValue(value.Get(), TRUE);
    const uint32_t visible = param->IsVisible() ? 1 : 0;
    hr = WriteExact(stream, &param->Id(), sizeof(GUID));
    if (SUCCEEDED(hr)) hr = WriteVariant(stream, value.Get());
    if (SUCCEEDED(hr)) hr = WriteExact(stream, &visible, sizeof visible);
  }
  return hr;
}

HRESULT TYModuleConfig::GetSizeMax(ULARGE_INTEGER* size) {
  uint32_t total = 24;
  for (const auto& param : params_) {
    if (!param->IsReadOnly()) total += param->GetSaveSize();
  }
  size->QuadPart = total;
  return S_OK;
}

// --- IModuleConfig -----------------------------------------------------------------------------------------

TYBaseParam* TYModuleConfig::FindParam(const GUID* id) const {
  if (!id) return nullptr;
  for (const auto& param : params_) {
    if (IsEqualGUID(param->Id(), *id)) return param.get();
  }
  return nullptr;
}

HRESULT TYModuleConfig::SetValue(const GUID* id, const VARIANT* value) {
  if (!id || !value) return E_POINTER;
  TYBaseParam* param = FindParam(id);
  return param ? param->SetValue(value, FALSE) : E_UNEXPECTED;
}

HRESULT TYModuleConfig::GetValue(const GUID* id, VARIANT* value) {
  if (!id || !value) return E_POINTER;
  // The caller's previous content is not released: the interface hands in an uninitialised VARIANT.
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
  TYBaseParam* param = FindParam(id);
  return param ? param->GetValue(value, TRUE) : E_INVALIDARG;
}

HRESULT TYModuleConfig::GetParamConfig(const GUID* id, IParamConfig** out) {
  if (!out) return E_POINTER;
  TYBaseParam* param = FindParam(id);
  if (!param) {
    *out = nullptr;
    return E_INVALIDARG;
  }
  param->AddRef();
  *out = param;
  return S_OK;
}

HRESULT TYModuleConfig::IsSupported(const GUID* id) {
  if (!id) return E_POINTER;
  return FindParam(id) ? S_OK : S_FALSE;
}

HRESULT TYModuleConfig::GetParamIDs(LONG* count, GUID* ids) {
  if (!count) return E_POINTER;
  const LONG total = static_cast<LONG>(params_.size());
  if (!ids || *count < total) {
    *count = total;
    return S_FALSE;
  }
  for (LONG i = 0; i < total; ++i) ids[i] = params_[static_cast<size_t>(i)]->Id();
  *count = total;
  return S_OK;
}

HRESULT TYModuleConfig::SetDefaults() { return RunWalk(Walk::Defaults, nullptr); }
HRESULT TYModuleConfig::CommitChanges(VARIANT* reason) { return RunWalk(Walk::Commit, reason); }
HRESULT TYModuleConfig::DiscardChanges() { return RunWalk(Walk::Discard, nullptr); }

// The frame shared by commit, discard and defaults: walk the parameters in creation order, record those the
// walk reports, hand the list to the owner and, when it accepts, clear their pending flags and tell the
// listeners.
HRESULT TYModuleConfig::RunWalk(Walk walk, VARIANT* reason) {
  std::vector<GUID> ids;
  std::vector<TYBaseParam*> recorded;
  try {
    ids.reserve(params_.size());
    recorded.reserve(params_.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  try {
    for (const auto& param : params_) {
      bool record = false;
      switch (walk) {
        case Walk::Commit: {
          const bool wasPending = param->IsPending();
          if (wasPending) {
            UniqueVariant value;
            param->GetValue(value.Get(), FALSE);
            param->SetValue(value.Get(), TRUE);
          }
          record = wasPending || param->IsReadOnly();
          break;
        }
        case Walk::Discard:
          if (param->IsPending()) {
            if (!param->IsReadOnly()) {
              UniqueVariant value;
              param->GetValue(value.Get(), TRUE);
              param->SetValue(value.Get(), FALSE);
            }
            record = true;
          }
          break;
        case Walk::Defaults:
          if (!param->IsReadOnly()) {
            UniqueVariant value;
            record =
                SUCCEEDED(param->GetDefault(value.Get())) && SUCCEEDED(param->SetValue(value.Get(), TRUE));
          }
          break;
      }
      if (record) {
        ids.push_back(param->Id());
        recorded.push_back(param.get());
      }
    }
    const uint32_t count = static_cast<uint32_t>(ids.size());
    if (HRESULT hr = ApplyChanges(count, ids.data(), reason); FAILED(hr)) return hr;
    for (TYBaseParam* param : recorded) param->SetPending(false);
    NotifyListeners(count, ids.data());
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void TYModuleConfig::NotifyListeners(uint32_t count, const GUID* ids) {
  for (IModuleConfigListener* listener : listeners_) {
    if (listener) listener->OnParamsChanged(count, ids);
  }
}

HRESULT TYModuleConfig::SaveToRegistry(HKEY root, BSTR path, BOOL perValue) {
  const std::string ansiPath = WideToAnsi(path);
  return perValue ? SaveValuesToRegistry(*this, root, ansiPath.c_str())
                  : SaveStreamToRegistry(*this, root, ansiPath.c_str());
}

HRESULT TYModuleConfig::LoadFromRegistry(HKEY root, BSTR path, BOOL perValue) {
  const std::string ansiPath = WideToAnsi(path);
  return perValue ? LoadValuesFromRegistry(*this, root, ansiPath.c_str())
                  : LoadStreamFromRegistry(*this, root, ansiPath.c_str());
}

HRESULT TYModuleConfig::AddListener(IModuleConfigListener* listener) {
  listeners_.push_back(listener);
  return S_OK;
}

HRESULT TYModuleConfig::RemoveListener(IModuleConfigListener* listener) {
  std::erase(listeners_, listener);
  return S_OK;
}

}  // namespace ModuleConfig
