// The Settings page's report-style list view: one item per row (parameter name, value label), the rows it
// owns, and the one in-place editor that may be open over a value cell. Lives on the page's window thread;
// the page creates it at activation and destroys it at deactivation.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "config/pages/prop_page_data.h"
#include "config/pages/prop_page_view_control.h"

class PropPageView {
 public:
  PropPageView() = default;
  PropPageView(const PropPageView&) = delete;
  PropPageView& operator=(const PropPageView&) = delete;
  virtual ~PropPageView();

  // Makes the list view over a rectangle of the parent; false when the window could not be made.
  bool Create(HWND parent, const RECT& rect, int controlId);
  HWND Window() const { return window_; }

  // A column half as wide as the client area, at that index.
  void AddColumn(int index, const wchar_t* title);
  // Appends the row when its parameter is visible; a row that is not inserted is freed here.
  HRESULT AddRow(std::unique_ptr<PropPageDataBase> row);
  // The row's label becomes the text of the item's value column.
  void SetValueText(int index, PropPageDataBase* row);
  void RefreshAll();
  // Rewrites the items whose parameter has that identifier.
  void RefreshParam(const GUID& id);

  // Opens an editor over the focused item's value (none for a read-only parameter).
  void BeginEdit(int editorId);
  // Closes the open editor: its Commit runs unless the editor ended without it, then it is deleted.
  void CloseEditor();
  // Closes the editor, frees the rows and destroys the window.
  void Destroy();

  // The open editor, or null.
  PropPageViewBaseControl* Editor() const { return editor_.get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Subclass();
  int InsertItem(const char* name, PropPageDataBase* row);
  PropPageDataBase* RowAt(int index) const;
  int ItemCount() const;

  HWND window_ = nullptr;
  HWND parent_ = nullptr;
  WNDPROC previous_ = nullptr;
  int editedItem_ = -1;
  std::unique_ptr<PropPageViewBaseControl> editor_;
  std::vector<std::unique_ptr<PropPageDataBase>> rows_;
};
