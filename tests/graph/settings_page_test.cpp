// The property pages of the module over a real, connected filter: the system's property frame opens the
// pages the filter lists, the Settings page shows the stream type of the connection, and a value edited on
// the page with window messages is applied to the filter, read back through its configuration interface and
// stored under the settings key.
#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <olectl.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/media.h"
#include "support/module_graph.h"

#include <commctrl.h>

namespace {

using dshow::ComPtr;

// Drives property pages from outside, through window messages and COM calls, in two ways. One test
// lets the system frame run modally on its own thread and watches it from the test thread; the
// other hosts a single page in a plain window on the test thread. In both, WaitFor repeats a
// lookup built on FindDescendant or ItemText until the window or text appears, pumping messages
// meanwhile. The fixture builds a new connected graph for each test, and the pages read from its
// filter.
constexpr wchar_t kSettingsKey[] = L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer";
// Goes in the low word of WM_COMMAND's wParam as the control id when the edit test reports a
// choice in the drop-down.
constexpr int kEditorId = 3;

// The condition is tested before the clock, so one that comes true during the last sleep still
// counts. Messages are pumped because windows owned by the test thread get their posted input and
// paints only here.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
  return true;
}

// Carries the criteria into an enumeration and the result out of it through the callback's LPARAM;
// found stays null when nothing matches.
struct Search {
  const wchar_t* className;
  const wchar_t* text;
  HWND found;
};
BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  wchar_t name[64] = {}, text[256] = {};
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, text, 256);
  if (std::wstring(name) != s->className || (s->text && std::wstring(text) != s->text)) return TRUE;
  // Without a text to tell windows apart, hidden ones are passed over; a search by text accepts a
  // hidden window too.
  if (!s->text && !IsWindowVisible(window)) return TRUE;
  s->found = window;
  // FALSE ends the enumeration, so the first match wins.
  return FALSE;
}
HWND FindDescendant(HWND root, const wchar_t* className, const wchar_t* text = nullptr) {
  Search search{className, text, nullptr};
  EnumChildWindows(root, Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
HWND FindThreadDialog(DWORD thread) {
  Search search{L"#32770", nullptr, nullptr};
  EnumThreadWindows(thread, Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
// The buffer starts zeroed, so a row that does not exist reads as an empty string. The list may
// belong to another thread, but not another process, since the message carries a plain pointer.
std::wstring ItemText(HWND list, int item, int subItem) {
  wchar_t text[260] = {};
  LVITEMW lv = {};
  lv.iSubItem = subItem;
  lv.pszText = text;
  lv.cchTextMax = 260;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
  return text;
}
// Double-clicks the item's value: the list view opens a drop-down editor over it.
HWND OpenEditor(HWND list, int item) {
  LVITEMW state = {};
  state.stateMask = state.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
  RECT cell = {};
  // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: top is the column, here 1 for
  // the value, and left the part wanted. Afterwards both hold coordinates, and the click lands 4
  // pixels right of and 2 below that corner.
  cell.top = 1;
  cell.left = LVIR_LABEL;
  SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.left + 4, cell.top + 2));
  return FindDescendant(list, L"ComboBox");
}

class Site final : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IPropertyPageSite ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are constants because the object lives on the test's stack; a Release never
  // destroys it, so the page must drop its site before the test returns.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};

class SettingsPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(vqtest::Regsvr32(false), 0u); }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    graph = vqtest::Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ASSERT_TRUE(graph);
    auto source = vqtest::AddFileSource(graph.Get(), vqtest::Media("ts_mpeg2_mp2.ts"));
    ASSERT_TRUE(source);
    filter = vqtest::Create<IBaseFilter>(velquard::CLSID_Demultiplexer, IID_IBaseFilter);
    ASSERT_TRUE(filter);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"demultiplexer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(vqtest::Pins(source.Get(), PINDIR_OUTPUT)[0].Get(),
                                   vqtest::Pins(filter.Get(), PINDIR_INPUT)[0].Get(), nullptr),
              S_OK);
  }
  void TearDown() override {
    // The interfaces go before CoUninitialize; left to the member destructors, they would be
    // released after COM had shut down on this thread.
    filter.Reset();
    graph.Reset();
    CoUninitialize();
  }

  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> filter;
};

