// The demultiplexer's configuration: its eleven parameters bound to the edited settings block, the
// effective block that the engine and the navigation read, and the lock that orders the writers. The filter
// object derives from it, answers IUnknown for it and implements ApplyChanges (which copies the edited block
// into the effective one).
#pragma once

#include "dshow/crit_sec.h"

#include "config/framework/module_config.h"
#include "demux_engine/settings/econfig.h"

namespace ModuleConfig {
// The container bound to the demultiplexer's settings block.
class TYConfig : public TYModuleConfigImpl<DMX::EConfig> {
 public:
  using TYModuleConfigImpl::TYModuleConfigImpl;
};
}  // namespace ModuleConfig

namespace DMX {

class DemuxerConfig : public ModuleConfig::TYConfig {
 public:
  static constexpr uint32_t kSettingsVersion = 1;

  DemuxerConfig();

  HRESULT CheckVersion() override;

  // The effective block; callers read single fields through it without the lock (64-bit fields through
  // LoadSetting).
  EConfig* GetConfig();
  void CopyConfig(EConfig* out);
  // The engine's reports, written into both blocks.
  void SetStreamType(uint32_t type);
  void SetBaseTime(int64_t time);

 protected:
  // Copies the edited block into the effective one, under the settings lock.
  void CommitEditedBlock();
  CCritSec& SettingsLock() { return lock_; }

 private:
  void CreateParameters();

  CCritSec lock_;
  EConfig edited_;
  EConfig effective_;
};

// The base path of the settings below HKEY_CURRENT_USER.
HRESULT GetRegistryKeyPath(BSTR* out);

// Sets "Disable navigation", "Subpicture support" and "Init mode" from a block and commits them.
HRESULT WriteToConfig(const EConfig& config, IModuleConfig* target);
// Reads "Stream type", "Disable navigation", "Subpicture support" and "Init mode" into a block.
HRESULT ReadFromConfig(EConfig* config, IModuleConfig* source);

}  // namespace DMX
