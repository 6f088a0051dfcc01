#include "config/pages/prop_page_about.h"

#include <new>
#include <string>

#include "config/pages/draw_transparent_bitmap.h"
#include "config/pages/module_version.h"
#include "config/pages/resource_ids.h"
#include "dshow/factory.h"

namespace {

constexpr int kLogoX = 30;
constexpr int kLogoY = 10;
constexpr COLORREF kLogoTransparent = RGB(255, 255, 255);

}  // namespace

CUnknown* CALLBACK PropPageAbout::CreateDemuxerAbout(IUnknown* outer, HRESULT* result) {
  return Create(outer, result, IDD_ABOUT_DEMULTIPLEXER);
}

CUnknown* CALLBACK PropPageAbout::CreateParserAbout(IUnknown* outer, HRESULT* result) {
  return Create(outer, result, IDD_ABOUT_STREAM_PARSER);
}

CUnknown* PropPageAbout::Create(IUnknown* outer, HRESULT* result, int dialogId) {
  if (!result) return nullptr;
  *result = S_OK;
  auto* page = new (std::nothrow) PropPageAbout(outer, dialogId);
  if (!page) *result = E_OUTOFMEMORY;
  return page;
}

PropPageAbout::PropPageAbout(IUnknown* outer, int dialogId)
    : CBasePropertyPage(nullptr, outer, dialogId, IDS_TITLE_ABOUT),
      logo_(static_cast<HBITMAP>(LoadImageW(g_hInst, MAKEINTRESOURCEW(IDB_LOGO), IMAGE_BITMAP, 0, 0,
                                            LR_CREATEDIBSECTION | LR_MONOCHROME))) {}

PropPageAbout::~PropPageAbout() {
  if (logo_) DeleteObject(logo_);
}

HRESULT PropPageAbout::OnConnect(IUnknown* object) {
  return object->QueryInterface(velquard::IID_IModuleConfig, config_.ReleaseAndGetVoidAddress());
}

HRESULT PropPageAbout::OnDisconnect() {
  config_.Reset();
  return S_OK;
}

HRESULT PropPageAbout::OnActivate() {
  if (!g_hInst) return S_OK;
  SetDlgItemTextW(m_hwnd, IDC_VERSION, ModuleConfig::ModuleVersionText(g_hInst).c_str());
  // Each dialog has only one of the two name controls.
  SetDlgItemTextW(m_hwnd, IDC_DEMULTIPLEXER_NAME, L"Tessaryn MPEG Demultiplexer");
  SetDlgItemTextW(m_hwnd, IDC_PARSER_NAME, L"Tessaryn Stream Parser");
  return S_OK;
}

INT_PTR PropPageAbout::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    DefWindowProcW(window, message, wParam, lParam);
    if (const HDC dc = GetDC(window)) {
      ModuleConfig::DrawTransparentBitmap(dc, logo_, kLogoX, kLogoY, kLogoTransparent);
      ReleaseDC(window, dc);
    }
  }
  return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}