TEST_F(SettingsPages, TheSystemFrameOpensTheFiltersPagesAndTheSettingsShowTheConnection) {
  ComPtr<ISpecifyPropertyPages> specify;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress()), S_OK);
  CAUUID pages = {};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  std::atomic<DWORD> frameThread{0};
  std::atomic<bool> done{false};
  IUnknown* object = filter.Get();
  // OleCreatePropertyFrame returns only when the dialog closes, so it needs a thread of its own,
  // with its own COM apartment, while the test operates the dialog.
  std::thread frame([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Stored before the modal call; zero tells the waiting test that there is no thread to search
    // yet.
    frameThread = GetCurrentThreadId();
    OleCreatePropertyFrame(nullptr, 0, 0, L"Velquard", 1, &object, pages.cElems, pages.pElems,
                           LOCALE_USER_DEFAULT, 0, nullptr);
    CoUninitialize();
    done = true;
  });
  HWND sheet = nullptr;
  ASSERT_TRUE(WaitFor([&] { return frameThread && (sheet = FindThreadDialog(frameThread)) != nullptr; }));
  EXPECT_TRUE(
      WaitFor([&] { return FindDescendant(sheet, L"Static", L"Tessaryn MPEG Demultiplexer") != nullptr; }));
  // Pages count from zero, so this selects the second one. The list search that follows accepts
  // only a visible list.
  SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
  HWND list = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (list = FindDescendant(sheet, L"SysListView32")) != nullptr; }));
  if (list) {
    EXPECT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"TRANSPORT"; }));
  }
  // Posted, not sent, so the test goes on to wait for the frame's thread instead of blocking
  // inside the dialog's closing.
  PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 10000));
  frame.join();
  // GetPages hands the array to the caller. It is freed after the join because the frame's thread
  // reads it.
  CoTaskMemFree(pages.pElems);
}

TEST_F(SettingsPages, AValueEditedOnTheSettingsPageIsAppliedToTheFilterAndStored) {
  // Clears what an earlier run may have stored, which could otherwise satisfy the registry check
  // at the end.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  const HWND host = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                    nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  auto page = vqtest::Create<IPropertyPage>(velquard::CLSID_SettingsPage, IID_IPropertyPage);
  ASSERT_TRUE(page);
  Site site;
  IUnknown* objects[] = {filter.Get()};
  const RECT area = {0, 0, 460, 300};
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
  HWND list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (list = FindDescendant(host, L"SysListView32")) != nullptr; }));
  EXPECT_EQ(ItemText(list, 0, 1), L"TRANSPORT");
  // Pins down the row that the edit below addresses by number.
  ASSERT_EQ(ItemText(list, 2, 0), L"Subpicture support");

  const HWND combo = OpenEditor(list, 2);
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"On"));
  // Selecting by message does not make a combo box notify its parent, so the notification a user's
  // choice would cause is sent by hand.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(kEditorId, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  ASSERT_TRUE(WaitFor([&] { return ItemText(list, 2, 1) == L"On"; }));
  ASSERT_TRUE(WaitFor([&] { return page->IsPageDirty() == S_OK; }));
  ASSERT_EQ(page->Apply(), S_OK);

  ComPtr<IModuleConfig> config;
  ASSERT_EQ(filter->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress()), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(config->GetValue(&velquard::param::SubpictureSupport, &value), S_OK);
  EXPECT_NE(value.lVal, 0);
  // RegGetValueW reads size as the buffer's capacity and overwrites it with the bytes stored.
  DWORD stored = 0, size = sizeof(stored);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Subpicture support", RRF_RT_REG_DWORD, nullptr,
                         &stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 1u);

  // Undoes the setup in reverse: the page gives up its window, the filter and the stack-held site
  // before it is released and the host window destroyed.
  page->Deactivate();
  page->SetObjects(0, nullptr);
  page->SetPageSite(nullptr);
  page.Reset();
  DestroyWindow(host);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
}

}  // namespace
