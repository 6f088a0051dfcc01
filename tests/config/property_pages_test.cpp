// The About and Settings pages in the system's property frame and in a frame window of the test's own,
// driven with window messages, over a COM object that answers IModuleConfig the way the filter does: the
// demultiplexer's configuration with a commit that makes the edited block effective.
#include <gtest/gtest.h>
#include <objbase.h>
#include <olectl.h>
#include <windows.h>

#include <commctrl.h>
#include <velquard/class_ids.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/demuxer_config.h"
#include "config/pages/prop_page_about.h"
#include "config/pages/prop_page_main.h"
#include "config/win/registry_key.h"
#include "dshow/com_ptr.h"
#include "dshow/factory.h"

namespace {
// The Settings page that the property frame created last; the frame thread's relay window applies it.
PropPageMain* g_lastSettingsPage = nullptr;

CUnknown* CALLBACK CreateRecordedSettingsPage(IUnknown* outer, HRESULT* result) {
  CUnknown* page = PropPageMain::CreateInstance(outer, result);
  g_lastSettingsPage = static_cast<PropPageMain*>(page);
  return page;
}
}  // namespace

// The module's factory table, as the filter module will serve the pages.
CFactoryTemplate g_Templates[] = {
    {L"Settings", &velquard::CLSID_SettingsPage, CreateRecordedSettingsPage, nullptr, nullptr},
    {L"About", &velquard::CLSID_AboutPageDemultiplexer, PropPageAbout::CreateDemuxerAbout, nullptr, nullptr},
    {L"About", &velquard::CLSID_AboutPageStreamParser, PropPageAbout::CreateParserAbout, nullptr, nullptr},
};
int g_cTemplates = 3;

namespace {

namespace param = velquard::param;
using dshow::ComPtr;

constexpr char kSettingsKey[] = "Software\\Tessaryn\\Tessaryn MPEG Demultiplexer";
// Sent to the frame thread's relay window: the Settings page's IsPageDirty and Apply, answered there.
constexpr UINT kMsgIsPageDirty = WM_APP + 1;
constexpr UINT kMsgApplyPage = WM_APP + 2;
constexpr int kEditorId = 3;

// A filter stand-in: the demultiplexer's configuration as a reference-counted COM object, with the filter's
// settings lock around single values (the engine's reports come from another thread).
class ConfigObject final : public DMX::DemuxerConfig {
 public:
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* id, const VARIANT* value) override {
    std::lock_guard guard(SettingsLock());
    return DemuxerConfig::SetValue(id, value);
  }
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* id, VARIANT* value) override {
    std::lock_guard guard(SettingsLock());
    return DemuxerConfig::GetValue(id, value);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream ||
        riid == velquard::IID_IModuleConfig) {
      *ppv = static_cast<IModuleConfig*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT ApplyChanges(uint32_t, const GUID*, VARIANT*) override {
    CommitEditedBlock();
    return S_OK;
  }
  std::atomic<ULONG> refs{1};
};

class Site final : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatusChange(DWORD) override {
    ++statusChanges;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  int statusChanges = 0;
};

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(10);
  }
  return true;
}

// Runs this thread's messages for a while (timers, posted requests).
void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (std::chrono::steady_clock::now() < end);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The first descendant of a window of that class (and text, when given).
struct Search {
  const wchar_t* className;
  const wchar_t* text;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  if (ClassOf(window) != s->className) return TRUE;
  if (s->text && TextOf(window) != s->text) return TRUE;
  s->found = window;
  return FALSE;
}

BOOL CALLBACK MatchVisibleDialog(HWND window, LPARAM data) {
  if (!IsWindowVisible(window)) return TRUE;
  return MatchWindow(window, data);
}

