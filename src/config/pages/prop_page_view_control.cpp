#include "config/pages/prop_page_view_control.h"

#include <string>
#include <vector>

#include "config/win/bstr.h"
#include "dshow/factory.h"

namespace {

constexpr wchar_t kEditorProperty[] = L"PropPageViewBaseControl";
constexpr int kDropDownHeight = 280;

// The valid values of a parameter as GetValidValues hands them out, freed on the way out.
struct ValidValues {
  std::vector<VARIANT> values;
  std::vector<BSTR> names;

  explicit ValidValues(IParamConfig* param) {
    LONG count = 0;
    if (FAILED(param->GetValidValues(&count, nullptr, nullptr)) || count <= 0) return;
    values.resize(static_cast<size_t>(count));
    names.resize(static_cast<size_t>(count), nullptr);
    for (VARIANT& v : values) VariantInit(&v);
    if (param->GetValidValues(&count, values.data(), names.data()) != S_OK) Clear();
  }
  ValidValues(const ValidValues&) = delete;
  ValidValues& operator=(const ValidValues&) = delete;
  ~ValidValues() { Clear(); }

  void Clear() {
    for (VARIANT& v : values) VariantClear(&v);
    for (BSTR name : names) SysFreeString(name);
    values.clear();
    names.clear();
  }
};

std::wstring AnsiToWide(const char* text) {
  ModuleConfig::UniqueBstr wide(ModuleConfig::AnsiToBstr(text));
  return wide.Get() ? std::wstring(wide.Get(), wide.Length()) : std::wstring();
}

void TakeFont(HWND window, HWND from) {
  SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(from, WM_GETFONT, 0, 0)), TRUE);
}

}  // namespace

PropPageViewBaseControl::PropPageViewBaseControl(HWND listView, PropPageDataBase* row)
    : row_(row), listView_(listView), serial_(nextSerial_++) {}

PropPageViewBaseControl::~PropPageViewBaseControl() {
  const HWND window = window_;
  Release();
  if (window) DestroyWindow(window);
}

void PropPageViewBaseControl::Adopt(HWND window) {
  window_ = window;
  SetPropW(window, kEditorProperty, this);
  previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PropPageViewBaseControl::WindowProc)));
}

void PropPageViewBaseControl::Release() {
  if (!window_) return;
  if (previous_) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  RemovePropW(window_, kEditorProperty);
  window_ = nullptr;
}

void PropPageViewBaseControl::End(bool commit) {
  if (ended_) return;
  ended_ = true;
  if (commit) Commit();
  PostMessageW(listView_, kMsgDeleteEditor, serial_, 0);
}

LRESULT CALLBACK PropPageViewBaseControl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
  auto* editor = static_cast<PropPageViewBaseControl*>(GetPropW(window, kEditorProperty));
  if (!editor) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return editor->OnMessage(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT PropPageViewBaseControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC previous = previous_;
  const HWND window = window_;
  switch (message) {
    case kMsgClose:
      End(true);
      return 0;
    case WM_KILLFOCUS:
      End(accept_);
      break;
    case WM_GETDLGCODE: {
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (!key || key->message != WM_KEYDOWN) break;
      if (key->wParam == VK_RETURN || key->wParam == VK_TAB) {
        accept_ = true;
        End(true);
        // The editor took the key: the dialog manager must not press a button or move the focus with it.
        return DLGC_WANTALLKEYS;
      }
      if (key->wParam == VK_ESCAPE) {
        accept_ = false;
        End(false);
        return DLGC_WANTALLKEYS;
      }
      break;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELENDOK || HIWORD(wParam) == CBN_SELENDCANCEL) {
        End(HIWORD(wParam) == CBN_SELENDOK);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // Destroyed by someone else (its parent going): forget the window.
      Release();
      break;
    default:
      break;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

PropPageViewList::PropPageViewList(HWND listView, const RECT& cell, PropPageDataBase* row, int controlId)
    : PropPageViewBaseControl(listView, row) {
  ValidValues valid(row->Param());
  const int edge = GetSystemMetrics(SM_CXEDGE);
  const int border = GetSystemMetrics(SM_CYBORDER);
  const HWND combo = CreateWindowExW(
      0, L"ComboBox", L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, cell.left - edge,
      cell.top - border - edge, cell.right - cell.left - edge, kDropDownHeight, listView,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), g_hInst, nullptr);
  if (!combo) return;
  for (BSTR name : valid.names) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : L""));
  }
  char current[kPropPageTextSize] = {};
  row->GetText(current, sizeof current);
  if (current[0]) {
    const std::wstring label = AnsiToWide(current);
    SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label.c_str()));
  }
  SetFocus(combo);
  TakeFont(combo, listView);
  Adopt(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
}

void PropPageViewList::Commit() {
  const HWND combo = Window();
  if (!combo) return;
  // The chosen entry's text; while the list is still dropped the box's own text may lag behind it.
  std::wstring text;
  const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (chosen != CB_ERR) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0);
    if (length > 0) {
      text.resize(static_cast<size_t>(length) + 1);
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(length));
    }
  }
  if (text.empty()) return;
  ModuleConfig::UniqueVariant value;
  if (Row()->Param()->NameToValue(text.c_str(), value.Get()) != S_OK) return;
  Row()->SetValue(value->ulVal);
}

PropPageViewTEdit::PropPageViewTEdit(HWND listView, const RECT& cell, PropPageDataBase* row, int controlId)
    : PropPageViewBaseControl(listView, row) {
  const HWND edit =
      CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, cell.left, cell.top,
                      cell.right - cell.left, cell.bottom - cell.top, listView,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), g_hInst, nullptr);
  if (!edit) return;
  char text[kPropPageTextSize] = {};
  row->GetEditText(text, sizeof text);
  text[sizeof text - 1] = '\0';
  SetWindowTextA(edit, text);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  TakeFont(edit, listView);
  Adopt(edit);
}

void PropPageViewTEdit::Commit() {
  if (!Window()) return;
  char text[kPropPageTextSize] = {};
  GetWindowTextA(Window(), text, static_cast<int>(sizeof text));
  if (text[0]) Row()->SetEditText(text);
}
