// The demultiplexer's parameters through IModuleConfig and IParamConfig: defaults, edit-then-commit, valid
// values, listeners, and the three persisted forms (stream image, per-value registry, stream in registry),
// on real VARIANTs, a real registry and real structured storage.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/demuxer_config.h"
#include "config/framework/param.h"
#include "config/win/bstr.h"
#include "config/win/registry_key.h"
#include "dshow/com_ptr.h"

namespace {

namespace param = velquard::param;
using dshow::ComPtr;
using ModuleConfig::UniqueBstr;
using ModuleConfig::UniqueVariant;

// The filter's ApplyChanges: the edited block becomes the effective one.
class TestConfig : public DMX::DemuxerConfig {
 public:
  // The COM identity methods are stubs: the counts are constants and Release deletes nothing, so
  // the object lives as long as the scope or fixture that holds it and can sit on the stack.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The call and its count are recorded before refuse is looked at, so a refused commit still
  // shows in applyCalls and lastCount. On refusal the method returns before CommitEditedBlock,
  // which leaves the effective block as it was.
  HRESULT ApplyChanges(uint32_t count, const GUID*, VARIANT*) override {
    ++applyCalls;
    lastCount = count;
    if (refuse) return E_FAIL;
    CommitEditedBlock();
    return S_OK;
  }
  int applyCalls = 0;
  uint32_t lastCount = 0;
  bool refuse = false;
};

class Listener : public IModuleConfigListener {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Copies the identifiers, because the array belongs to the caller and need not outlive the call.
  // Each notification becomes one inner vector, so calls.size() counts notifications and
  // calls[i].size() the parameters reported in one.
  HRESULT STDMETHODCALLTYPE OnParamsChanged(ULONG count, const GUID* ids) override {
    calls.emplace_back(ids, ids + count);
    return S_OK;
  }
  std::vector<std::vector<GUID>> calls;
};

// VT_I4 owns no memory, so callers may drop the result without VariantClear.
VARIANT I4(LONG v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  out.lVal = v;
  return out;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // Reads the committed value; a pending edit does not show here. The VARIANT starts uninitialised
  // and relies on GetValue to fill it, so pass only identifiers the configuration knows. The check
  // is EXPECT because the fatal ASSERT forms need a function returning void.
  VARIANT Get(const GUID& id) {
    VARIANT v;
    EXPECT_EQ(config.GetValue(&id, &v), S_OK);
    return v;
  }

  // The stream starts empty, so the size from Stat is the number of bytes Save wrote. Save leaves
  // the position at the end, hence the seek back before reading.
  std::vector<uint8_t> SaveImage() {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(config.Save(stream.Get(), FALSE), S_OK);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
  }

  // Returns the result of Load itself, so a test can expect failure as well as success. Without
  // the seek, Load would start behind the last byte written and find nothing.
  HRESULT LoadImage(DMX::DemuxerConfig& target, const std::vector<uint8_t>& bytes) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf());
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return target.Load(stream.Get());
  }

  // New for each test, so edits never carry over. As a fixture member it is constructed before
  // SetUp and destroyed after TearDown, outside the span in which COM is initialised.
  TestConfig config;
};

TEST_F(ConfigTest, DefaultsAfterConstruction) {
  VARIANT v = Get(param::InitDataLength);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 4194304u);
  v = Get(param::PTSJumpThreshold);
  EXPECT_EQ(v.vt, VT_I8);
  EXPECT_EQ(v.llVal, 15000000);
  v = Get(param::BaseTime);
  EXPECT_EQ(v.vt, VT_I8);
  EXPECT_EQ(v.llVal, SPL::TIME_NONE);
  v = Get(param::ExternalSpecifiedDuration);
  EXPECT_EQ(v.llVal, SPL::TIME_NONE);
  v = Get(param::StreamType);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0);

  // The usual two-step query: with no array the call only reports the count and answers S_FALSE;
  // the second call fills an array of that size and answers S_OK.
  LONG count = 0;
  EXPECT_EQ(config.GetParamIDs(&count, nullptr), S_FALSE);
  ASSERT_EQ(count, 11);
  std::vector<GUID> ids(11);
  EXPECT_EQ(config.GetParamIDs(&count, ids.data()), S_OK);
  EXPECT_TRUE(IsEqualGUID(ids[0], param::StreamType));
  EXPECT_TRUE(IsEqualGUID(ids[3], param::InitDataLength));
  EXPECT_TRUE(IsEqualGUID(ids[10], param::BaseTime));

  // An unknown identifier gets a different answer from each method: S_FALSE from IsSupported,
  // E_INVALIDARG from a read and E_UNEXPECTED from a write.
  GUID unknown = {1, 2, 3, {4}};
  EXPECT_EQ(config.IsSupported(&unknown), S_FALSE);
  EXPECT_EQ(config.GetValue(&unknown, &v), E_INVALIDARG);
  EXPECT_EQ(config.SetValue(&unknown, &v), E_UNEXPECTED);
}

