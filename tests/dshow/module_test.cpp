// The module entry over a factory table: class objects, creation with and without aggregation, the
// object count behind DllCanUnloadNow, and registration with the filter mapper.
#include <gtest/gtest.h>

#include "dshow/base_classes.h"

// After the Windows headers, which define what it needs.
#include <uuids.h>

namespace {

// {6B1B8A52-3C0E-4F7C-9E41-0D5C7A0B6A11}
constexpr GUID kClsidProbe = {0x6b1b8a52, 0x3c0e, 0x4f7c, {0x9e, 0x41, 0x0d, 0x5c, 0x7a, 0x0b, 0x6a, 0x11}};
// {6B1B8A52-3C0E-4F7C-9E41-0D5C7A0B6A12}: a media type no other filter registers.
constexpr GUID kProbeSubtype = {0x6b1b8a52, 0x3c0e, 0x4f7c, {0x9e, 0x41, 0x0d, 0x5c, 0x7a, 0x0b, 0x6a, 0x12}};

// An object with one interface of its own (IPersist), aggregatable.
class Probe final : public CUnknown, public IPersist {
 public:
  Probe(IUnknown* outer, HRESULT* phr) : CUnknown(L"Probe", outer, phr) {}
  // Sends the IUnknown methods of IPersist to the outer object when there is one, otherwise to the
  // probe's own non-delegating versions.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Only the probe's own interface is answered here; everything else, IUnknown included, is left
    // to the base class.
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = kClsidProbe;
    return S_OK;
  }
  static CUnknown* CALLBACK Create(IUnknown* outer, HRESULT* phr) { return new Probe(outer, phr); }
};

int g_initCalls = 0;
// Ignores whether the module is being loaded or unloaded, so an attach and a detach each add one.
void CALLBACK CountInit(BOOL, const CLSID*) { ++g_initCalls; }

constexpr AMOVIESETUP_MEDIATYPE kProbeTypes[] = {{&MEDIATYPE_Stream, &kProbeSubtype}};
// Describes one input pin with one media type. The cast is needed because the setup structure
// takes a non-const string.
constexpr AMOVIESETUP_PIN kProbePins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kProbeTypes}};
constexpr AMOVIESETUP_FILTER kProbeFilter = {&kClsidProbe, L"Base classes probe", MERIT_DO_NOT_USE + 1, 1,
                                             kProbePins};

}  // namespace

// The table and its count stand outside the unnamed namespace so that the module's entry code can
// link to them by name. The count below must match the number of entries.
CFactoryTemplate g_Templates[] = {
    {L"Base classes probe", &kClsidProbe, &Probe::Create, &CountInit, &kProbeFilter}};
int g_cTemplates = 1;