HWND FindDescendant(HWND root, const wchar_t* className, const wchar_t* text = nullptr) {
  Search search{className, text, nullptr};
  EnumChildWindows(root, MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring ItemText(HWND listView, int item, int subItem) {
  wchar_t text[260] = {};
  LVITEMW lv = {};
  lv.iSubItem = subItem;
  lv.pszText = text;
  lv.cchTextMax = 260;
  SendMessageW(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
  return text;
}

std::vector<std::pair<std::wstring, std::wstring>> Rows(HWND listView) {
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  const int count = static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) rows.emplace_back(ItemText(listView, i, 0), ItemText(listView, i, 1));
  return rows;
}

void FocusItem(HWND listView, int item) {
  LVITEMW state = {};
  state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  state.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
}

// Double-clicks the item: the list view opens an editor over the focused item.
HWND OpenEditor(HWND listView, int item) {
  FocusItem(listView, item);
  RECT cell = {};
  cell.top = 1;
  cell.left = LVIR_LABEL;
  SendMessageW(listView, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
  SendMessageW(listView, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.left + 4, cell.top + 2));
  return FindDescendant(listView, L"ComboBox");
}

std::wstring ComboSelection(HWND combo) {
  const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (chosen == CB_ERR) return {};
  wchar_t text[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text));
  return text;
}

// Chooses an entry of the drop-down list the way the combo box reports it: CBN_SELENDOK to its parent.
void Choose(HWND combo, const wchar_t* label) {
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(kEditorId, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
}

// A key as the dialog manager announces it to the focused control before it acts on it.
LRESULT SendDialogKey(HWND control, WPARAM key) {
  MSG msg = {};
  msg.hwnd = control;
  msg.message = WM_KEYDOWN;
  msg.wParam = key;
  return SendMessageW(control, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
}

LONG Committed(IModuleConfig* config, const GUID& id) {
  VARIANT v;
  EXPECT_EQ(config->GetValue(&id, &v), S_OK);
  return v.lVal;
}

// The file version of this program through the system's version functions.
std::wstring SystemFileVersion() {
  const HMODULE library = LoadLibraryW(L"version.dll");
  if (!library) return L"(no version.dll)";
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  auto size =
      reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeW")));
  auto info =
      reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoW")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueW")));
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = L"(no version)";
  DWORD handle = 0;
  std::vector<unsigned char> block(size ? size(path, &handle) : 0);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!block.empty() && info(path, 0, static_cast<DWORD>(block.size()), block.data()) &&
      query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    text = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
  }
  FreeLibrary(library);
  return text;
}

// OleCreatePropertyFrame on a thread of its own (it returns only when the frame is closed), with the
// module's class objects registered there.
class PropertyFrame {
 public:
  PropertyFrame(IUnknown* object, std::vector<CLSID> pages) : pages_(std::move(pages)) {
    thread_ = std::thread([this, object] { Run(object); });
  }
  ~PropertyFrame() {
    // A test that stopped early leaves the frame open: cancel it.
    for (int i = 0; i < 200 && !done_; ++i) {
      if (const HWND open = FindFrameWindow()) PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
      Sleep(50);
    }
    if (thread_.joinable()) thread_.join();
  }

  // The frame's top-level window once it is shown.
  HWND Wait() {
    WaitFor([this] {
      window_ = FindFrameWindow();
      return window_ != nullptr || done_;
    });
    return window_;
  }
  HRESULT IsSettingsPageDirty() { return static_cast<HRESULT>(SendMessageW(relay_, kMsgIsPageDirty, 0, 0)); }
  HRESULT ApplySettingsPage() { return static_cast<HRESULT>(SendMessageW(relay_, kMsgApplyPage, 0, 0)); }

  // Ends the frame as its button does and waits for the call to return.
  HRESULT Close(int button) {
    SendMessageW(GetDlgItem(window_, button), BM_CLICK, 0, 0);
    WaitFor([this] { return done_.load(); });
    window_ = nullptr;
    if (done_) thread_.join();
    return result_;
  }

