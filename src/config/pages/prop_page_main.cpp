#include "config/pages/prop_page_main.h"

#include <new>

#include "config/demuxer_config.h"
#include "config/pages/resource_ids.h"
#include "config/win/bstr.h"

namespace param = velquard::param;

CUnknown* CALLBACK PropPageMain::CreateInstance(IUnknown* outer, HRESULT* result) {
  auto* page = new (std::nothrow) PropPageMain(outer);
  if (!page && result) *result = E_OUTOFMEMORY;
  return page;
}

PropPageMain::PropPageMain(IUnknown* outer)
    : CBasePropertyPage(nullptr, outer, IDD_SETTINGS, IDS_TITLE_SETTINGS) {}

PropPageMain::~PropPageMain() { view_.Destroy(); }

HRESULT PropPageMain::OnConnect(IUnknown* object) {
  if (HRESULT hr = object->QueryInterface(velquard::IID_IModuleConfig, config_.ReleaseAndGetVoidAddress());
      FAILED(hr))
    return hr;
  if (HRESULT hr = DMX::ReadFromConfig(&baseline_, config_.Get()); FAILED(hr)) return hr;
  active_ = false;
  edited_.CopyFrom(baseline_);
  return S_OK;
}

HRESULT PropPageMain::OnDisconnect() {
  StopTimer();
  config_.Reset();
  return S_OK;
}

HRESULT PropPageMain::OnActivate() {
  if (view_.Window()) {
    SetWindowPos(view_.Window(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  } else {
    CreateView();
  }
  timer_ = SetTimer(m_hwnd, kTimerId, kTimerPeriodMs, nullptr);
  active_ = true;
  return S_OK;
}

void PropPageMain::CreateView() {
  RECT client = {};
  GetClientRect(m_hwnd, &client);
  if (!view_.Create(m_hwnd, client, kListViewId)) return;
  view_.AddColumn(0, L"Parameter");
  view_.AddColumn(1, L"Value");
  AddRows();
}

void PropPageMain::AddRows() {
  if (!config_) return;
  AddRow<PropPageDataEnum<DMX::_eStreamType>>(param::StreamType, &edited_.StreamType);
  AddRow<PropPageDataEnum<DMX::EInitMode>>(param::InitMode, &edited_.InitMode);
  AddRow<PropPageDataEnum<bool>>(param::SubpictureSupport, &edited_.SubpictureSupport);
}

template <typename Row, typename Field>
void PropPageMain::AddRow(const GUID& id, Field* field) {
  dshow::ComPtr<IParamConfig> parameter;
  if (FAILED(config_->GetParamConfig(&id, parameter.ReleaseAndGetAddressOf())) || !parameter) return;
  auto row = std::unique_ptr<PropPageDataBase>(new (std::nothrow) Row(parameter.Get(), field));
  if (row) view_.AddRow(std::move(row));
}

HRESULT PropPageMain::OnDeactivate() {
  active_ = false;
  StopTimer();
  view_.Destroy();
  return S_OK;
}

void PropPageMain::StopTimer() {
  if (!timer_) return;
  KillTimer(m_hwnd, timer_);
  timer_ = 0;
}

HRESULT PropPageMain::OnApplyChanges() {
  if (!config_) return E_UNEXPECTED;
  if (HRESULT hr = DMX::WriteToConfig(edited_, config_.Get()); FAILED(hr)) return hr;
  baseline_.CopyFrom(edited_);
  ModuleConfig::UniqueBstr path;
  if (SUCCEEDED(DMX::GetRegistryKeyPath(path.Out())))
    config_->SaveToRegistry(HKEY_CURRENT_USER, path.Get(), TRUE);
  view_.RefreshAll();
  return S_OK;
}

void PropPageMain::UpdateDirty() {
  if (edited_.DiffersFrom(baseline_)) {
    view_.RefreshAll();
    if (m_pPageSite) {
      m_bDirty = TRUE;
      m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
  } else if (m_pPageSite) {
    m_bDirty = FALSE;
    m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }
}

void PropPageMain::PollStreamType() {
  if (!config_) return;
  DMX::EConfig fresh;
  fresh.SetToDefaults();
  if (FAILED(DMX::ReadFromConfig(&fresh, config_.Get()))) return;
  if (fresh.StreamType != edited_.StreamType) {
    edited_.StreamType = fresh.StreamType;
    view_.RefreshParam(param::StreamType);
  }
  UpdateDirty();
}

INT_PTR PropPageMain::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
    case WM_HSCROLL:
      if (active_) {
        UpdateDirty();
        view_.RefreshAll();
      }
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimerId) PollStreamType();
      return FALSE;
    default:
      // The base strips the frame's control-parent style from the page; it handles nothing else.
      return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
  }
}
