// CBasePropertyPage turns IPropertyPage into a dialog page with overridable steps: OnConnect and
// OnDisconnect when the frame hands over or takes back the objects, OnActivate and OnDeactivate around
// the dialog's life, OnApplyChanges on Apply while dirty, and OnReceiveMessage for the dialog's messages.
// The dialog template and the title string are resources of the module (g_hInst). Runs on the frame's
// window thread.
#pragma once

#include <ocidl.h>
#include <windows.h>

#include "dshow/unknown.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT command) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR /*helpDir*/) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG* /*msg*/) override { return E_NOTIMPL; }

  virtual HRESULT OnConnect(IUnknown* /*object*/) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // The page's dialog procedure: TRUE when the message was handled.
  virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hwnd = nullptr;  // the page's dialog while active
  HWND m_Dlg = nullptr;   // the dialog being created or shown (also during GetPageInfo's measuring)
  IPropertyPageSite* m_pPageSite = nullptr;  // one reference
  BOOL m_bDirty = FALSE;
  int m_TitleId;
  int m_DialogId;
  bool m_bObjectSet = false;
};