 private:
  // What a frame's Apply button does, run on the frame's thread: the system frame here asks no page.
  static LRESULT CALLBACK RelayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == kMsgIsPageDirty || message == kMsgApplyPage) && g_lastSettingsPage) {
      IPropertyPage* page = g_lastSettingsPage;
      return message == kMsgIsPageDirty ? page->IsPageDirty() : page->Apply();
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void Run(IUnknown* object) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WNDCLASSW relayClass = {};
    relayClass.lpfnWndProc = RelayProc;
    relayClass.hInstance = g_hInst;
    relayClass.lpszClassName = L"VelquardFrameRelay";
    RegisterClassW(&relayClass);
    relay_ = CreateWindowExW(0, L"VelquardFrameRelay", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_hInst,
                             nullptr);
    threadId_ = GetCurrentThreadId();
    std::vector<DWORD> cookies;
    for (const CLSID& page : pages_) {
      ComPtr<IUnknown> factory;
      DWORD cookie = 0;
      if (SUCCEEDED(DllGetClassObject(page, IID_IUnknown, factory.ReleaseAndGetVoidAddress())) &&
          SUCCEEDED(
              CoRegisterClassObject(page, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        cookies.push_back(cookie);
    }
    IUnknown* objects[] = {object};
    result_ =
        OleCreatePropertyFrame(nullptr, 0, 0, L"Velquard", 1, objects, static_cast<ULONG>(pages_.size()),
                               pages_.data(), LOCALE_USER_DEFAULT, 0, nullptr);
    for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    DestroyWindow(relay_);
    g_lastSettingsPage = nullptr;
    CoUninitialize();
    done_ = true;
  }

  HWND FindFrameWindow() const {
    if (!threadId_) return nullptr;
    Search search{L"#32770", nullptr, nullptr};
    EnumThreadWindows(threadId_, MatchVisibleDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::vector<CLSID> pages_;
  std::atomic<HWND> relay_{nullptr};
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> done_{false};
  HRESULT result_ = E_PENDING;
  HWND window_ = nullptr;
};

class PropertyPages : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    g_hInst = GetModuleHandleW(nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    EXPECT_EQ(config.refs.load(), 1u) << "a page kept a reference to the object";
    CoUninitialize();
  }

  DWORD StoredDword(const char* name) {
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    DWORD type = 0;
    ModuleConfig::UniqueHKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return value;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return 0xFFFFFFFF;
    return value;
  }

  ConfigObject config;
};

TEST_F(PropertyPages, DemultiplexerFrameShowsAboutThenEditsAndAppliesSettings) {
  PropertyFrame frame(static_cast<IModuleConfig*>(&config),
                      {velquard::CLSID_AboutPageDemultiplexer, velquard::CLSID_SettingsPage});
  const HWND sheet = frame.Wait();
  ASSERT_NE(sheet, nullptr) << "the property frame did not open";

  // The About page comes first: the filter's name and the version of this module.
  HWND name = nullptr;
  ASSERT_TRUE(
      WaitFor([&] { return (name = FindDescendant(sheet, L"Static", L"Tessaryn MPEG Demultiplexer")); }));
  const HWND about = GetParent(name);
  EXPECT_EQ(TextOf(GetDlgItem(about, 1032)), SystemFileVersion());
  EXPECT_NE(FindDescendant(about, L"Static", L"Version:"), nullptr);

  // The Settings page: three rows with the labels of a filter at its defaults.
  SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
  HWND list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (list = FindDescendant(sheet, L"SysListView32")); }));
  using Row = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(Rows(list),
            (std::vector<Row>{
                {L"Stream type", L"UNKNOWN"}, {L"Init mode", L"Normal"}, {L"Subpicture support", L"Off"}}));

  // "Stream type" is read-only: no editor.
  EXPECT_EQ(OpenEditor(list, 0), nullptr);
  // "Init mode" offers its two labels, the current one chosen.
  const HWND combo = OpenEditor(list, 1);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ComboSelection(combo), L"Normal");
  Choose(combo, L"Simple");
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(combo); })) << "the editor did not close";
  ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1, 1) == L"Simple"; }));
  EXPECT_EQ(Committed(&config, param::InitMode), 0) << "nothing reaches the filter before Apply";

  // The page became dirty; applying it commits and saves.
  ASSERT_TRUE(WaitFor([&] { return frame.IsSettingsPageDirty() == S_OK; }))
      << "the page did not become dirty";
  EXPECT_EQ(frame.ApplySettingsPage(), S_OK);
  EXPECT_EQ(frame.IsSettingsPageDirty(), S_FALSE);
  EXPECT_EQ(Committed(&config, param::InitMode), 1);
  EXPECT_EQ(config.GetConfig()->InitMode, DMX::IM_SIMPLE);
  EXPECT_EQ(StoredDword("Init mode"), 1u);
  EXPECT_EQ(StoredDword("Subpicture support"), 0u);

  // The engine reports a stream type: the row follows within a few ticks, and the page stays clean.
  config.SetStreamType(DMX::ST_TRANSPORT);
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"TRANSPORT"; }));
  Sleep(300);
  EXPECT_EQ(frame.IsSettingsPageDirty(), S_FALSE);

  EXPECT_EQ(frame.Close(IDOK), S_OK);
}

