#include "config/pages/prop_page_view.h"

#include <commctrl.h>

#include <string>

#include "config/win/bstr.h"
#include "dshow/factory.h"

namespace {

constexpr size_t kMaxNameBytes = 1024;
constexpr int kValueColumn = 1;
// The control identifier of the in-place editors.
constexpr int kEditorId = 3;

void RegisterListViewClass() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
}

}  // namespace

PropPageView::~PropPageView() { Destroy(); }

bool PropPageView::Create(HWND parent, const RECT& rect, int controlId) {
  RegisterListViewClass();
  parent_ = parent;
  window_ = CreateWindowExW(
      0, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), g_hInst, nullptr);
  if (!window_) return false;
  ListView_SetExtendedListViewStyleEx(window_, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  Subclass();
  return true;
}

void PropPageView::Subclass() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PropPageView::WindowProc)));
}

void PropPageView::AddColumn(int index, const wchar_t* title) {
  RECT client = {};
  GetClientRect(window_, &client);
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.cx = (client.right - client.left) / 2;
  column.pszText = const_cast<wchar_t*>(title);
  column.iSubItem = index;
  SendMessageW(window_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

HRESULT PropPageView::AddRow(std::unique_ptr<PropPageDataBase> row) {
  if (!row || !window_) return E_UNEXPECTED;
  BOOL visible = FALSE;
  if (HRESULT hr = row->Param()->GetVisible(&visible); FAILED(hr)) return hr;
  if (!visible) return S_OK;
  ModuleConfig::UniqueBstr name;
  if (HRESULT hr = row->Param()->GetName(name.Out()); FAILED(hr)) return hr;
  std::string ansi = ModuleConfig::WideToAnsi(name.Get(), static_cast<int>(name.Length()));
  if (ansi.size() >= kMaxNameBytes) ansi.resize(kMaxNameBytes - 1);

  const int index = InsertItem(ansi.c_str(), row.get());
  if (index < 0) return E_FAIL;
  PropPageDataBase* inserted = row.get();
  rows_.push_back(std::move(row));
  if (SendMessageW(window_, LVM_GETSELECTIONMARK, 0, 0) < 0) {
    const int top = static_cast<int>(SendMessageW(window_, LVM_GETTOPINDEX, 0, 0));
    ListView_SetItemState(window_, top, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(window_, top);
  }
  SetValueText(index, inserted);
  return S_OK;
}

int PropPageView::InsertItem(const char* name, PropPageDataBase* row) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = ItemCount();
  item.pszText = const_cast<char*>(name);
  item.lParam = reinterpret_cast<LPARAM>(row);
  return static_cast<int>(SendMessageA(window_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

int PropPageView::ItemCount() const {
  return window_ ? static_cast<int>(SendMessageW(window_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

PropPageDataBase* PropPageView::RowAt(int index) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!SendMessageW(window_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<PropPageDataBase*>(item.lParam);
}

void PropPageView::SetValueText(int index, PropPageDataBase* row) {
  if (!row) return;
  char text[kPropPageTextSize] = {};
  row->GetText(text, sizeof text);
  LVITEMA item = {};
  item.iSubItem = kValueColumn;
  item.pszText = text;
  SendMessageA(window_, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void PropPageView::RefreshAll() {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) SetValueText(i, RowAt(i));
}

void PropPageView::RefreshParam(const GUID& id) {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    PropPageDataBase* row = RowAt(i);
    GUID rowId = {};
    if (row && SUCCEEDED(row->Param()->GetParamID(&rowId)) && IsEqualGUID(rowId, id)) SetValueText(i, row);
  }
}

void PropPageView::BeginEdit(int editorId) {
  try {
    editedItem_ =
        static_cast<int>(SendMessageW(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (editedItem_ < 0) return;
    RECT cell = {};
    cell.top = kValueColumn;
    cell.left = LVIR_LABEL;
    if (!SendMessageW(window_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(editedItem_),
                      reinterpret_cast<LPARAM>(&cell)))
      return;
    PropPageDataBase* row = RowAt(editedItem_);
    if (!row) return;
    BOOL readOnly = FALSE;
    if (FAILED(row->Param()->GetReadOnly(&readOnly)) || readOnly) return;
    LONG count = 0;
    row->Param()->GetValidValues(&count, nullptr, nullptr);
    CloseEditor();
    if (count > 0) {
      editor_ = std::make_unique<PropPageViewList>(window_, cell, row, editorId);
    } else {
      editor_ = std::make_unique<PropPageViewTEdit>(window_, cell, row, editorId);
    }
  } catch (...) {
    CloseEditor();
  }
}

void PropPageView::CloseEditor() {
  std::unique_ptr<PropPageViewBaseControl> editor = std::move(editor_);
  if (!editor) return;
  if (!editor->Ended()) {
    editor->EndWithoutRequest();
    editor->Commit();
  }
  // Hand the focus back before the editor's window goes, so that its going moves nothing behind our back.
  const HWND focus = GetFocus();
  if (editor->Window() && (focus == editor->Window() || IsChild(editor->Window(), focus))) SetFocus(window_);
  editor.reset();
}

void PropPageView::Destroy() {
  CloseEditor();
  if (!window_) {
    rows_.clear();
    return;
  }
  SendMessageW(window_, LVM_DELETEALLITEMS, 0, 0);
  rows_.clear();
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  window_ = nullptr;
  previous_ = nullptr;
  editedItem_ = -1;
}

LRESULT CALLBACK PropPageView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<PropPageView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!view) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return view->OnMessage(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT PropPageView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDBLCLK:
      BeginEdit(kEditorId);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_F2) BeginEdit(kEditorId);
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELENDOK && editor_) {
        SendMessageW(editor_->Window(), PropPageViewBaseControl::kMsgClose, 0, 0);
      }
      break;
    case WM_SETFOCUS:
      // The focus comes back from the open editor: the editor has ended (its own procedure decided whether
      // it counts), or it ends now and counts; either way it is deleted once this call chain is done.
      if (editor_ && reinterpret_cast<HWND>(wParam) == editor_->Window() && editedItem_ >= 0)
        editor_->End(true);
      break;
    case PropPageViewBaseControl::kMsgDeleteEditor:
      if (editor_ && editor_->Serial() == static_cast<uint32_t>(wParam)) CloseEditor();
      return 0;
    default:
      break;
  }
  return CallWindowProcW(previous_, window_, message, wParam, lParam);
}
