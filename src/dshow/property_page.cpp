#include "dshow/property_page.h"

#include <cwchar>

CBasePropertyPage::CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_TitleId(titleId), m_DialogId(dialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    site->AddRef();
    m_pPageSite = site;
    return S_OK;
  }
  if (!m_pPageSite) return E_UNEXPECTED;
  m_pPageSite->Release();
  m_pPageSite = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  const HWND dialog = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent,
                                         &CBasePropertyPage::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!dialog) return E_OUTOFMEMORY;
  m_hwnd = dialog;
  const HRESULT hr = OnActivate();
  Move(rect);
  Show(SW_SHOWNORMAL);
  return hr;
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  const HRESULT hr = OnDeactivate();
  // A page that keeps WS_EX_CONTROLPARENT makes the frame's dialog manager loop over destroyed children.
  const LONG_PTR style = GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return hr;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  *info = PROPPAGEINFO{};
  info->cb = sizeof(PROPPAGEINFO);
  const wchar_t* title = nullptr;
  const int length = LoadStringW(g_hInst, static_cast<UINT>(m_TitleId), reinterpret_cast<LPWSTR>(&title), 0);
  const size_t chars = length > 0 ? static_cast<size_t>(length) : 0;
  info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((chars + 1) * sizeof(wchar_t)));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  if (chars) wmemcpy(info->pszTitle, title, chars);
  info->pszTitle[chars] = L'\0';
  // The page's size is the dialog's: made hidden on the desktop, measured, destroyed.
  const HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(),
                                        &CBasePropertyPage::DialogProc, 0);
  if (probe) {
    RECT r;
    GetWindowRect(probe, &r);
    info->size.cx = r.right - r.left;
    info->size.cy = r.bottom - r.top;
    DestroyWindow(probe);
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    m_bObjectSet = true;
    return OnConnect(objects[0]);
  }
  if (count == 0) {
    m_bObjectSet = false;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT command) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<int>(command));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  const HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_STYLECHANGING && wParam == static_cast<WPARAM>(GWL_EXSTYLE)) {
    // The frame adds WS_EX_CONTROLPARENT to its pages; see Deactivate.
    auto* style = reinterpret_cast<STYLESTRUCT*>(lParam);
    style->styleNew &= ~static_cast<DWORD>(WS_EX_CONTROLPARENT);
  }
  return FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page = nullptr;
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return TRUE;  // the measuring dialog of GetPageInfo
    page->m_Dlg = window;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!page) return FALSE;
  }
  return page->OnReceiveMessage(window, message, wParam, lParam);
}