TEST_F(PropertyPages, StreamParserFrameShowsItsAboutPage) {
  PropertyFrame frame(static_cast<IModuleConfig*>(&config), {velquard::CLSID_AboutPageStreamParser});
  const HWND sheet = frame.Wait();
  ASSERT_NE(sheet, nullptr);
  HWND name = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (name = FindDescendant(sheet, L"Static", L"Tessaryn Stream Parser")); }));
  EXPECT_EQ(TextOf(GetDlgItem(GetParent(name), 1032)), SystemFileVersion());
  EXPECT_EQ(FindDescendant(sheet, L"Static", L"Tessaryn MPEG Demultiplexer"), nullptr);
  EXPECT_EQ(frame.Close(IDCANCEL), S_OK);
}

// The Settings page hosted in a window of this thread, so that every message is handled before the call
// that sent it returns and nothing runs until the test pumps.
class HostedSettingsPage : public PropertyPages {
 protected:
  void SetUp() override {
    PropertyPages::SetUp();
    frameWindow = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                  nullptr, nullptr, g_hInst, nullptr);
    ASSERT_NE(frameWindow, nullptr);
    HRESULT hr = E_FAIL;
    main = static_cast<PropPageMain*>(PropPageMain::CreateInstance(nullptr, &hr));
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->NonDelegatingQueryInterface(IID_IPropertyPage, page.ReleaseAndGetVoidAddress()), S_OK);
    IUnknown* objects[] = {static_cast<IModuleConfig*>(&config)};
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    ASSERT_EQ(page->Activate(frameWindow, &kArea, FALSE), S_OK);
    list = main->View().Window();
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    if (page) {
      page->Deactivate();
      page->SetObjects(0, nullptr);
      page->SetPageSite(nullptr);
      page.Reset();
    }
    DestroyWindow(frameWindow);
    PropertyPages::TearDown();
  }

  static constexpr RECT kArea = {0, 0, 460, 300};
  PropPageMain* main = nullptr;
  ComPtr<IPropertyPage> page;
  Site site;
  HWND frameWindow = nullptr;
  HWND list = nullptr;
};

