// The filter's IIndexConfig: it takes the application's index object, wraps it as navigation's
// NavIndexSource and installs it in the navigation manager's index processor. Owned by the filter's
// navigation; its references are the filter's, and it takes the filter lock around each call.
#pragma once

#include <velquard/index_config.h>

#include "dshow/crit_sec.h"

namespace DMX {

class NavIndexProcessor;

class IndexConfigImpl final : public IIndexConfig {
 public:
  IndexConfigImpl(IUnknown* owner, CCritSec* lock, NavIndexProcessor* index)
      : owner_(owner), lock_(lock), index_(index) {}

  // This object's IIndexConfig with a reference added.
  HRESULT Query(void** ppv);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }
  STDMETHODIMP SetIndex(IUnknown* index) override;
  STDMETHODIMP HasIndex() override;

 private:
  IUnknown* owner_;
  CCritSec* lock_;
  NavIndexProcessor* index_;
};

}  // namespace DMX