TEST_F(ConfigTest, EditThenCommit) {
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  // A converted value answers S_FALSE, and the caller's VARIANT holds the converted value.
  EXPECT_EQ(config.SetValue(&param::DisableNavigation, &on), S_FALSE);
  EXPECT_EQ(on.vt, VT_I4);
  EXPECT_EQ(on.lVal, -1);
  // The edit is only pending: the committed value and the effective block still hold the old
  // setting, and IsDirty does not report it either.
  EXPECT_EQ(Get(param::DisableNavigation).lVal, 0);
  EXPECT_FALSE(config.GetConfig()->DisableNavigation);
  EXPECT_EQ(config.IsDirty(), S_FALSE);

  Listener listener;
  config.AddListener(&listener);
  // Registering the same listener twice is deliberate: registrations are not merged, so one commit
  // must call it twice.
  config.AddListener(&listener);
  EXPECT_EQ(config.CommitChanges(nullptr), S_OK);
  // VARIANT_TRUE was converted to -1 on the way in, but the committed boolean reads back as 1.
  EXPECT_EQ(Get(param::DisableNavigation).lVal, 1);
  EXPECT_TRUE(config.GetConfig()->DisableNavigation);
  // Committed alone, then reported with the two read-only parameters, to both registrations.
  ASSERT_EQ(listener.calls.size(), 2u);
  // Three identifiers: the one edited parameter plus the two read-only ones.
  EXPECT_EQ(listener.calls[0].size(), 3u);

  // Nothing pending: the read-only parameters are still reported.
  config.RemoveListener(&listener);
  EXPECT_EQ(config.CommitChanges(nullptr), S_OK);
  EXPECT_EQ(config.lastCount, 2u);
  // Still the two calls from the first commit: one RemoveListener ended both registrations.
  EXPECT_EQ(listener.calls.size(), 2u);

  // Read-only parameters refuse writes.
  VARIANT three = I4(3);
  EXPECT_EQ(config.SetValue(&param::StreamType, &three), E_ACCESSDENIED);
  // The owner's own setter is the way past the read-only check, and its value is visible at once,
  // without a commit.
  config.SetStreamType(3);
  EXPECT_EQ(Get(param::StreamType).lVal, 3);
}

