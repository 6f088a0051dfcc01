// velquard.ax as COM and the filter graph see it: registration with regsvr32, the two filters by name and
// by merit, their identities and pages, the input pin's types, a refused input, the settings keys per host
// program, and unloading once every object is gone.
#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <fstream>

#include "support/graph_helpers.h"
#include "support/media.h"
#include "support/module_graph.h"

#include <vfwmsgs.h>

namespace {

using dshow::ComPtr;
using vqtest::Create;

// The two subkeys are the ones a filter looks up: first the one named after the running program,
// then "Default". The name in kHostKey must therefore match the file name of the test program, or
// the settings tests below would look at a key that no filter writes.
constexpr wchar_t kSettingsKey[] = L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer";
constexpr wchar_t kHostKey[] = L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\graph_tests.exe";
constexpr wchar_t kDefaultKey[] = L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\Default";

// Tells only whether the key can be opened for reading, so every failure to open counts as absent.
bool KeyExists(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The path is relative to HKEY_CLASSES_ROOT. A GUID in text form takes 38 characters with its
// braces and hyphens, and the 39th place holds the terminating zero; a shorter buffer would make
// StringFromGUID2 fail.
std::wstring DemultiplexerFilterKey() {
  wchar_t text[39] = {};
  StringFromGUID2(velquard::CLSID_Demultiplexer, text, 39);
  return std::wstring(L"Filter\\") + text;
}

class Module : public ::testing::Test {
 protected:
  // Registers once for the whole suite, since the tests create the filters by class id. The
  // argument of Regsvr32 tells whether to unregister: false registers, true takes the registration
  // away.
  static void SetUpTestSuite() { ASSERT_EQ(vqtest::Regsvr32(false), 0u); }
  // Each test enters COM anew and TearDown leaves it once, so a test that calls CoUninitialize
  // itself has to initialize again before it ends.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Module, Regsvr32RegistersAndUnregistersAndWipesTheSettings) {
  // A settings tree several levels deep goes at registration.
  HKEY deep = nullptr;
  // RegCreateKeyW makes all the missing levels in one call. The depth matters: RegDeleteKeyW
  // refuses a key that still has subkeys, so only a recursive delete passes the check below.
  ASSERT_EQ(
      RegCreateKeyW(HKEY_CURRENT_USER, (std::wstring(kSettingsKey) + L"\\player.exe\\a\\b").c_str(), &deep),
      ERROR_SUCCESS);
  RegCloseKey(deep);

  ASSERT_EQ(vqtest::Regsvr32(false), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, DemultiplexerFilterKey().c_str()));
  // Twice is the same as once.
  ASSERT_EQ(vqtest::Regsvr32(false), 0u);
  EXPECT_TRUE(Create<IBaseFilter>(velquard::CLSID_Demultiplexer, IID_IBaseFilter));
  EXPECT_TRUE(Create<IBaseFilter>(velquard::CLSID_StreamParser, IID_IBaseFilter));

  ASSERT_EQ(vqtest::Regsvr32(true), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, DemultiplexerFilterKey().c_str()));
  // CoCreateInstance is called directly here because the exact error code is wanted, not just the
  // lack of an object.
  IBaseFilter* none = nullptr;
  EXPECT_EQ(CoCreateInstance(velquard::CLSID_Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  // SetUpTestSuite does not run again between tests, so the registration has to be put back here
  // for those that follow.
  ASSERT_EQ(vqtest::Regsvr32(false), 0u);
}

TEST_F(Module, BothFiltersAreListedByNameAndTheDemultiplexerWinsATransportStreamByMerit) {
  auto enumerator = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
  ASSERT_TRUE(enumerator);
  ComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(
      enumerator->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.ReleaseAndGetAddressOf(), 0),
      S_OK);
  bool demultiplexer = false, parser = false;
  // Walks the whole category. An entry whose property bag or name cannot be read is passed over,
  // as other filters of the machine are listed here too.
  for (;;) {
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress())))
      continue;
    VARIANT name;
    VariantInit(&name);
    if (FAILED(bag->Read(L"FriendlyName", &name, nullptr))) continue;
    // The |= keeps a match found at an earlier entry, so neither the order of the two filters nor
    // what is listed between them matters.
    demultiplexer |= std::wstring(name.bstrVal) == L"Tessaryn MPEG Demultiplexer";
    parser |= std::wstring(name.bstrVal) == L"Tessaryn Stream Parser";
    VariantClear(&name);
  }
  EXPECT_TRUE(demultiplexer);
  EXPECT_TRUE(parser);

  // The mapper lists matching filters by merit: for a transport stream ours comes first.
  auto mapper = Create<IFilterMapper2>(CLSID_FilterMapper2, IID_IFilterMapper2);
  ASSERT_TRUE(mapper);
  // The mapper takes types as pairs of major type and subtype, so these two GUIDs are the one type
  // that the count of 1 in the call stands for.
  const GUID types[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT};
  ComPtr<IEnumMoniker> matching;
  // The first TRUE asks for an exact match, which leaves out filters registered with wildcard
  // types; the second asks for filters with an input pin. Filters below MERIT_UNLIKELY are not
  // listed.
  ASSERT_EQ(mapper->EnumMatchingFilters(matching.ReleaseAndGetAddressOf(), 0, TRUE, MERIT_UNLIKELY, TRUE, 1,
                                        types, nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
            S_OK);
  ComPtr<IMoniker> first;
  ASSERT_EQ(matching->Next(1, first.ReleaseAndGetAddressOf(), nullptr), S_OK);
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(first->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()), S_OK);
  VARIANT clsid;
  VariantInit(&clsid);
  // The bag holds the class id as text, so it is parsed back into a CLSID before the comparison.
  ASSERT_EQ(bag->Read(L"CLSID", &clsid, nullptr), S_OK);
  CLSID read = {};
  CLSIDFromString(clsid.bstrVal, &read);
  VariantClear(&clsid);
  EXPECT_EQ(read, velquard::CLSID_Demultiplexer);
}

