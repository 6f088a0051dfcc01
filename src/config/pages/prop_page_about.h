// The About page: the filter's name, the module's version and the logo. One class serves the
// demultiplexer's page (dialog 101) and the stream parser's (dialog 108); the module's class factories
// create them. The page holds the filter's IModuleConfig between OnConnect and OnDisconnect.
#pragma once

#include <velquard/module_config.h>

#include "dshow/com_ptr.h"
#include "dshow/property_page.h"

class PropPageAbout : public CBasePropertyPage {
 public:
  // Class-factory functions. A null result pointer gives no object.
  static CUnknown* CALLBACK CreateDemuxerAbout(IUnknown* outer, HRESULT* result);
  static CUnknown* CALLBACK CreateParserAbout(IUnknown* outer, HRESULT* result);

  PropPageAbout(IUnknown* outer, int dialogId);
  ~PropPageAbout() override;

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override { return S_OK; }
  HRESULT OnApplyChanges() override { return S_OK; }
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static CUnknown* Create(IUnknown* outer, HRESULT* result, int dialogId);

  HBITMAP logo_;
  dshow::ComPtr<IModuleConfig> config_;
};