// The wide-string parameter over a buffer of its owner's: only strings are taken and an empty one is
// ignored; an edit stays pending, a commit fills the buffer and reaches the owner; a text that does not fit
// is refused whole; it has no valid values.
TEST_F(ConfigTest, StringParameter) {
  static constexpr GUID kLabel = {
      0x5d0c7a31, 0x2b6e, 0x4f1a, {0x9c, 0x41, 0x7e, 0x20, 0x11, 0x3a, 0x6b, 0x58}};
  // Eight characters hold at most seven of text plus the terminator, which is why "abcdefg" fits
  // below and "abcdefgh" does not.
  wchar_t storage[8] = L"";
  ModuleConfig::TYParamStr text(&config, &kLabel, false, storage, 8, L"none", "Label", true, false);
  const auto text_of = [](const UniqueVariant& v) {
    return v.Get()->vt == VT_BSTR ? std::wstring(v.Get()->bstrVal) : std::wstring(L"<not a string>");
  };
  // Passes the text as a BSTR and returns the result of SetValue; commit chooses between leaving
  // the edit pending and applying it in the same call.
  const auto set = [&](const wchar_t* s, BOOL commit) {
    UniqueVariant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(s);
    return text.SetValue(v.Get(), commit);
  };
  UniqueVariant value;
  EXPECT_EQ(text.GetDefault(value.Get()), S_OK);
  EXPECT_EQ(text_of(value), L"none");

  VARIANT number = I4(3);
  EXPECT_EQ(text.SetValue(&number, TRUE), E_FAIL);
  // The ignored empty string still answers S_OK, so only IsPending tells that no edit was made.
  EXPECT_EQ(set(L"", TRUE), S_OK);
  EXPECT_FALSE(text.IsPending());

  EXPECT_EQ(set(L"abc", FALSE), S_FALSE);
  EXPECT_TRUE(text.IsPending());
  UniqueVariant pending, committed;
  text.GetValue(pending.Get(), FALSE);
  text.GetValue(committed.Get(), TRUE);
  EXPECT_EQ(text_of(pending), L"abc");
  EXPECT_EQ(text_of(committed), L"");

  // Remembered so that the checks below count only this parameter's commits: the accepted text
  // must reach ApplyChanges once, the refused one not at all.
  const int calls = config.applyCalls;
  EXPECT_EQ(set(L"abcdefg", TRUE), S_OK);
  EXPECT_EQ(std::wstring(storage), L"abcdefg");
  EXPECT_EQ(config.applyCalls, calls + 1);
  EXPECT_FALSE(text.IsPending());
  // 36 bytes, a length word and the committed text with its terminator.
  EXPECT_EQ(text.GetSaveSize(), 36u + 4u + 8u * sizeof(wchar_t));

  EXPECT_EQ(set(L"abcdefgh", TRUE), E_INVALIDARG);
  EXPECT_EQ(std::wstring(storage), L"abcdefg");
  EXPECT_EQ(config.applyCalls, calls + 1);

  // Preset to a value the call must leave alone, since a method that is not implemented should not
  // touch its output.
  LONG count = 5;
  EXPECT_EQ(text.GetValidValues(&count, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(count, 5);
  UniqueBstr name;
  EXPECT_EQ(text.ValueToName(committed.Get(), name.Out()), E_UNEXPECTED);
  EXPECT_EQ(text.NameToValue(L"abc", value.Get()), E_UNEXPECTED);
  EXPECT_EQ(text.GetRange(nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(ConfigTest, DiscardAndDefaults) {
  VARIANT simple = I4(1);
  ASSERT_EQ(config.SetValue(&param::InitMode, &simple), S_OK);
  EXPECT_EQ(config.DiscardChanges(), S_OK);
  // By now ApplyChanges has been called with a count of one, although nothing was committed. The
  // commit that follows finds the edit gone and InitMode stays 0.
  EXPECT_EQ(config.lastCount, 1u);
  EXPECT_EQ(config.CommitChanges(nullptr), S_OK);
  EXPECT_EQ(Get(param::InitMode).lVal, 0);

  VARIANT length;
  VariantInit(&length);
  length.vt = VT_UI4;
  length.ulVal = 1000;
  config.SetValue(&param::InitDataLength, &length);
  config.CommitChanges(nullptr);
  config.SetBaseTime(77);
  // Defaults take effect without a separate commit, but only for writable parameters: the length
  // returns from 1000 to 4194304 while the read-only base time keeps 77.
  EXPECT_EQ(config.SetDefaults(), S_OK);
  EXPECT_EQ(Get(param::InitDataLength).ulVal, 4194304u);
  EXPECT_EQ(Get(param::BaseTime).llVal, 77);

  // A refused commit keeps the edit pending.
  config.refuse = true;
  config.SetValue(&param::InitDataLength, &length);
  EXPECT_EQ(config.CommitChanges(nullptr), E_FAIL);
  config.refuse = false;
  // No new SetValue comes before this second commit, so the 1000 it applies can only be the edit
  // that survived the refusal.
  EXPECT_EQ(config.CommitChanges(nullptr), S_OK);
  EXPECT_EQ(config.GetConfig()->InitDataLength, 1000u);
}

TEST_F(ConfigTest, ValidValuesAndNames) {
  ComPtr<IParamConfig> mode;
  ASSERT_EQ(config.GetParamConfig(&param::InitMode, mode.ReleaseAndGetAddressOf()), S_OK);
  // The parameter object answers no QueryInterface, not even for its own interface; GetParamConfig
  // is how to obtain it.
  void* asked = nullptr;
  EXPECT_EQ(mode->QueryInterface(velquard::IID_IParamConfig, &asked), E_NOINTERFACE);

  LONG count = 0;
  EXPECT_EQ(mode->GetValidValues(&count, nullptr, nullptr), S_FALSE);
  ASSERT_EQ(count, 2);
  count = 5;  // more than the list holds: only two are written
  VARIANT values[5];
  // Zeroed so that the check on names[2] can prove that nothing was written past the second entry.
  // The two names that are written belong to the caller, who frees them.
  BSTR names[5] = {};
  EXPECT_EQ(mode->GetValidValues(&count, values, names), S_OK);
  EXPECT_EQ(values[0].vt, VT_UI4);
  EXPECT_EQ(values[1].ulVal, 1u);
  EXPECT_STREQ(names[0], L"Normal");
  EXPECT_STREQ(names[1], L"Simple");
  EXPECT_EQ(names[2], nullptr);
  SysFreeString(names[0]);
  SysFreeString(names[1]);

  ComPtr<IParamConfig> subpicture;
  ASSERT_EQ(config.GetParamConfig(&param::SubpictureSupport, subpicture.ReleaseAndGetAddressOf()), S_OK);
  VARIANT one = I4(1);
  UniqueBstr label;
  EXPECT_EQ(subpicture->ValueToName(&one, label.Out()), S_OK);
  EXPECT_STREQ(label.Get(), L"On");
  VARIANT out;
  // Names are matched with case: "on" is not "On".
  EXPECT_EQ(subpicture->NameToValue(L"on", &out), E_UNEXPECTED);
  EXPECT_EQ(subpicture->NameToValue(L"Off", &out), S_OK);
  EXPECT_EQ(out.lVal, 0);

  ComPtr<IParamConfig> length;
  ASSERT_EQ(config.GetParamConfig(&param::InitDataLength, length.ReleaseAndGetAddressOf()), S_OK);
  VARIANT value;
  BSTR untouched = SysAllocString(L"mine");
  UniqueBstr name;
  // Preset to 2, which is neither TRUE nor FALSE, so that the 0 and 1 expected below prove that
  // both were written. GetInfo fills these outputs although it answers E_NOTIMPL, and leaves the
  // second argument as the caller set it.
  BOOL readOnly = 2, visible = 2;
  EXPECT_EQ(length->GetInfo(&value, &untouched, name.Out(), &readOnly, &visible), E_NOTIMPL);
  EXPECT_EQ(value.ulVal, 4194304u);
  EXPECT_STREQ(untouched, L"mine");
  EXPECT_STREQ(name.Get(), L"Init data length");
  EXPECT_EQ(readOnly, 0);
  EXPECT_EQ(visible, 1);
  SysFreeString(untouched);

  config.SetStreamType(3);
  ComPtr<IParamConfig> type;
  ASSERT_EQ(config.GetParamConfig(&param::StreamType, type.ReleaseAndGetAddressOf()), S_OK);
  VARIANT three = I4(3);
  UniqueBstr typeName;
  EXPECT_EQ(type->ValueToName(&three, typeName.Out()), S_OK);
  EXPECT_STREQ(typeName.Get(), L"TRANSPORT");
}

// The image: a 24-byte header, then nine entries of the writable parameters.
TEST_F(ConfigTest, StreamImageLayoutAndRoundTrip) {
  // The upper bound is 24 bytes of header plus 36 for each of the nine writable parameters: 24 + 9
  // * 36 = 348.
  ULARGE_INTEGER max = {};
  config.GetSizeMax(&max);
  EXPECT_EQ(max.QuadPart, 348u);

  VARIANT length;
  VariantInit(&length);
  length.vt = VT_UI4;
  length.ulVal = 123456;
  config.SetValue(&param::InitDataLength, &length);
  config.CommitChanges(nullptr);

  const std::vector<uint8_t> image = SaveImage();
  // An entry is a 16-byte identifier, a 2-byte type word, the value and 4 more bytes: 26 bytes
  // with a 4-byte value, 30 with an 8-byte one. Seven of the first kind and two of the second give
  // 24 + 182 + 60 = 266.
  ASSERT_EQ(image.size(), 266u);
  EXPECT_EQ(std::memcmp(image.data(), &ModuleConfig::kPersistenceTag, 16), 0);
  uint32_t version = 0, entries = 0;
  std::memcpy(&version, &image[16], 4);
  std::memcpy(&entries, &image[20], 4);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(entries, 9u);
  // The first entry is "Subpicture support": a bool, written as VT_I4 0, visible.
  EXPECT_EQ(std::memcmp(&image[24], &param::SubpictureSupport, 16), 0);
  // The type word follows the identifier, at 24 + 16 = 40, low byte first.
  EXPECT_EQ(image[40] | image[41] << 8, VT_I4);
  // The third is "Init data length".
  EXPECT_EQ(std::memcmp(&image[76], &param::InitDataLength, 16), 0);
  // The third entry starts at 24 + 2 * 26 = 76, and its value lies behind the identifier and type
  // word, at 76 + 18 = 94. A change to the size of an earlier entry moves both offsets.
  uint32_t stored = 0;
  std::memcpy(&stored, &image[94], 4);
  EXPECT_EQ(stored, 123456u);

  TestConfig other;
  EXPECT_EQ(LoadImage(other, image), S_OK);
  EXPECT_EQ(other.GetConfig()->InitDataLength, 123456u);
}

TEST_F(ConfigTest, DamagedImagesChangeNothing) {
  VARIANT length;
  VariantInit(&length);
  length.vt = VT_UI4;
  length.ulVal = 99;
  config.SetValue(&param::InitDataLength, &length);
  config.CommitChanges(nullptr);
  const std::vector<uint8_t> good = SaveImage();

  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<Case> cases;
  // Only the last entry is incomplete; the length of 99 stands whole in the third. That the target
  // must still keep its default shows that a load applies all entries or none.
  cases.push_back({"cut in the last entry", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  auto hugeCount = good;
  hugeCount[20] = hugeCount[21] = hugeCount[22] = hugeCount[23] = 0xFF;
  cases.push_back({"a count far beyond the data", hugeCount});
  auto version2 = good;
  version2[16] = 2;
  cases.push_back({"another version", version2});
  for (VARTYPE bad :
       {VARTYPE(VT_UNKNOWN), VARTYPE(VT_DISPATCH), VARTYPE(VT_BYREF | VT_I4), VARTYPE(VT_ARRAY | VT_I4)}) {
    // The by-reference and array types carry their flag in the high byte: VT_BYREF | VT_I4 is
    // 0x4003, stored as 03 40. A check of the low byte alone would take it for a plain VT_I4.
    auto image = good;
    image[40] = bad & 0xFF;
    image[41] = bad >> 8;
    cases.push_back({"an interface, array or by-reference type word", image});
  }
  // Turns the first entry into a string: bytes 40 and 41 become the type word, and bytes 42 to 45,
  // which held the integer, are now read as the length, 1.
  auto shortText = good;
  shortText[40] = VT_BSTR;
  shortText[41] = 0;
  shortText[42] = 1;
  shortText[43] = shortText[44] = shortText[45] = 0;
  cases.push_back({"a text of length 1", shortText});

  for (const Case& c : cases) {
    // A new target for each case, so the default length, the zero call count and the version
    // cannot be left over from an earlier image.
    TestConfig target;
    EXPECT_EQ(LoadImage(target, c.image), E_FAIL) << c.what;
    EXPECT_EQ(target.GetConfig()->InitDataLength, 4194304u) << c.what;
    EXPECT_EQ(target.applyCalls, 0) << c.what;
    EXPECT_EQ(target.Version(), 1u) << c.what;
  }

  // An entry whose identifier matches nothing is skipped; the others load.
  auto unknownFirst = good;
  // Flipping one byte of the first identifier is enough to make it unknown. The entry keeps its
  // type word and size, so the loader can step over it to the next.
  unknownFirst[24] ^= 0xFF;
  TestConfig target;
  EXPECT_EQ(LoadImage(target, unknownFirst), S_OK);
  EXPECT_EQ(target.GetConfig()->InitDataLength, 99u);
}

class RegistryTest : public ConfigTest {
 protected:
  static constexpr char kPath[] = "Software\\VelquardTests\\Config";
  // The key is deleted before the test as well as after it, because a run that was cut short may
  // have left values behind that would spoil the counts.
  void SetUp() override {
    ConfigTest::SetUp();
    RegDeleteTreeA(HKEY_CURRENT_USER, kPath);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kPath);
    ConfigTest::TearDown();
  }
  UniqueBstr Path() { return UniqueBstr(ModuleConfig::AnsiToBstr(kPath)); }
  std::vector<std::pair<std::string, DWORD>> Values() {
    ModuleConfig::UniqueHKey key;
    key.Create(HKEY_CURRENT_USER, kPath);
    std::vector<std::pair<std::string, DWORD>> out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Declared inside the loop because RegEnumValueA takes the buffer size in length and
      // overwrites it with the name's length; it must be reset for every value.
      DWORD length = sizeof name, type = 0;
      if (RegEnumValueA(key.Get(), i, name, &length, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      out.emplace_back(name, type);
    }
    return out;
  }
};

TEST_F(RegistryTest, PerValueForm) {
  EXPECT_EQ(config.SaveToRegistry(HKEY_CURRENT_USER, Path().Get(), TRUE), S_OK);
  const auto values = Values();
  // Eight of the eleven parameters: the two read-only ones and the external duration are not
  // written in this form.
  ASSERT_EQ(values.size(), 8u);
  for (const auto& [name, type] : values) {
    EXPECT_NE(name, "Stream type");
    EXPECT_NE(name, "Base time");
    EXPECT_NE(name, "External specified duration");
    EXPECT_EQ(type, name == "PTS jump threshold" ? DWORD(REG_QWORD) : DWORD(REG_DWORD)) << name;
  }

  ModuleConfig::UniqueHKey key;
  key.Create(HKEY_CURRENT_USER, kPath);
  // The number 1 as four raw bytes, stored under a string type on purpose: the load below must
  // still read it as IM_SIMPLE, going by the data and not the registry type.
  const char fourBytes[4] = {1, 0, 0, 0};
  RegSetValueExA(key.Get(), "Init mode", 0, REG_SZ, reinterpret_cast<const BYTE*>(fourBytes), 4);
  const int64_t threshold = 5000;
  RegSetValueExA(key.Get(), "PTS jump threshold", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&threshold), 8);
  RegDeleteValueA(key.Get(), "Init data length");

  TestConfig other;
  VARIANT length;
  VariantInit(&length);
  length.vt = VT_UI4;
  length.ulVal = 77;
  other.SetValue(&param::InitDataLength, &length);
  other.CommitChanges(nullptr);
  EXPECT_EQ(other.LoadFromRegistry(HKEY_CURRENT_USER, Path().Get(), TRUE), S_OK);
  EXPECT_EQ(other.GetConfig()->InitMode, DMX::IM_SIMPLE);
  EXPECT_EQ(DMX::LoadSetting(other.GetConfig()->PTSJumpThreshold), 5000);
  // The value was deleted from the key, so the load leaves the parameter as it was, at 77, and
  // does not fall back to the default.
  EXPECT_EQ(other.GetConfig()->InitDataLength, 77u);
}

TEST_F(RegistryTest, StreamForm) {
  ModuleConfig::UniqueHKey key;
  key.Create(HKEY_CURRENT_USER, kPath);
  // A value the configuration does not know. Only one value may remain after the save, so saving
  // in this form also clears what the key held before.
  const DWORD stray = 5;
  RegSetValueExA(key.Get(), "Stray", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stray), 4);
  key.Reset();

  VARIANT on = I4(1);
  config.SetValue(&param::SubpictureSupport, &on);
  config.CommitChanges(nullptr);
  EXPECT_EQ(config.SaveToRegistry(HKEY_CURRENT_USER, Path().Get(), FALSE), S_OK);
  const auto values = Values();
  // The whole stream image sits in one binary value, whose name is "SaveToRegistry".
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].first, "SaveToRegistry");
  EXPECT_EQ(values[0].second, DWORD(REG_BINARY));

  TestConfig other;
  EXPECT_EQ(other.LoadFromRegistry(HKEY_CURRENT_USER, Path().Get(), FALSE), S_OK);
  EXPECT_TRUE(other.GetConfig()->SubpictureSupport);

  // With no key to read, the load reports E_UNEXPECTED instead of quietly keeping the current
  // settings.
  UniqueBstr missing(ModuleConfig::AnsiToBstr("Software\\VelquardTests\\Config\\Missing"));
  EXPECT_EQ(other.LoadFromRegistry(HKEY_CURRENT_USER, missing.Get(), FALSE), E_UNEXPECTED);
}

}  // namespace
