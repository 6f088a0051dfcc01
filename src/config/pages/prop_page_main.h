// The Settings page: chosen parameters of the filter in a list view, edited in place into a copy of the
// settings block and, on Apply, committed through the filter's IModuleConfig and saved under the settings
// key. While open it follows the detected stream type on a 100 ms timer. Created by the module's class
// factory; holds the filter's IModuleConfig between OnConnect and OnDisconnect.
#pragma once

#include <velquard/module_config.h>

#include "config/pages/prop_page_view.h"
#include "demux_engine/settings/econfig.h"
#include "dshow/com_ptr.h"
#include "dshow/property_page.h"

class PropPageMain : public CBasePropertyPage {
 public:
  static CUnknown* CALLBACK CreateInstance(IUnknown* outer, HRESULT* result);

  explicit PropPageMain(IUnknown* outer);
  ~PropPageMain() override;

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The list view, for the page's own tests.
  PropPageView& View() { return view_; }

 private:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTimerPeriodMs = 100;
  static constexpr int kListViewId = 2;

  void CreateView();
  void AddRows();
  template <typename Row, typename Field>
  void AddRow(const GUID& id, Field* field);
  // Enables Apply while the edited block differs from the baseline, disables it otherwise.
  void UpdateDirty();
  // A timer tick: takes over a changed stream type without making the page dirty.
  void PollStreamType();
  void StopTimer();

  dshow::ComPtr<IModuleConfig> config_;
  PropPageView view_;
  DMX::EConfig baseline_;
  DMX::EConfig edited_;
  bool active_ = false;
  UINT_PTR timer_ = 0;
};
