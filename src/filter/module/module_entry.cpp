// The COM server: the five classes it serves, the filter registration records, the creation functions of
// the filter object, the module entry and the self-registration entry points.
#include <velquard/class_ids.h>

#include <uuids.h>

#include <cstdio>
#include <new>
#include <string>

#include "config/demuxer_config.h"
#include "config/pages/prop_page_about.h"
#include "config/pages/prop_page_main.h"
#include "config/win/bstr.h"
#include "dshow/factory.h"
#include "filter/demuxer/demuxer_filter.h"
#include "filter/input/demuxer_pin_input.h"
#include "filter/module/registration.h"

namespace DMX {
namespace {

constexpr wchar_t kDemultiplexerName[] = L"Tessaryn MPEG Demultiplexer";
constexpr wchar_t kStreamParserName[] = L"Tessaryn Stream Parser";
constexpr DWORD kDemultiplexerMerit = MERIT_PREFERRED + 0x200;
constexpr DWORD kStreamParserMerit = MERIT_UNLIKELY;
constexpr size_t kKeyPathLength = 260;

const REGPINTYPES kAudioOutputTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
};
const REGPINTYPES kVideoOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Video},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
};

// The mapper's pin record names its pin through a non-const pointer that it only reads.
LPWSTR PinName(const wchar_t* name) { return const_cast<LPWSTR>(name); }

const AMOVIESETUP_PIN kSetupPins[] = {
    {PinName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, kAcceptedInputTypeCount,
     kAcceptedInputTypes},
    {PinName(L"Audio Output"), FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 4, kAudioOutputTypes},
    {PinName(L"Video Output"), FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 2, kVideoOutputTypes},
};

// An instance of the filter, the stream parser's mode set after Init: both load the same settings.
CUnknown* CreateFilter(IUnknown* outer, HRESULT* phr, bool streamParser) {
  DemuxerFilter* filter = DemuxerFilter::Create(outer, phr);
  if (filter && streamParser) filter->SetStreamParser();
  return filter;
}

// "Filter\{class id}" under HKEY_CLASSES_ROOT.
bool DemultiplexerKey(char (&out)[64]) {
  wchar_t text[39] = {};
  if (StringFromGUID2(velquard::CLSID_Demultiplexer, text, 39) == 0) return false;
  std::snprintf(out, sizeof(out), "Filter\\%ls", text);
  return true;
}

}  // namespace

const AMOVIESETUP_FILTER kDemultiplexerSetup = {&velquard::CLSID_Demultiplexer, kDemultiplexerName,
                                                kDemultiplexerMerit, 3, kSetupPins};
const AMOVIESETUP_FILTER kStreamParserSetup = {&velquard::CLSID_StreamParser, kStreamParserName,
                                               kStreamParserMerit, 3, kSetupPins};

CUnknown* CALLBACK CreateDemultiplexerInstance(IUnknown* outer, HRESULT* phr) {
  return CreateFilter(outer, phr, false);
}

CUnknown* CALLBACK CreateStreamParserInstance(IUnknown* outer, HRESULT* phr) {
  return CreateFilter(outer, phr, true);
}

BOOL DeleteKeyTree(HKEY root, const wchar_t* path) {
  std::wstring key = path;
  if (key.size() >= kKeyPathLength) return FALSE;
  if (RegDeleteKeyW(root, key.c_str()) == ERROR_SUCCESS) return TRUE;
  HKEY open = nullptr;
  const LONG status = RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &open);
  if (status == ERROR_FILE_NOT_FOUND) {
    std::printf("Key not found.\n");
    return TRUE;
  }
  if (status != ERROR_SUCCESS) {
    std::printf("Error opening key.\n");
    return FALSE;
  }
  const size_t base = key.size();
  if (key.empty() || key.back() != L'\\') key += L'\\';
  // Index 0 each round: the subkey deleted in the previous round is gone.
  for (;;) {
    wchar_t name[kKeyPathLength] = {};
    DWORD length = kKeyPathLength;
    if (RegEnumKeyExW(open, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // A path that would not fit is not followed; the key then stays, and so does its parent.
    if (!DeleteKeyTree(root, (key + name).c_str())) break;
  }
  key.resize(base);
  RegCloseKey(open);
  return RegDeleteKeyW(root, key.c_str()) == ERROR_SUCCESS;
}

void DeleteSettingsTree() {
  try {
    ModuleConfig::UniqueBstr path;
    if (SUCCEEDED(GetRegistryKeyPath(path.Out()))) DeleteKeyTree(HKEY_CURRENT_USER, path.Get());
  } catch (...) {
  }
}

}  // namespace DMX

CFactoryTemplate g_Templates[] = {
    {L"Tessaryn MPEG Demultiplexer", &velquard::CLSID_Demultiplexer, DMX::CreateDemultiplexerInstance,
     nullptr, &DMX::kDemultiplexerSetup},
    {L"Tessaryn Stream Parser", &velquard::CLSID_StreamParser, DMX::CreateStreamParserInstance, nullptr,
     &DMX::kStreamParserSetup},
    {L"Settings", &velquard::CLSID_SettingsPage, PropPageMain::CreateInstance, nullptr, nullptr},
    {L"About", &velquard::CLSID_AboutPageDemultiplexer, PropPageAbout::CreateDemuxerAbout, nullptr, nullptr},
    {L"About", &velquard::CLSID_AboutPageStreamParser, PropPageAbout::CreateParserAbout, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      g_hInst = instance;
      // Once loaded, the module stays until the process ends. The thread runtime that it links in takes a
      // thread-local slot at every load and never gives it back; a host that frees the module after each
      // file (CoFreeUnusedLibraries, COM going down between files) would lose a slot a file and be ended
      // by the runtime when, about a thousand files later, none is left. Unloading still reports truly
      // whether any object lives (DllCanUnloadNow); freeing the module merely leaves it where it is.
      HMODULE self = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&DllMain), &self);
      return DllEntryPoint(instance, reason, reserved);
    }
    case DLL_PROCESS_DETACH:
      return DllEntryPoint(instance, reason, reserved);
    default:
      return TRUE;
  }
}

STDAPI DllRegisterServer() {
  DMX::DeleteSettingsTree();
  const HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (FAILED(hr)) return E_FAIL;
  char key[64];
  if (!DMX::DemultiplexerKey(key)) return hr;
  HKEY created = nullptr;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, key, &created) == ERROR_SUCCESS) RegCloseKey(created);
  return hr;
}

STDAPI DllUnregisterServer() {
  DMX::DeleteSettingsTree();
  const HRESULT hr = AMovieDllRegisterServer2(FALSE);
  if (FAILED(hr)) return hr;
  char key[64];
  if (!DMX::DemultiplexerKey(key)) return hr;
  RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
  return hr;
}