namespace {

using dshow::ComPtr;

class Com : public ::testing::Test {
 protected:
  // COM is set up for each test. The tests keep their interface pointers in local variables, which
  // are released before TearDown closes COM.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Com, ClassObjectCreatesAndTheObjectCountGovernsUnloading) {
  // The unload checks below mean something only if no object is left over from earlier, so the
  // test stops here otherwise.
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(kClsidProbe, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // a class object counts
  ComPtr<IPersist> persist;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, persist.ReleaseAndGetVoidAddress()), S_OK);
  factory.Reset();
  // With the class object gone, the probe alone keeps the module loaded.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  CLSID clsid;
  persist->GetClassID(&clsid);
  EXPECT_EQ(clsid, kClsidProbe);
  persist.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  ComPtr<IUnknown> other;
  // This GUID is a media subtype with no entry in the table, so no class object exists for it.
  EXPECT_EQ(DllGetClassObject(kProbeSubtype, IID_IClassFactory, other.ReleaseAndGetVoidAddress()),
            CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(Com, LockServerHoldsTheModule) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(kClsidProbe, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  factory->LockServer(TRUE);
  factory.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ASSERT_EQ(DllGetClassObject(kClsidProbe, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  // The unlock goes through a second class object, which shows that the lock belongs to the module
  // and not to the object that set it.
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// A minimal controlling object that aggregates a Probe.
class Outer final : public IUnknown {
 public:
  // Answers IUnknown itself, so that the aggregate has a single identity, and passes every other
  // request to the inner object.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  IUnknown* inner = nullptr;
  // Starts at 1 for the test's own hold. The object lives on the stack, so Release never deletes
  // it.
  ULONG refs = 1;
};

TEST_F(Com, AggregatedObjectDelegatesToItsOuterObject) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(kClsidProbe, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  Outer outer;
  void* refused = nullptr;
  // An aggregated object may be created only by asking for IUnknown, because the outer object
  // needs the inner, non-delegating one.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &refused), E_NOINTERFACE);
  // The pointer received here controls the probe's own lifetime; references taken through it do
  // not reach the outer object.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  ComPtr<IPersist> persist;
  ASSERT_EQ(outer.QueryInterface(IID_IPersist, persist.ReleaseAndGetVoidAddress()), S_OK);
  // The interface's AddRef and QueryInterface go to the outer object.
  EXPECT_EQ(outer.refs, 2u);
  ComPtr<IUnknown> identity;
  persist->QueryInterface(IID_IUnknown, identity.ReleaseAndGetVoidAddress());
  // COM identity: asking any interface of the aggregate for IUnknown has to give the outer
  // object's pointer.
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
  identity.Reset();
  persist.Reset();
  EXPECT_EQ(outer.refs, 1u);
  outer.inner->Release();  // the inner unknown: destroys the probe
  factory.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Com, EntryPointRunsInitRoutinesOnAttachAndDetachOnly) {
  g_initCalls = 0;
  // The process attach below overwrites the module handle, so it is saved here and put back at the
  // end for the tests that follow.
  const HINSTANCE before = g_hInst;
  EXPECT_TRUE(DllEntryPoint(GetModuleHandleW(nullptr), DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(g_initCalls, 0);
  EXPECT_TRUE(DllEntryPoint(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(g_hInst, GetModuleHandleW(nullptr));
  EXPECT_TRUE(DllEntryPoint(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr));
  // One call for the process attach and one for the detach; the thread attach added none.
  EXPECT_EQ(g_initCalls, 2);
  g_hInst = before;
}

// Asks the system's filter mapper for filters that accept the probe's media type and looks for the
// probe's class id among them.
bool MapperFindsProbe() {
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.ReleaseAndGetVoidAddress()))) {
    // Reported as a failure of its own, since a plain false would satisfy the check made after
    // unregistering.
    ADD_FAILURE() << "no filter mapper";
    return false;
  }
  // One pair of major type and subtype, which is why the call below passes a count of 1 for an
  // array of two GUIDs.
  const GUID types[2] = {MEDIATYPE_Stream, kProbeSubtype};
  ComPtr<IEnumMoniker> found;
  // A merit of 0 and no exact match keep the search wide enough to include the probe despite its
  // low merit.
  if (FAILED(mapper->EnumMatchingFilters(found.ReleaseAndGetAddressOf(), 0, FALSE, 0, TRUE, 1, types, nullptr,
                                         nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr))) {
    return false;
  }
  bool seen = false;
  for (;;) {
    ComPtr<IMoniker> moniker;
    if (found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()))) {
      continue;
    }
    VARIANT v;
    VariantInit(&v);
    // The class id is stored as text and has to be parsed before it can be compared.
    if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) {
      CLSID clsid;
      if (SUCCEEDED(CLSIDFromString(v.bstrVal, &clsid)) && clsid == kClsidProbe) seen = true;
    }
    // Frees the string that Read allocated, on each pass through the loop.
    VariantClear(&v);
  }
  return seen;
}

// Changes the machine's real registry, so the account running it needs the right to write there.
TEST_F(Com, RegistrationReachesTheFilterMapperAndIsUndone) {
  ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
  EXPECT_TRUE(MapperFindsProbe());
  HKEY key = nullptr;
  // The class key is checked apart from the mapper, because the two registrations are separate
  // records.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{6B1B8A52-3C0E-4F7C-9E41-0D5C7A0B6A11}\\InprocServer32",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  ASSERT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
  EXPECT_FALSE(MapperFindsProbe());
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{6B1B8A52-3C0E-4F7C-9E41-0D5C7A0B6A11}", 0, KEY_READ, &key),
      ERROR_FILE_NOT_FOUND);
  // Removing what is not there is no failure.
  EXPECT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
}

}  // namespace
