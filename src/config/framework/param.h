// One named, typed parameter of a module's settings, reached by clients through IParamConfig. A parameter
// does not own its value: it is bound to one field of its owner's settings block, which holds the committed
// value, and keeps a pending value beside it so that several edits can be committed together. The
// configuration object creates its parameters, holds them and destroys them outright with itself.
#pragma once

#include <velquard/module_config.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "config/framework/valid_values.h"

namespace ModuleConfig {

class TYModuleConfig;

class TYBaseParam : public IParamConfig {
 public:
  TYBaseParam(const TYBaseParam&) = delete;
  TYBaseParam& operator=(const TYBaseParam&) = delete;
  virtual ~TYBaseParam() = default;

  // IUnknown: a parameter answers IUnknown only; its IParamConfig is handed out by the configuration object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IParamConfig: the checks and flags common to every type.
  HRESULT STDMETHODCALLTYPE SetVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE GetVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE GetParamID(GUID* id) override;
  HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetReadOnly(BOOL* readOnly) override;
  HRESULT STDMETHODCALLTYPE ValueToName(VARIANT* value, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE NameToValue(LPCWSTR name, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetRange(VARIANT* minimum, VARIANT* maximum, VARIANT* step) override;

  // The bytes this parameter adds to the persisted image's maximum size.
  virtual uint32_t GetSaveSize() const { return kSaveSize; }

  const GUID& Id() const { return *id_; }
  const char* Name() const { return name_; }
  bool IsReadOnly() const { return readOnly_; }
  bool IsVisible() const { return visible_; }
  bool IsNotPersisted() const { return notPersisted_; }
  bool IsPending() const { return pending_; }
  void SetPending(bool pending) { pending_ = pending; }
  // Loading a persisted image restores the flag without marking the parameter pending.
  void RestoreVisible(bool visible) { visible_ = visible; }

  // The list of valid values, created on first use.
  TYValidValues& ValidValues();
  const TYValidValues* GetValidValueList() const { return validValues_.get(); }

 protected:
  // Identifier, 16 bytes; type word, 2; value, up to 8; visible flag, 4; and slack for the widest type.
  static constexpr uint32_t kSaveSize = 36;

  TYBaseParam(TYModuleConfig* owner, const GUID* id, bool readOnly, const char* name, bool visible,
              bool notPersisted);
  // Hands a committed value to the owner, whose result decides whether the edit stays pending.
  HRESULT NotifyOwner();

  HRESULT CommonSetChecks(const VARIANT* value) const;

 private:
  std::atomic<ULONG> references_{1};
  TYModuleConfig* owner_;
  const GUID* id_;
  bool pending_ = false;
  const bool readOnly_;
  const char* name_;
  bool visible_;
  const bool notPersisted_;
  std::unique_ptr<TYValidValues> validValues_;
};

// How a field type crosses the interface (see the table of types in the framework's documentation).
template <typename T>
struct ParamTraits;

template <typename T>
class TYParamImpl final : public TYBaseParam {
 public:
  TYParamImpl(TYModuleConfig* owner, const GUID* id, bool readOnly, T defaultValue, T* field,
              const char* name, bool visible, bool notPersisted);

  HRESULT STDMETHODCALLTYPE SetValue(const VARIANT* value, BOOL commit) override;
  HRESULT STDMETHODCALLTYPE GetValue(VARIANT* value, BOOL committed) override;
  HRESULT STDMETHODCALLTYPE GetInfo(VARIANT* value, BSTR* valueName, BSTR* name, BOOL* readOnly,
                                    BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE GetDefault(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetValidValues(LONG* count, VARIANT* values, BSTR* names) override;

 private:
  T* field_;
  T cached_;
  T default_;
};

// A wide-string parameter over a buffer of the owner's.
class TYParamStr final : public TYBaseParam {
 public:
  TYParamStr(TYModuleConfig* owner, const GUID* id, bool readOnly, wchar_t* storage, size_t capacity,
             const wchar_t* defaultText, const char* name, bool visible, bool notPersisted);
  ~TYParamStr() override;

  HRESULT STDMETHODCALLTYPE SetValue(const VARIANT* value, BOOL commit) override;
  HRESULT STDMETHODCALLTYPE GetValue(VARIANT* value, BOOL committed) override;
  HRESULT STDMETHODCALLTYPE GetInfo(VARIANT* value, BSTR* valueName, BSTR* name, BOOL* readOnly,
                                    BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE GetDefault(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetValidValues(LONG* count, VARIANT* values, BSTR* names) override;
  HRESULT STDMETHODCALLTYPE ValueToName(VARIANT* value, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE NameToValue(LPCWSTR name, VARIANT* value) override;
  uint32_t GetSaveSize() const override;

 private:
  wchar_t* storage_;
  size_t capacity_;  // in characters, the terminator included
  BSTR pending_;
  BSTR default_;
};

}  // namespace ModuleConfig
