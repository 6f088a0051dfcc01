#include "dshow/factory.h"

#include <new>
#include <string>

#include "dshow/com_ptr.h"
#include "dshow/filter_registration.h"

namespace {

// The class object of one factory table entry.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const CFactoryTemplate* entry) : entry_(entry) { dshow::ModuleObjects::Increment(); }
  ~ClassFactory() { dshow::ModuleObjects::Decrement(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++ref_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = --ref_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregator must ask for the inner unknown (COM's aggregation rule).
    if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
    try {
      HRESULT hr = S_OK;
      CUnknown* object = entry_->CreateInstance(outer, &hr);
      if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
      object->NonDelegatingAddRef();
      if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
      object->NonDelegatingRelease();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      dshow::ModuleObjects::Increment();
    } else {
      dshow::ModuleObjects::Decrement();
    }
    return S_OK;
  }

 private:
  const CFactoryTemplate* entry_;
  std::atomic<LONG> ref_{1};
};

// COM initialised for the calls of one registration, undone at the end when this call did it.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring ClsidKeyPath(const CLSID& clsid) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value) {
  const LONG r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  return HRESULT_FROM_WIN32(r);
}

HRESULT RegisterServer(const CFactoryTemplate& entry, const std::wstring& modulePath) {
  const std::wstring path = ClsidKeyPath(*entry.m_ClsID);
  RegKey clsidKey;
  LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, clsidKey.Out(),
                           nullptr);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  HRESULT hr = SetStringValue(clsidKey.Get(), nullptr, entry.m_Name ? entry.m_Name : L"");
  if (FAILED(hr)) return hr;
  RegKey server;
  r = RegCreateKeyExW(clsidKey.Get(), L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, server.Out(),
                      nullptr);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  hr = SetStringValue(server.Get(), nullptr, modulePath);
  if (FAILED(hr)) return hr;
  return SetStringValue(server.Get(), L"ThreadingModel", L"Both");
}

HRESULT UnregisterServer(const CFactoryTemplate& entry) {
  const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKeyPath(*entry.m_ClsID).c_str());
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(r);
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) ClassFactory(&g_Templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return dshow::ModuleObjects::Count() == 0 ? S_OK : S_FALSE; }

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_hInst = instance;
      for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
      }
      break;
    case DLL_PROCESS_DETACH:
      for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
      }
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI AMovieDllRegisterServer2(BOOL bRegister) {
  wchar_t module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(g_hInst, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  ComScope com;
  HRESULT result = S_OK;
  auto keep = [&result](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  };
  try {
    // Servers first on the way in, filters first on the way out: the mapper never names a class that
    // cannot be created.
    if (bRegister) {
      for (int i = 0; i < g_cTemplates; ++i) keep(RegisterServer(g_Templates[i], module));
    }
    for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i) {
      if (g_Templates[i].m_pAMovieSetup_Filter) {
        keep(dshow::RegisterFilterRecord(*g_Templates[i].m_pAMovieSetup_Filter, bRegister != FALSE));
      }
    }
    if (!bRegister) {
      for (int i = 0; i < g_cTemplates; ++i) keep(UnregisterServer(g_Templates[i]));
    }
  } catch (...) {
    keep(E_UNEXPECTED);
  }
  return result;
}