TEST_F(HostedSettingsPage, EscapeEndsTheEditorWithoutCommitAndWithoutDestroyingItInItsProcedure) {
  const HWND combo = OpenEditor(list, 2);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(GetFocus(), combo);
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));

  // Escape: the dialog manager must leave the key to the editor, and the editor is still there when its
  // procedure has returned.
  EXPECT_EQ(SendDialogKey(combo, VK_ESCAPE), DLGC_WANTALLKEYS);
  EXPECT_TRUE(IsWindow(combo));
  Pump(250);
  EXPECT_FALSE(IsWindow(combo));
  EXPECT_EQ(main->View().Editor(), nullptr);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(ItemText(list, 2, 1), L"Off");
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  // Escape, and the page goes before the editor's deletion is handled: the value still does not count.
  HWND escaped = OpenEditor(list, 2);
  ASSERT_NE(escaped, nullptr);
  SendMessageW(escaped, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));
  SendDialogKey(escaped, VK_ESCAPE);
  ASSERT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(escaped));
  ASSERT_EQ(page->Activate(frameWindow, &kArea, FALSE), S_OK);
  list = main->View().Window();
  Pump(150);
  EXPECT_EQ(ItemText(list, 2, 1), L"Off");
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  // After Escape a focus change ends an editor without its value, until Enter or Tab accepts again.
  HWND next = OpenEditor(list, 2);
  ASSERT_NE(next, nullptr);
  SendMessageW(next, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));
  SetFocus(list);
  EXPECT_TRUE(IsWindow(next));
  Pump(250);
  EXPECT_FALSE(IsWindow(next));
  EXPECT_EQ(ItemText(list, 2, 1), L"Off");
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  next = OpenEditor(list, 2);
  ASSERT_NE(next, nullptr);
  SendMessageW(next, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));
  EXPECT_EQ(SendDialogKey(next, VK_RETURN), DLGC_WANTALLKEYS);
  EXPECT_TRUE(IsWindow(next));
  Pump(250);
  EXPECT_FALSE(IsWindow(next));
  EXPECT_EQ(ItemText(list, 2, 1), L"On");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_GT(site.statusChanges, 0);

  // With the flag set again, a focus change keeps the value.
  next = OpenEditor(list, 1);
  ASSERT_NE(next, nullptr);
  SendMessageW(next, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Simple"));
  SetFocus(list);
  Pump(250);
  EXPECT_EQ(ItemText(list, 1, 1), L"Simple");

  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(Committed(&config, param::SubpictureSupport), 1);
  EXPECT_EQ(Committed(&config, param::InitMode), 1);
  EXPECT_TRUE(config.GetConfig()->SubpictureSupport);
  Pump(250);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(HostedSettingsPage, ANewEditorOrDeactivationClosesTheOpenOneWithItsValue) {
  HWND first = OpenEditor(list, 1);
  ASSERT_NE(first, nullptr);
  SendMessageW(first, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Simple"));
  // F2 on another row opens its editor at once; the first one's choice counts.
  FocusItem(list, 2);
  SendMessageW(list, WM_KEYUP, VK_F2, 0);
  EXPECT_FALSE(IsWindow(first));
  const HWND second = FindDescendant(list, L"ComboBox");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ComboSelection(second), L"Off");
  Pump(250);  // the first editor's late request to be deleted must not close the second
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(ItemText(list, 1, 1), L"Simple");

  SendMessageW(second, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));
  ASSERT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(IsWindow(list));
  // Shown again, the page shows what the closed editor left in it.
  ASSERT_EQ(page->Activate(frameWindow, &kArea, FALSE), S_OK);
  list = main->View().Window();
  EXPECT_EQ(ItemText(list, 1, 1), L"Simple");
  EXPECT_EQ(ItemText(list, 2, 1), L"On");
}

TEST(PropertyPagesRows, HiddenOrMissingParametersGiveNoRowAndKeepNoReference) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  g_hInst = GetModuleHandleW(nullptr);
  ConfigObject config;
  ComPtr<IParamConfig> mode;
  ASSERT_EQ(config.GetParamConfig(&param::InitMode, mode.ReleaseAndGetAddressOf()), S_OK);
  mode->SetVisible(FALSE);
  const ULONG before = mode->AddRef() - 1;
  mode->Release();

  const HWND host = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                    nullptr, g_hInst, nullptr);
  HRESULT hr = E_FAIL;
  auto* page = static_cast<PropPageMain*>(PropPageMain::CreateInstance(nullptr, &hr));
  ASSERT_NE(page, nullptr);
  page->NonDelegatingAddRef();
  IUnknown* objects[] = {static_cast<IModuleConfig*>(&config)};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  const RECT area = {0, 0, 300, 200};
  ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
  using Row = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(Rows(page->View().Window()),
            (std::vector<Row>{{L"Stream type", L"UNKNOWN"}, {L"Subpicture support", L"Off"}}));
  EXPECT_EQ(mode->AddRef() - 1, before) << "the hidden parameter's row was kept";
  mode->Release();
  ASSERT_EQ(page->Deactivate(), S_OK);
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  page->NonDelegatingRelease();
  DestroyWindow(host);
  EXPECT_EQ(config.refs.load(), 1u);
  mode.Reset();
  CoUninitialize();
}

