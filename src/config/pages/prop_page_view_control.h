// The in-place editors of the Settings page: a drop-down list of the valid values (PropPageViewList) or a
// free-text box (PropPageViewTEdit) laid over the value cell of one row. The list view owns the one open
// editor. An editor never destroys itself: when a key or a focus change ends it, it decides once whether
// its value counts (Commit) and asks the list view, by a posted message, to delete it; deleting it inside
// its own window procedure would pull the window from under the code that is running there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "config/pages/prop_page_data.h"

class PropPageViewBaseControl {
 public:
  // Sent by the list view when the drop-down list reports a choice: the editor ends and counts.
  static constexpr UINT kMsgClose = WM_USER + 1;
  // Posted to the list view by an editor that has ended; wParam is the editor's serial number.
  static constexpr UINT kMsgDeleteEditor = WM_APP + 0x51;

  PropPageViewBaseControl(HWND listView, PropPageDataBase* row);
  PropPageViewBaseControl(const PropPageViewBaseControl&) = delete;
  PropPageViewBaseControl& operator=(const PropPageViewBaseControl&) = delete;
  // Gives the window its own procedure back and destroys it.
  virtual ~PropPageViewBaseControl();
  // Hands the editor's text or choice to the row.
  virtual void Commit() = 0;

  HWND Window() const { return window_; }
  uint32_t Serial() const { return serial_; }
  // Whether the editor has ended (with or without its Commit).
  bool Ended() const { return ended_; }
  // Ends the editor once: Commit when asked to, then the request to delete it. Later calls do nothing.
  void End(bool commit);
  // Ends the editor without asking for its deletion, for the list view that deletes it right away.
  void EndWithoutRequest() { ended_ = true; }

  // Enter and Tab set the flag, Escape clears it; a focus change ends an editor with its Commit only while
  // it is set. One flag for all editors, set at the start.
  static bool AcceptFlag() { return accept_; }

 protected:
  // Makes the editor's window its own; the constructors of the kinds call it once the window exists.
  void Adopt(HWND window);
  PropPageDataBase* Row() const { return row_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Release();

  static inline bool accept_ = true;
  static inline uint32_t nextSerial_ = 1;

  PropPageDataBase* row_;
  HWND window_ = nullptr;
  HWND listView_;
  WNDPROC previous_ = nullptr;
  uint32_t serial_;
  bool ended_ = false;
};

// A "ComboBox" drop-down list of the row's valid values, opened at once.
class PropPageViewList final : public PropPageViewBaseControl {
 public:
  PropPageViewList(HWND listView, const RECT& cell, PropPageDataBase* row, int controlId);
  // The chosen label, mapped back to its value; the row receives its low 32 bits.
  void Commit() override;
};

// An "Edit" box over the cell, its text selected.
class PropPageViewTEdit final : public PropPageViewBaseControl {
 public:
  PropPageViewTEdit(HWND listView, const RECT& cell, PropPageDataBase* row, int controlId);
  // A non-empty text goes to the row.
  void Commit() override;
};
