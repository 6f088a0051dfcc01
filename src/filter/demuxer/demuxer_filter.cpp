/*
 * Builds and tears down the filter, answers its COM interfaces, moves it between stopped, paused
 * and running, and carries its settings between the registry and the engine. Create makes the
 * object and runs Init, which builds the input pin before the navigation that takes a pointer to
 * it. Pause from stopped activates the outputs ahead of the input, while Stop quiets the input
 * first. Loading leaves a flag that decides whether the destructor writes the settings back.
 */
#include "filter/demuxer/demuxer_filter.h"

#include <velquard/class_ids.h>

#include <cwchar>
#include <new>

#include "config/persistence/registry_forms.h"
#include "config/win/bstr.h"
#include "filter/input/demuxer_pin_input.h"
#include "filter/module/registration.h"
#include "filter/output/demuxer_pin_output.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {
namespace {

constexpr wchar_t kVendorInfo[] = L"Tessaryn, https://www.example.com/";
constexpr char kDefaultKeyName[] = "Default";

// The array's type carries its length: sizeof(text) gives the bytes to allocate and N the
// characters to copy, both with the terminating null. The caller owns the copy and frees it with
// CoTaskMemFree.
template <size_t N>
HRESULT CopyToTaskMemory(const wchar_t (&text)[N], LPWSTR* out) {
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(text)));
  if (!*out) return E_OUTOFMEMORY;
  wmemcpy(*out, text, N);
  return S_OK;
}

// The settings key path below HKEY_CURRENT_USER joined with one subkey name.
std::string SettingsSubkey(const std::string& name) {
  ModuleConfig::UniqueBstr base;
  // An empty string means that there is no key path; LoadSettings and SaveSettings test for it
  // before they touch the registry.
  if (FAILED(GetRegistryKeyPath(base.Out()))) return {};
  return ModuleConfig::WideToAnsi(base.Get()) + "\\" + name;
}

}  // namespace

DemuxerFilter::DemuxerFilter(IUnknown* outer, HRESULT* phr)
    : CBaseFilter(nullptr, outer, &filterLock_, velquard::CLSID_Demultiplexer, phr),
      dispatcher_(this),
      registry_(static_cast<DemuxerIMPEGSplitterSeeking*>(this)) {}

DemuxerFilter* DemuxerFilter::Create(IUnknown* outer, HRESULT* phr) {
  // Declared outside the guarded call, so a filter whose construction or Init failed is destroyed
  // when this function returns; release hands a good one to the caller.
  std::unique_ptr<DemuxerFilter> filter;
  *phr = SPL::Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    filter.reset(new (std::nothrow) DemuxerFilter(outer, &hr));
    if (!filter) return E_OUTOFMEMORY;
    return FAILED(hr) ? hr : filter->Init();
  });
  return FAILED(*phr) ? nullptr : filter.release();
}

HRESULT DemuxerFilter::Init() {
  // The members' constructors allocate too: whatever they throw becomes the result.
  return SPL::Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    input_.reset(new (std::nothrow) DemuxerPinInput(this, &hr));
    if (!input_) return E_OUTOFMEMORY;
    navigation_.reset(new (std::nothrow)
                          FilterNavigation(this, &registry_, input_.get(), GetOwner(), &filterLock_));
    if (!navigation_) return E_OUTOFMEMORY;
    // Tests what the input pin's constructor reported. Returning here leaves settingsLoaded_
    // false, so the destructor saves nothing.
    if (FAILED(hr)) return hr;
    LoadSettings();
    return S_OK;
  });
}

DemuxerFilter::~DemuxerFilter() {
  // The lock object is local to the destructor's body, so it lets go before the member filterLock_
  // is destroyed.
  CAutoLock lock(&filterLock_);
  RemoveAllPins();
  // The entries' navigation objects go before the navigation that made them.
  registry_.Clear();
  input_.reset();
  navigation_.reset();
  // An exception that left a destructor would end the process, so saving runs guarded and its
  // result is dropped.
  SPL::Guarded([&] {
    SaveSettings();
    return S_OK;
  });
}

