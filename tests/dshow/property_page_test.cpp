/*
 * Takes a property page through its life without showing it: object, site, apply, a failed
 * activation and the release of everything. The Page subclass records what the base class passes
 * to its hooks, and one Site on the stack serves both as page site and as the object being edited.
 * Order matters, since Apply needs an object and a site, and a second site is refused until the
 * first is removed.
 */
#include "dshow/property_page.h"

#include <gtest/gtest.h>

#include "dshow/com_ptr.h"

namespace {

class Page final : public CBasePropertyPage {
 public:
  Page() : CBasePropertyPage(L"page", nullptr, 9999, 9999) {}
  HRESULT OnConnect(IUnknown* object) override {
    // Kept without a reference, for comparison only.
    connected = object;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    connected = nullptr;
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    ++applied;
    return S_OK;
  }
  void MakeDirty() { m_bDirty = TRUE; }
  IUnknown* connected = nullptr;
  int applied = 0;
};

// Lives on the stack, so Release only counts and never deletes. The count shows whether the page
// returned all its references.
class Site final : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  ULONG refs = 0;
};

TEST(PropertyPage, ObjectsSiteAndApply) {
  Page* page = new Page;
  dshow::ComPtr<IPropertyPage> ref(page);
  Site site;
  IUnknown* object = &site;
  // The page takes exactly one object, or none to let go of it.
  EXPECT_EQ(page->SetObjects(2, &object), E_UNEXPECTED);
  ASSERT_EQ(page->SetObjects(1, &object), S_OK);
  EXPECT_EQ(page->connected, object);
  EXPECT_EQ(page->Apply(), E_UNEXPECTED);  // no site yet
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  EXPECT_EQ(page->SetPageSite(&site), E_UNEXPECTED);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->applied, 0);  // clean pages apply nothing
  page->MakeDirty();
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->applied, 1);
  // A successful Apply clears the flag, so applying again would do nothing.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // Without its dialog resource the page cannot be shown, and says so.
  RECT r = {0, 0, 100, 100};
  EXPECT_EQ(page->Activate(nullptr, &r, FALSE), E_OUTOFMEMORY);
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  PROPPAGEINFO info = {};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"");
  // The title is allocated for the caller, who frees it.
  CoTaskMemFree(info.pszTitle);
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->connected, nullptr);
  ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
  // The same object was held in two roles, so zero proves that both were released.
  EXPECT_EQ(site.refs, 0u);
}

}  // namespace
