/*
 * Holds the demultiplexer's settings in two blocks: the parameters write to an edited one, and the
 * running filter reads an effective one. A commit copies the first over the second under a lock,
 * so a group of edits takes effect together. Values the filter finds out for itself, the stream
 * type and the base time, go into both blocks at once. Two free functions carry a few of the
 * settings between a plain EConfig and any IModuleConfig.
 */
#include "config/demuxer_config.h"

#include <velquard/class_ids.h>

#include <oleauto.h>

#include "config/win/bstr.h"

namespace DMX {
namespace {

using ModuleConfig::TYLimitImpl;
using ModuleConfig::TYParamImpl;
namespace param = velquard::param;

constexpr char kRegistryVendor[] = "Software\\Tessaryn\\";
constexpr char kRegistryProduct[] = "Tessaryn MPEG Demultiplexer";

struct Visibility {
  bool readOnly;
  bool visible;
  bool notPersisted;
};
// Writable, shown and persisted; kHidden differs only in not being shown.
constexpr Visibility kEditable{false, true, false};
constexpr Visibility kHidden{false, false, false};

void AddOnOff(ModuleConfig::TYBaseParam* p) {
  p->ValidValues().Add(std::make_unique<TYLimitImpl<bool>>("On", true));
  p->ValidValues().Add(std::make_unique<TYLimitImpl<bool>>("Off", false));
}

}  // namespace

// The parameters are bound to fields of edited_, so both blocks are then set to defaults directly,
// and readers of effective_ need no first commit.
DemuxerConfig::DemuxerConfig()
    : ModuleConfig::TYConfig(&velquard::CLSID_Demultiplexer, kSettingsVersion, &edited_) {
  CreateParameters();
  edited_.SetToDefaults();
  effective_.SetToDefaults();
}

// The table of parameters, in the order of every walk and of the persisted image.
void DemuxerConfig::CreateParameters() {
  // A switch defaults to off and accepts the names "On" and "Off". The trailing arguments of
  // AddParam are the visible and not-persisted flags, in that order, here and in the calls below.
  auto addSwitch = [this](const GUID& id, bool* field, const char* name, Visibility v) {
    AddOnOff(AddParam<TYParamImpl<bool>>(&id, v.readOnly, false, field, name, v.visible, v.notPersisted));
  };

  auto* streamType = AddParam<TYParamImpl<_eStreamType>>(&param::StreamType, true, ST_UNKNOWN,
                                                         &edited_.StreamType, "Stream type", true, true);
  // Each name is paired with its index as the value, so kStreamTypeNames must stay in the order of
  // the _eStreamType numbers.
  for (uint32_t i = 0; i < kStreamTypeCount; ++i)
    streamType->ValidValues().Add(std::make_unique<TYLimitImpl<unsigned long>>(kStreamTypeNames[i], i));

  addSwitch(param::SubpictureSupport, &edited_.SubpictureSupport, "Subpicture support", kEditable);

  auto* initMode = AddParam<TYParamImpl<EInitMode>>(&param::InitMode, false, IM_NORMAL, &edited_.InitMode,
                                                    "Init mode", true, false);
  initMode->ValidValues().Add(std::make_unique<TYLimitImpl<unsigned long>>("Normal", IM_NORMAL));
  initMode->ValidValues().Add(std::make_unique<TYLimitImpl<unsigned long>>("Simple", IM_SIMPLE));

  // The field is accessed as an unsigned long, 32 bits on Windows, so it must keep that width.
  AddParam<TYParamImpl<unsigned long>>(&param::InitDataLength, false, EConfig::kDefaultInitDataLength,
                                       reinterpret_cast<unsigned long*>(&edited_.InitDataLength),
                                       "Init data length", true, false);
  addSwitch(param::DisableNavigationScan, &edited_.DisableNavigationScan, "Disable navigation scan",
            kEditable);
  addSwitch(param::DisableNavigation, &edited_.DisableNavigation, "Disable navigation", kEditable);
  addSwitch(param::AlwaysPTSNavigation, &edited_.AlwaysPTSNavigation, "Always PTS navigation", kHidden);
  addSwitch(param::DisableNavigationInitScan, &edited_.DisableNavigationInitScan,
            "Disable navigation init scan", kEditable);
  // TIME_NONE stands for no duration given. The value is writable but neither shown nor persisted,
  // since it belongs to one input.
  AddParam<TYParamImpl<int64_t>>(&param::ExternalSpecifiedDuration, false, SPL::TIME_NONE,
                                 &edited_.ExternalSpecifiedDuration, "External specified duration", false,
                                 true);
  AddParam<TYParamImpl<int64_t>>(&param::PTSJumpThreshold, false, EConfig::kDefaultPTSJumpThreshold,
                                 &edited_.PTSJumpThreshold, "PTS jump threshold", false, false);
  AddParam<TYParamImpl<int64_t>>(&param::BaseTime, true, SPL::TIME_NONE, &edited_.BaseTime, "Base time",
                                 false, true);
}

// Requires an exact match: settings of an older and of a newer version fail alike.
HRESULT DemuxerConfig::CheckVersion() { return Version() == kSettingsVersion ? S_OK : E_FAIL; }

EConfig* DemuxerConfig::GetConfig() {
  // Passing through the lock orders the caller after a writer that is copying the block.
  { std::lock_guard guard(lock_); }
  return &effective_;
}

// Gives the caller a snapshot taken under the lock, so a commit on another thread cannot leave it
// with a mix of old and new fields.
void DemuxerConfig::CopyConfig(EConfig* out) {
  std::lock_guard guard(lock_);
  out->CopyFrom(effective_);
}

// Writes both blocks. With effective_ alone, the next commit would copy the stale type back from
// edited_; with edited_ alone, readers would not see it until a commit.
void DemuxerConfig::SetStreamType(uint32_t type) {
  std::lock_guard guard(lock_);
  edited_.StreamType = static_cast<_eStreamType>(type);
  effective_.StreamType = static_cast<_eStreamType>(type);
}

void DemuxerConfig::SetBaseTime(int64_t time) {
  std::lock_guard guard(lock_);
  StoreSetting(edited_.BaseTime, time);
  StoreSetting(effective_.BaseTime, time);
}

// Copies the whole block, not just changed fields. edited_ keeps its contents, so later edits
// build on what was committed.
void DemuxerConfig::CommitEditedBlock() {
  std::lock_guard guard(lock_);
  effective_.CopyFrom(edited_);
}

// Returns the path without a root key, as a new string for the caller. The vendor part ends in a
// backslash, so the two parts join as they are.
HRESULT GetRegistryKeyPath(BSTR* out) {
  if (!out) return E_POINTER;
  const std::string path = std::string(kRegistryVendor) + kRegistryProduct;
  *out = ModuleConfig::AnsiToBstr(path.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Passes on just three settings, then commits them together. A failed SetValue returns before the
// commit, with the earlier values set but not committed by this call.
HRESULT WriteToConfig(const EConfig& config, IModuleConfig* target) {
  if (!target) return E_INVALIDARG;
  auto setSwitch = [target](const GUID& id, bool on) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return target->SetValue(&id, &v);
  };
  if (HRESULT hr = setSwitch(param::DisableNavigation, config.DisableNavigation); FAILED(hr)) return hr;
  if (HRESULT hr = setSwitch(param::SubpictureSupport, config.SubpictureSupport); FAILED(hr)) return hr;
  VARIANT mode;
  VariantInit(&mode);
  mode.vt = VT_I4;
  mode.lVal = static_cast<LONG>(config.InitMode);
  if (HRESULT hr = target->SetValue(&param::InitMode, &mode); FAILED(hr)) return hr;
  VARIANT reason;
  VariantInit(&reason);
  if (HRESULT hr = target->CommitChanges(&reason); FAILED(hr)) return hr;
  // Any success code of the commit, S_FALSE included, is reported as S_OK.
  return S_OK;
}

HRESULT ReadFromConfig(EConfig* config, IModuleConfig* source) {
  if (!config || !source) return E_INVALIDARG;
  VARIANT v;
  source->GetValue(&param::StreamType, &v);
  config->StreamType = static_cast<_eStreamType>(v.lVal);
  auto readSwitch = [source](const GUID& id, bool* out) {
    VARIANT value;
    const HRESULT hr = source->GetValue(&id, &value);
    // Looks at the low 16 bits only, where boolVal overlays lVal. VARIANT_TRUE reads as 0xFFFF and
    // a VT_I4 of 1 as 1, both on; a VT_BOOL of false with 0x1234 left in the upper half still
    // reads as 0, off.
    if (SUCCEEDED(hr)) *out = (value.lVal & 0xFFFF) != 0;
    return hr;
  };
  // Fields are stored one at a time, so a failure from here on leaves those already read in
  // config.
  if (HRESULT hr = readSwitch(param::DisableNavigation, &config->DisableNavigation); FAILED(hr)) return hr;
  if (HRESULT hr = readSwitch(param::SubpictureSupport, &config->SubpictureSupport); FAILED(hr)) return hr;
  if (HRESULT hr = source->GetValue(&param::InitMode, &v); FAILED(hr)) return hr;
  config->InitMode = static_cast<EInitMode>(v.lVal);
  return S_OK;
}

}  // namespace DMX