STDMETHODIMP DemuxerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == velquard::IID_IMPEGSplitterSeeking) {
    return GetInterface(static_cast<IMPEGSplitterSeeking*>(this), ppv);
  }
  if (riid == IID_IPersist || riid == IID_IPersistStream || riid == velquard::IID_IModuleConfig) {
    return GetInterface(static_cast<IModuleConfig*>(this), ppv);
  }
  // The navigation is null until Init has made it. An answer other than S_OK falls through to the
  // base class.
  if (navigation_ && navigation_->QueryIndex(riid, ppv) == S_OK) return S_OK;
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int DemuxerFilter::GetPinCount() { return outPins_.Count() + 1; }

// Pin 0 is the input and the outputs follow it: n = 3 is output 2 of the list.
CBasePin* DemuxerFilter::GetPin(int n) {
  if (n == 0) return input_.get();
  return outPins_.GetPin(n - 1);
}

const AMOVIESETUP_FILTER* DemuxerFilter::GetSetupData() { return &kDemultiplexerSetup; }

// The mode flag is set after construction, so the class is chosen at each call and not taken from
// the identifier given to the base constructor.
STDMETHODIMP DemuxerFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = streamParser_ ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer;
  return S_OK;
}

HRESULT DemuxerFilter::StartStreaming() {
  // Each output first, then the input; what was activated is undone when a later step fails, so that a
  // filter that cannot stream stays stopped.
  const int count = outPins_.Count();
  HRESULT hr = S_OK;
  int activated = 0;
  for (; activated < count; ++activated) {
    hr = outPins_.GetPin(activated)->Active();
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) {
    CAutoLock receive(&receiveLock_);
    ResetParsing();
    // An unconnected input is no failure: the filter still pauses, with hr left at S_OK.
    if (input_->IsConnected()) hr = input_->Active();
    if (SUCCEEDED(hr)) {
      m_State = State_Paused;
      return S_OK;
    }
    input_->Inactive();
    ResetParsing();
  }
  // The pin that failed is not counted in activated: if the second of three outputs fails,
  // activated is 1 and output 0 alone is deactivated.
  for (int i = 0; i < activated; ++i) outPins_.GetPin(i)->Inactive();
  return hr;
}

