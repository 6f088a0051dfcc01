// The settings container of one module: its parameters in creation order, the listeners that hear of
// changes, the edit-then-commit protocol across all parameters, and persistence to a stream and to the
// registry. The embedding class answers IUnknown, decides which persisted versions it accepts and what a
// commit does (CheckVersion, ApplyChanges), and creates the parameters in its constructor.
#pragma once

#include <velquard/module_config.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "config/framework/param.h"

namespace ModuleConfig {

// The tag that opens every persisted image of the framework.
inline constexpr GUID kPersistenceTag = {
    0xea09fba1, 0x410c, 0x468a, {0x9d, 0xd3, 0x3a, 0xe1, 0x49, 0x36, 0x8b, 0x43}};

class TYModuleConfig : public IModuleConfig {
 public:
  TYModuleConfig(const CLSID* classId, uint32_t version);
  TYModuleConfig(const TYModuleConfig&) = delete;
  TYModuleConfig& operator=(const TYModuleConfig&) = delete;
  virtual ~TYModuleConfig();

  // IPersist, IPersistStream
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

  // IModuleConfig
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* id, const VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* id, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetParamConfig(const GUID* id, IParamConfig** param) override;
  HRESULT STDMETHODCALLTYPE IsSupported(const GUID* id) override;
  HRESULT STDMETHODCALLTYPE SetDefaults() override;
  HRESULT STDMETHODCALLTYPE GetParamIDs(LONG* count, GUID* ids) override;
  HRESULT STDMETHODCALLTYPE CommitChanges(VARIANT* reason) override;
  HRESULT STDMETHODCALLTYPE DiscardChanges() override;
  HRESULT STDMETHODCALLTYPE SaveToRegistry(HKEY root, BSTR path, BOOL perValue) override;
  HRESULT STDMETHODCALLTYPE LoadFromRegistry(HKEY root, BSTR path, BOOL perValue) override;
  HRESULT STDMETHODCALLTYPE AddListener(IModuleConfigListener* listener) override;
  HRESULT STDMETHODCALLTYPE RemoveListener(IModuleConfigListener* listener) override;

  // Owner hooks. CheckVersion: 0 when Version(), just read from a stream, is acceptable. ApplyChanges: the
  // listed parameters were committed; a failure keeps them pending.
  virtual HRESULT CheckVersion() = 0;
  virtual HRESULT ApplyChanges(uint32_t count, const GUID* ids, VARIANT* reason) = 0;

  const std::vector<std::unique_ptr<TYBaseParam>>& Params() const { return params_; }
  uint32_t Version() const { return version_; }

 protected:
  // Appends a parameter; the order of calls is the order of every walk and of the persisted image.
  template <typename P, typename... Args>
  P* AddParam(Args&&... args) {
    auto param = std::make_unique<P>(this, std::forward<Args>(args)...);
    P* raw = param.get();
    params_.push_back(std::move(param));
    return raw;
  }

 private:
  enum class Walk { Commit, Discard, Defaults };

  TYBaseParam* FindParam(const GUID* id) const;
  void NotifyListeners(uint32_t count, const GUID* ids);
  HRESULT RunWalk(Walk walk, VARIANT* reason);

  std::vector<std::unique_ptr<TYBaseParam>> params_;
  std::vector<IModuleConfigListener*> listeners_;
  const CLSID* classId_;
  uint32_t version_;
};

// Binds the container to one settings block of type T (the edited block).
template <typename T>
class TYModuleConfigImpl : public TYModuleConfig {
 public:
  TYModuleConfigImpl(const CLSID* classId, uint32_t version, T* settings)
      : TYModuleConfig(classId, version), settings_(settings) {}

 protected:
  T* Settings() const { return settings_; }

 private:
  T* settings_;
};

}  // namespace ModuleConfig