TEST(PropertyPagesFactories, CreateTheirPagesAndRefuseObjectsWithoutTheConfiguration) {
  g_hInst = GetModuleHandleW(nullptr);
  EXPECT_EQ(PropPageAbout::CreateDemuxerAbout(nullptr, nullptr), nullptr);
  HRESULT hr = E_FAIL;
  CUnknown* about = PropPageAbout::CreateParserAbout(nullptr, &hr);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(hr, S_OK);
  about->NonDelegatingAddRef();
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(about->NonDelegatingQueryInterface(IID_IPropertyPage, page.ReleaseAndGetVoidAddress()), S_OK);
  PROPPAGEINFO info = {};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"About");
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  CoTaskMemFree(info.pszTitle);

  // An object that is no filter: the pages refuse it.
  Site notAFilter;
  IUnknown* objects[] = {&notAFilter};
  EXPECT_EQ(page->SetObjects(1, objects), E_NOINTERFACE);
  page.Reset();
  about->NonDelegatingRelease();

  CUnknown* settings = PropPageMain::CreateInstance(nullptr, &hr);
  ASSERT_NE(settings, nullptr);
  settings->NonDelegatingAddRef();
  ASSERT_EQ(settings->NonDelegatingQueryInterface(IID_IPropertyPage, page.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"Settings");
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(page->SetObjects(1, objects), E_NOINTERFACE);
  page.Reset();
  settings->NonDelegatingRelease();
}

}  // namespace

namespace {

// A row over a parameter without valid values: edited as text.
class TextRow final : public PropPageDataBase {
 public:
  explicit TextRow(IParamConfig* param) : PropPageDataBase(param) {}
  void GetEditText(char* buffer, size_t size) override { snprintf(buffer, size, "%s", text.c_str()); }
  void GetText(char* buffer, size_t size) override { GetEditText(buffer, size); }
  void SetEditText(const char* value) override {
    text = value;
    ++edits;
  }
  uint32_t GetValue() override { return 0; }
  void SetValue(uint32_t) override {}
  std::string text = "4194304";
  int edits = 0;
};

TEST(PropertyPageView, FreeTextEditorStartsWithTheRowsTextAndHandsBackANonEmptyOne) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  g_hInst = GetModuleHandleW(nullptr);
  {
    ConfigObject config;
    ComPtr<IParamConfig> length;
    ASSERT_EQ(config.GetParamConfig(&param::InitDataLength, length.ReleaseAndGetAddressOf()), S_OK);
    const HWND host = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                      nullptr, nullptr, g_hInst, nullptr);
    PropPageView view;
    ASSERT_TRUE(view.Create(host, RECT{0, 0, 380, 250}, 2));
    view.AddColumn(0, L"Parameter");
    view.AddColumn(1, L"Value");
    auto owned = std::make_unique<TextRow>(length.Get());
    TextRow* row = owned.get();
    ASSERT_EQ(view.AddRow(std::move(owned)), S_OK);
    const HWND list = view.Window();
    EXPECT_EQ(Rows(list),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"Init data length", L"4194304"}}));

    // F2 on the focused row opens an edit box holding the row's text, all of it selected.
    SendMessageW(list, WM_KEYUP, VK_F2, 0);
    HWND edit = FindDescendant(list, L"Edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(edit), L"4194304");
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 7u);

    // An empty text is not handed back; a typed one is, on Enter.
    SetWindowTextW(edit, L"");
    SendDialogKey(edit, VK_RETURN);
    Pump(100);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(row->edits, 0);
    SendMessageW(list, WM_KEYUP, VK_F2, 0);
    edit = FindDescendant(list, L"Edit");
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"65536");
    SendDialogKey(edit, VK_RETURN);
    Pump(100);
    EXPECT_EQ(row->text, "65536");
    view.RefreshParam(param::InitDataLength);
    EXPECT_EQ(ItemText(list, 0, 1), L"65536");
    view.Destroy();
    EXPECT_FALSE(IsWindow(list));
    DestroyWindow(host);
  }
  CoUninitialize();
}

}  // namespace