STDMETHODIMP DemuxerFilter::Pause() {
  CAutoLock lock(&filterLock_);
  try {
    if (m_State == State_Stopped) {
      // Cleared before streaming starts, because OnStreamError stays silent while the flag is set.
      stopping_ = false;
      if (HRESULT hr = StartStreaming(); FAILED(hr)) return hr;
    } else {
      m_State = State_Paused;
    }
    // m_State is already State_Paused when the base class runs.
    return CBaseFilter::Pause();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

STDMETHODIMP DemuxerFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(&filterLock_);
  return CBaseFilter::Run(start);
}

STDMETHODIMP DemuxerFilter::Stop() {
  CAutoLock lock(&filterLock_);
  if (m_State == State_Stopped) return S_OK;
  // The worker stops before the receive lock is taken, so that it can finish the buffer it hands over.
  stopping_ = true;
  // With stopping_ already set, an error met while the input shuts down sends neither
  // EC_ERRORABORT nor an end of stream.
  input_->Inactive();
  CAutoLock receive(&receiveLock_);
  outPins_.DeactivateAll();
  ResetParsing();
  m_State = State_Stopped;
  return S_OK;
}

STDMETHODIMP DemuxerFilter::QueryVendorInfo(LPWSTR* info) {
  if (!info) return E_POINTER;
  return CopyToTaskMemory(kVendorInfo, info);
}

STDMETHODIMP DemuxerFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  const ULONG count = streamParser_ ? 1 : 2;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
  if (!pages->pElems) {
    // A failed call leaves an empty list, not a count without its array.
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = count;
  if (streamParser_) {
    pages->pElems[0] = velquard::CLSID_AboutPageStreamParser;
  } else {
    pages->pElems[0] = velquard::CLSID_AboutPageDemultiplexer;
    pages->pElems[1] = velquard::CLSID_SettingsPage;
  }
  return S_OK;
}

HRESULT DemuxerFilter::SetValue(const GUID* id, const VARIANT* value) {
  std::lock_guard guard(SettingsLock());
  if (!id) return E_POINTER;
  return TYModuleConfig::SetValue(id, value);
}

HRESULT DemuxerFilter::GetValue(const GUID* id, VARIANT* value) {
  std::lock_guard guard(SettingsLock());
  return TYModuleConfig::GetValue(id, value);
}

HRESULT DemuxerFilter::ApplyChanges(uint32_t, const GUID*, VARIANT*) {
  std::lock_guard guard(SettingsLock());
  // The edited block must become the effective one first, since the registry is then given the
  // effective settings.
  CommitEditedBlock();
  registry_.ApplySettings(*DemuxerConfig::GetConfig());
  return S_OK;
}

const EConfig* DemuxerFilter::GetConfig() const {
  // The qualified name selects the base class's version; a plain GetConfig() would find this
  // override again and recurse without end.
  return const_cast<DemuxerFilter*>(this)->DemuxerConfig::GetConfig();
}

std::string DemuxerFilter::HostKeyPath() const {
  wchar_t module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  // A return equal to the buffer size means that the path was cut off, so its last part could not
  // be relied on as the program's name.
  if (length == 0 || length >= MAX_PATH) return {};
  const wchar_t* slash = wcsrchr(module, L'\\');
  if (!slash || slash[1] == L'\0') return {};
  // For C:\Apps\player.exe the text after the last backslash is player.exe, which becomes the
  // subkey's name.
  return SettingsSubkey(ModuleConfig::WideToAnsi(slash + 1));
}

void DemuxerFilter::LoadSettings() {
  const std::string host = HostKeyPath();
  HKEY key = nullptr;
  HRESULT loaded = S_OK;
  // The key is opened just to learn whether it exists. On a program's first run it does not, so
  // the shared default key is read instead; the save at destruction writes the program's own key,
  // which the next run finds.
  if (!host.empty() && RegOpenKeyExA(HKEY_CURRENT_USER, host.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    loaded = ModuleConfig::LoadValuesFromRegistry(*this, HKEY_CURRENT_USER, host.c_str());
  } else {
    const std::string path = SettingsSubkey(kDefaultKeyName);
    if (!path.empty()) {
      loaded = ModuleConfig::LoadValuesFromRegistry(*this, HKEY_CURRENT_USER, path.c_str());
      if (SUCCEEDED(loaded)) ModuleConfig::SaveValuesToRegistry(*this, HKEY_CURRENT_USER, path.c_str());
    }
  }
  // Runs even after a failed load, so whatever did arrive is committed along with the defaults.
  const HRESULT committed = CommitChanges(nullptr);
  // Values that did not all arrive are no settings of the user's to save back.
  settingsLoaded_ = SUCCEEDED(loaded) && SUCCEEDED(committed);
}

void DemuxerFilter::SaveSettings() {
  if (!settingsLoaded_) return;
  const std::string host = HostKeyPath();
  if (!host.empty()) ModuleConfig::SaveValuesToRegistry(*this, HKEY_CURRENT_USER, host.c_str());
}

CSequentialAllocator* DemuxerFilter::GetInputAllocator() {
  return input_ ? input_->GetAllocatorObject() : nullptr;
}

bool DemuxerFilter::GetFrameDuration(const SPL::StreamKey& key, uint32_t* duration) {
  const SRStream* stream = registry_.FindStream(key);
  // For an unknown stream *duration is left as the caller had it.
  if (!stream) return false;
  *duration = stream->GetFrameDuration();
  return true;
}

bool DemuxerFilter::IsNavigationDisabled() { return GetConfig()->DisableNavigation; }

HRESULT DemuxerFilter::QuerySeeking(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return navigation_ ? navigation_->QuerySeeking(riid, ppv) : E_NOINTERFACE;
}

void DemuxerFilter::SetRate(double rate) {
  CAutoLock lock(&filterLock_);
  outPins_.ApplyRate(rate);
}

}  // namespace DMX