TEST_F(Module, EachFilterTellsItsIdentityPagesAndInputTypes) {
  struct Case {
    const CLSID* clsid;
    ULONG pages;
    const CLSID* firstPage;
  };
  // The expected values of each filter: the demultiplexer has two property pages, its about page
  // and then the settings page, while the stream parser has its about page alone.
  for (const Case& c : {Case{&velquard::CLSID_Demultiplexer, 2, &velquard::CLSID_AboutPageDemultiplexer},
                        Case{&velquard::CLSID_StreamParser, 1, &velquard::CLSID_AboutPageStreamParser}}) {
    auto filter = Create<IBaseFilter>(*c.clsid, IID_IBaseFilter);
    ASSERT_TRUE(filter);
    CLSID id = {};
    EXPECT_EQ(filter->GetClassID(&id), S_OK);
    EXPECT_EQ(id, *c.clsid);
    ComPtr<IPersist> persist;
    // IPersistStream derives from IPersist, so the pointer may be kept as an IPersist. The
    // identity is thus asked for through the persistence interface as well as through the filter
    // itself.
    ASSERT_EQ(filter->QueryInterface(IID_IPersistStream, persist.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, *c.clsid);
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, pages.ReleaseAndGetVoidAddress()), S_OK);
    // GetPages allocates the array and the caller owns it, hence the CoTaskMemFree once the
    // entries have been compared. The vendor string further down follows the same rule.
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, c.pages);
    EXPECT_EQ(list.pElems[0], *c.firstPage);
    if (list.cElems == 2) {
      EXPECT_EQ(list.pElems[1], velquard::CLSID_SettingsPage);
    }
    CoTaskMemFree(list.pElems);
    LPWSTR vendor = nullptr;
    ASSERT_EQ(filter->QueryVendorInfo(&vendor), S_OK);
    EXPECT_NE(std::wstring(vendor).find(L"example"), std::wstring::npos);
    CoTaskMemFree(vendor);

    auto inputs = vqtest::Pins(filter.Get(), PINDIR_INPUT);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(vqtest::PinName(inputs[0].Get()), L"Input");
    ComPtr<IMemInputPin> push;
    // IMemInputPin is how an upstream filter pushes samples. Its absence means that a source has
    // to be read from instead, as with the IAsyncReader of a file source.
    EXPECT_EQ(inputs[0]->QueryInterface(IID_IMemInputPin, push.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
    // Byte streams of the table only, whatever their format block; an empty type is in the table.
    AM_MEDIA_TYPE proposed = {};
    EXPECT_EQ(inputs[0]->QueryAccept(&proposed), S_OK);
    proposed.majortype = MEDIATYPE_Stream;
    proposed.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    EXPECT_EQ(inputs[0]->QueryAccept(&proposed), S_OK);
    proposed.majortype = MEDIATYPE_Video;
    proposed.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    // S_FALSE is a refusal and yet a success code: SUCCEEDED would be true for it, so the results
    // are compared exactly.
    EXPECT_EQ(inputs[0]->QueryAccept(&proposed), S_FALSE);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(inputs[0]->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    // Room for 32 types is more than the table holds, so the number fetched is the length of the
    // whole table. Next returns S_FALSE when it gives fewer than asked, which is expected here.
    std::vector<AM_MEDIA_TYPE*> all(32);
    ULONG fetched = 0;
    types->Next(32, all.data(), &fetched);
    // This has to stop the test on a mismatch, because entries 3 and 19 are read right after it.
    ASSERT_EQ(fetched, 20u);
    EXPECT_EQ(all[3]->subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
    EXPECT_EQ(all[19]->subtype, MEDIASUBTYPE_DOLBY_AC3);
    for (ULONG i = 0; i < fetched; ++i) {
      // Two places in the table differ from the rest: entry 0 is the empty type and entry 5 has
      // the MPEG-1 system stream as its major type.
      EXPECT_EQ(all[i]->majortype, i == 0   ? GUID_NULL
                                   : i == 5 ? MEDIATYPE_MPEG1SystemStream
                                            : MEDIATYPE_Stream);
      // The caller owns each type returned: first its format block goes, then the structure that
      // points to it. CoTaskMemFree accepts a null format block.
      CoTaskMemFree(all[i]->pbFormat);
      CoTaskMemFree(all[i]);
    }
  }
}

TEST_F(Module, AnInputThatIsNoMPEGStreamIsRefusedAndTheModuleUnloadsAfterTheGraph) {
  const auto path = std::filesystem::temp_directory_path() / "velquard_not_mpeg.txt";
  {
    // The inner block closes the file, and so writes out its last bytes, before the graph opens
    // it. The 20000 lines come to 608,890 bytes, so the refusal is not for want of data.
    std::ofstream text(path, std::ios::binary);
    for (int i = 0; i < 20000; ++i) text << "not an MPEG stream, line " << i << "\n";
  }
  {
    // Everything that holds an object of the module lives in this block. It must end before
    // DllCanUnloadNow is asked, or a live filter would make the answer S_FALSE.
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ASSERT_TRUE(graph);
    auto source = vqtest::AddFileSource(graph.Get(), path);
    ASSERT_TRUE(source);
    for (const CLSID* clsid : {&velquard::CLSID_Demultiplexer, &velquard::CLSID_StreamParser}) {
      auto filter = Create<IBaseFilter>(*clsid, IID_IBaseFilter);
      ASSERT_TRUE(filter);
      ASSERT_EQ(graph->AddFilter(filter.Get(), L"splitter"), S_OK);
      auto out = vqtest::Pins(source.Get(), PINDIR_OUTPUT);
      auto in = vqtest::Pins(filter.Get(), PINDIR_INPUT);
      // The graph reports its own code once every type of the source was refused.
      EXPECT_TRUE(FAILED(graph->ConnectDirect(out[0].Get(), in[0].Get(), nullptr)));
      ComPtr<IPin> peer;
      // A refused connection must leave no half-made state: the input pin has no peer and no
      // output pin has appeared.
      EXPECT_EQ(in[0]->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
      EXPECT_EQ(vqtest::Pins(filter.Get(), PINDIR_OUTPUT).size(), 0u);
      // The source stays for the second filter, and the first is taken out so that each is tried
      // in a graph that holds only the source and itself.
      graph->RemoveFilter(filter.Get());
    }
  }
  // The graph has been released by now, so its source no longer keeps the file open.
  std::filesystem::remove(path);
  CoFreeUnusedLibraries();
  // This adds no reference to the module. It has to be still loaded at this point, as the question
  // is put to its own exported function.
  HMODULE module = GetModuleHandleW(L"velquard.ax");
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Module, AHostWithoutItsOwnKeyReadsDefaultAndItsValuesAreSavedUnderItsNameOnDestruction) {
  // With the host's key gone a new filter falls back to "Default", which is built afresh below
  // with a single value. A key that does not exist is no problem here, so the results are not
  // looked at.
  RegDeleteKeyW(HKEY_CURRENT_USER, kHostKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kDefaultKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kDefaultKey, &key), ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, L"Subpicture support", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
  RegCloseKey(key);
  // A value that is missing or not a DWORD leaves 0xFFFFFFFF in place, so it cannot be mistaken
  // for a stored 0.
  auto read = [](const wchar_t* path, const wchar_t* name) {
    DWORD value = 0xFFFFFFFF, size = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
  };
  {
    auto filter = Create<IModuleConfig>(velquard::CLSID_Demultiplexer, velquard::IID_IModuleConfig);
    ASSERT_TRUE(filter);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(filter->GetValue(&velquard::param::SubpictureSupport, &value), S_OK);
    EXPECT_NE(value.lVal, 0);
    // "Default" was rewritten with every persisted value.
    EXPECT_EQ(read(kDefaultKey, L"Init mode"), 0u);
    // The variant still carries what GetValue put into it, so its type is set again along with the
    // number.
    value.vt = VT_I4;
    value.lVal = 1;
    ASSERT_EQ(filter->SetValue(&velquard::param::InitMode, &value), S_OK);
    ASSERT_EQ(filter->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(filter->SetValue(nullptr, &value), E_POINTER);
  }
  // The filter was destroyed at the end of the block, and that is when its values are saved. The
  // host's key gets the edited value and also the one that came from "Default", while "Default"
  // itself keeps its 0.
  EXPECT_EQ(read(kHostKey, L"Init mode"), 1u);
  EXPECT_EQ(read(kHostKey, L"Subpicture support"), 1u);
  EXPECT_EQ(read(kDefaultKey, L"Init mode"), 0u);
  // Now the host's own key is read, not "Default".
  {
    // The other filter is created on purpose: it reads the 1 that the demultiplexer saved, so both
    // share one key per host program.
    auto filter = Create<IModuleConfig>(velquard::CLSID_StreamParser, velquard::IID_IModuleConfig);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(filter->GetValue(&velquard::param::InitMode, &value), S_OK);
    EXPECT_EQ(value.lVal, 1);
  }
  // Removed after the block has ended, because a filter still alive could save its values under
  // this key again when it goes.
  RegDeleteKeyW(HKEY_CURRENT_USER, kHostKey);
}

// Raw audio is the stream parser's; raw video and containers are the demultiplexer's.
TEST_F(Module, EachFilterTakesOnlyItsOwnInputs) {
  struct Case {
    const char* file;
    bool demultiplexer;
    bool parser;
  };
  for (const Case& c : {Case{"es_ac3_48k.ac3", false, true}, Case{"es_mpeg2.m2v", true, false},
                        Case{"ts_mpeg2_mp2.ts", true, false}}) {
    // Each file is offered to both filters, six connections in all, each in a new graph so that no
    // earlier attempt affects the next.
    for (const bool asParser : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (asParser ? " parser" : " demultiplexer"));
      auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
      auto source = vqtest::AddFileSource(graph.Get(), vqtest::Media(c.file));
      ASSERT_TRUE(source);
      auto filter = Create<IBaseFilter>(
          asParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer, IID_IBaseFilter);
      ASSERT_EQ(graph->AddFilter(filter.Get(), L"splitter"), S_OK);
      const HRESULT hr = graph->ConnectDirect(vqtest::Pins(source.Get(), PINDIR_OUTPUT)[0].Get(),
                                              vqtest::Pins(filter.Get(), PINDIR_INPUT)[0].Get(), nullptr);
      EXPECT_EQ(SUCCEEDED(hr), asParser ? c.parser : c.demultiplexer);
      // Output pins exist exactly when the connection succeeded. For the AC-3 file the parser
      // connects and has pins, while the demultiplexer fails and has none.
      EXPECT_EQ(vqtest::Pins(filter.Get(), PINDIR_OUTPUT).empty(), FAILED(hr));
    }
  }
}

// Lives on the stack of its test: AddRef and Release return fixed numbers and never delete it, so
// it must be taken off the configuration before it goes out of scope.
class Listener final : public IModuleConfigListener {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == velquard::IID_IModuleConfigListener ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnParamsChanged(ULONG count, const GUID*) override {
    // Adds up parameters, not calls: one call for two parameters and two calls for one each both
    // give 2.
    heard += count;
    return S_OK;
  }
  ULONG heard = 0;
};

LONG Value(IModuleConfig* config, const GUID& id) {
  VARIANT v;
  VariantInit(&v);
  config->GetValue(&id, &v);
  return v.lVal;
}

// The configuration through the module's own filter: edit then commit, discard, defaults, valid values,
// listeners, and the stream image and the registry forms, each restoring what it saved on a second filter.
TEST_F(Module, TheFiltersSettingsEditCommitPersistAndRestore) {
  // Starts without saved values of this host, so that the 0 expected after DiscardChanges is not
  // hidden by what an earlier run left.
  RegDeleteKeyW(HKEY_CURRENT_USER, kHostKey);
  auto config = Create<IModuleConfig>(velquard::CLSID_Demultiplexer, velquard::IID_IModuleConfig);
  ASSERT_TRUE(config);
  Listener listener;
  ASSERT_EQ(config->AddListener(&listener), S_OK);
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_I4;
  on.lVal = 1;
  // SetValue makes only a pending edit. DiscardChanges drops it and the old 0 is read again; the
  // same edit made once more and then committed reads as 1.
  ASSERT_EQ(config->SetValue(&velquard::param::DisableNavigation, &on), S_OK);
  EXPECT_EQ(config->DiscardChanges(), S_OK);
  EXPECT_EQ(Value(config.Get(), velquard::param::DisableNavigation), 0);
  ASSERT_EQ(config->SetValue(&velquard::param::DisableNavigation, &on), S_OK);
  ASSERT_EQ(config->SetValue(&velquard::param::InitMode, &on), S_OK);
  ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
  // Two parameters were committed, so at least two must have been announced; further announcements
  // are allowed.
  EXPECT_GE(listener.heard, 2u);
  EXPECT_EQ(Value(config.Get(), velquard::param::DisableNavigation), 1);
  // "Stream type" is the engine's: the application cannot set it.
  EXPECT_TRUE(FAILED(config->SetValue(&velquard::param::StreamType, &on)));

  ComPtr<IParamConfig> mode;
  ASSERT_EQ(config->GetParamConfig(&velquard::param::InitMode, mode.ReleaseAndGetAddressOf()), S_OK);
  LONG count = 0;
  // With both list pointers null the call is asked only for the number of valid values.
  ASSERT_TRUE(SUCCEEDED(mode->GetValidValues(&count, nullptr, nullptr)));
  EXPECT_EQ(count, 2);
  VARIANT simple;
  VariantInit(&simple);
  ASSERT_EQ(mode->NameToValue(L"Simple", &simple), S_OK);
  EXPECT_EQ(simple.lVal, 1);
  // A parameter does not keep its filter alive: it goes first.
  mode.Reset();

  // The stream image restores both values on a fresh filter.
  ComPtr<IStream> image;
  // TRUE makes the stream free its memory when it is released, so the image lasts as long as this
  // pointer and outlives the filter that wrote it.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, image.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(config->Save(image.Get(), TRUE), S_OK);
  // Both registry forms, under a key of the test's own.
  BSTR path = SysAllocString(L"Software\\Velquard tests\\forms");
  // The last argument picks the form in the registry, and LoadFromRegistry has to be given the
  // same one for the same key.
  ASSERT_EQ(config->SaveToRegistry(HKEY_CURRENT_USER, path, TRUE), S_OK);
  BSTR binary = SysAllocString(L"Software\\Velquard tests\\binary");
  ASSERT_EQ(config->SaveToRegistry(HKEY_CURRENT_USER, binary, FALSE), S_OK);
  ASSERT_EQ(config->SetDefaults(), S_OK);
  EXPECT_EQ(Value(config.Get(), velquard::param::DisableNavigation), 0);
  // Done while both objects exist, as the configuration cannot keep the listener alive through its
  // reference count.
  ASSERT_EQ(config->RemoveListener(&listener), S_OK);
  config.Reset();
  // The filter saves under the host's key as it is destroyed, so the key is deleted after the
  // Reset. In the other order the filters below could start from saved values.
  RegDeleteKeyW(HKEY_CURRENT_USER, kHostKey);

  // Form 0 loads the stream image, form 1 the key saved with TRUE and form 2 the key saved with
  // FALSE.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    auto fresh = Create<IModuleConfig>(velquard::CLSID_Demultiplexer, velquard::IID_IModuleConfig);
    // The fresh filter must begin at 0, or the 1 read at the end would not prove that it came from
    // the load.
    ASSERT_EQ(Value(fresh.Get(), velquard::param::DisableNavigation), 0);
    if (form == 0) {
      const LARGE_INTEGER zero = {};
      // Saving left the stream's position behind the image, so it goes back to the start before
      // the load.
      image->Seek(zero, STREAM_SEEK_SET, nullptr);
      ASSERT_EQ(fresh->Load(image.Get()), S_OK);
    } else {
      ASSERT_EQ(fresh->LoadFromRegistry(HKEY_CURRENT_USER, form == 1 ? path : binary, form == 1), S_OK);
    }
    fresh->CommitChanges(nullptr);
    EXPECT_EQ(Value(fresh.Get(), velquard::param::DisableNavigation), 1);
    EXPECT_EQ(Value(fresh.Get(), velquard::param::InitMode), 1);
    // Destroying this filter saves its restored 1 under the host's key. The key is deleted only
    // after that, or the next form would begin at 1 and fail its first check.
    fresh.Reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, kHostKey);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velquard tests");
  SysFreeString(path);
  SysFreeString(binary);
}

// How many thread-local slots the process has left; each is given back at once.
size_t FreeThreadLocalSlots() {
  std::vector<DWORD> taken;
  // Takes slots until the process has none, counts them and gives them all back. While this runs,
  // no other thread can get a slot.
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
  for (DWORD slot : taken) TlsFree(slot);
  return taken.size();
}

// A host that opens file after file loads and frees the module each time (CoFreeUnusedLibraries, or COM
// going down between files). A process has about a thousand thread-local slots: a module that kept one per
// load would, a thousand files later, end the host when its runtime found none left.
TEST_F(Module, LoadingAndFreeingItManyTimesLeavesTheHostItsThreadLocalSlots) {
  // Undoes the initialization of SetUp, so that COM no longer holds the module and each
  // FreeLibrary below can really unload it. The first count comes after this, to keep COM's own
  // clean-up out of the comparison.
  CoUninitialize();
  const size_t before = FreeThreadLocalSlots();
  for (int i = 0; i < 40; ++i) {
    HMODULE module = LoadLibraryW(vqtest::ModulePath().c_str());
    ASSERT_NE(module, nullptr);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The class factory is fetched straight from the module's export, as COM is not initialized on
    // this thread during the loop.
    auto getClass = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(getClass, nullptr);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClass(velquard::CLSID_Demultiplexer, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    // Both objects go before FreeLibrary because their code lies in the module; left to the end of
    // the loop body, their release would call into unloaded memory.
    filter.Reset();
    factory.Reset();
    FreeLibrary(module);
  }
  // A module that kept one slot per load would leave 40 fewer after the 40 rounds, so even one
  // lost slot shows.
  EXPECT_EQ(FreeThreadLocalSlots(), before);
  // Gives TearDown the initialization that its CoUninitialize is to undo.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
}

}  // namespace
