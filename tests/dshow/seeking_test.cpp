// The seeking and position base classes: positioning rules, and IMediaPosition through IDispatch.
#include <gtest/gtest.h>

#include "dshow/source_position.h"
#include "dshow/source_seeking.h"

#include <oleauto.h>

#include <uuids.h>

namespace {

// Counts the change notifications, to tell which of the two positions a call really moved.
class Seeker final : public CSourceSeeking {
 public:
  // Duration and stop are both 1000, so the seekable range is 0 to 1000.
  Seeker() : CSourceSeeking(L"seeker", nullptr, nullptr, &lock_) { m_rtDuration = m_rtStop = 1000; }
  int starts = 0, stops = 0, rates = 0;

 protected:
  HRESULT ChangeStart() override {
    ++starts;
    return S_OK;
  }
  HRESULT ChangeStop() override {
    ++stops;
    return S_OK;
  }
  HRESULT ChangeRate() override {
    ++rates;
    // The new rate is already in m_dRateSeeking when this hook runs, so refusing here makes
    // SetRate fail.
    return m_dRateSeeking > 0 ? S_OK : E_INVALIDARG;
  }

 private:
  CCritSec lock_;
};

TEST(SourceSeeking, PositioningRules) {
  Seeker s;
  LONGLONG cur = 100, stop = 50;
  // An incremental stop counts from the new start, not from the old stop: 100 + 50 = 150.
  ASSERT_EQ(s.SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_IncrementalPositioning),
            S_OK);
  LONGLONG a = 0, b = 0;
  s.GetPositions(&a, &b);
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 150);
  EXPECT_EQ(s.starts, 1);
  EXPECT_EQ(s.stops, 1);

  cur = 10;
  stop = -20;
  // Relative values are added to the current ones: 100 + 10 = 110 and 150 - 20 = 130. ReturnTime
  // writes the absolute results back into the caller's variables.
  ASSERT_EQ(s.SetPositions(&cur, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, &stop,
                           AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime),
            S_OK);
  EXPECT_EQ(cur, 110);
  EXPECT_EQ(stop, 130);

  // Only the stop moves: no start change is reported.
  stop = 900;
  ASSERT_EQ(s.SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
  // Still 2 from the two calls before, while the stop count goes on to 3.
  EXPECT_EQ(s.starts, 2);
  EXPECT_EQ(s.stops, 3);

  // A positioning flag needs a value to read, so a null pointer is an error here, unlike with
  // NoPositioning.
  EXPECT_EQ(s.SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
  // Incremental is defined relative to the start, so it has no meaning for the start itself.
  EXPECT_EQ(s.SetPositions(&cur, AM_SEEKING_IncrementalPositioning, nullptr, 0), E_INVALIDARG);
}

TEST(SourceSeeking, FormatsCapabilitiesAndRate) {
  Seeker s;
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
  EXPECT_EQ(s.CheckCapabilities(&caps), S_OK);
  caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
  // Some of the requested capabilities exist: S_FALSE, with caps cut down to those. When none
  // exists, the answer is E_FAIL.
  EXPECT_EQ(s.CheckCapabilities(&caps), S_FALSE);
  EXPECT_EQ(caps, static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute));
  caps = AM_SEEKING_CanPlayBackwards;
  EXPECT_EQ(s.CheckCapabilities(&caps), E_FAIL);
  EXPECT_EQ(s.IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(s.IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
  EXPECT_EQ(s.SetTimeFormat(&TIME_FORMAT_BYTE), E_INVALIDARG);
  LONGLONG t = 0;
  // A null format stands for the current one, media time, so the value passes through unchanged.
  EXPECT_EQ(s.ConvertTimeFormat(&t, nullptr, 42, &TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(t, 42);
  EXPECT_EQ(s.ConvertTimeFormat(&t, &TIME_FORMAT_FRAME, 42, nullptr), E_INVALIDARG);
  EXPECT_EQ(s.SetRate(2.0), S_OK);
  double rate = 0;
  s.GetRate(&rate);
  EXPECT_EQ(rate, 2.0);
  EXPECT_EQ(s.SetRate(-1.0), E_INVALIDARG);
  LONGLONG early = -1, late = -1;
  // Both start at -1 so that the 0 has to be written by the call.
  s.GetAvailable(&early, &late);
  EXPECT_EQ(early, 0);
  EXPECT_EQ(late, 1000);
}

class Position final : public CSourcePosition {
 public:
  // In units of 100 ns, so 25000000 is 2.5 seconds; the interface itself speaks in seconds.
  Position() : CSourcePosition(L"position", nullptr, nullptr, &lock_) { m_Duration = 25000000; }
  // A fixed answer, independent of m_Start, which tells a read of the position apart from the put
  // tested later.
  STDMETHODIMP get_CurrentPosition(REFTIME* t) override {
    *t = 1.5;
    return S_OK;
  }
  REFERENCE_TIME Start() const { return m_Start; }
  int starts = 0;

 protected:
  HRESULT ChangeStart() override {
    ++starts;
    return S_OK;
  }
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return m_Rate == 0 ? E_INVALIDARG : S_OK; }

 private:
  CCritSec lock_;
};

// A failed lookup is reported with the name, and DISPID_UNKNOWN is returned. The const_cast is
// there because the parameter type lacks const.
DISPID IdOf(IDispatch* d, const wchar_t* name) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
  return id;
}

TEST(SourcePosition, DispatchThroughTheTypeLibraryReachesTheInterfaceMethods) {
  // On the stack, and so not released through d.
  Position p;
  IDispatch* d = &p;
  // The platform's type library of the interface serves the dispatch.
  UINT count = 7;
  // Starts from 7 so that the 1 has to come from the call.
  d->GetTypeInfoCount(&count);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(d->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_IMediaPosition);
  // The attributes belong to the type info, so they are returned before it is released.
  info->ReleaseTypeAttr(attr);
  info->Release();

  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(
      d->Invoke(IdOf(d, L"duration"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_DOUBLE_EQ(result.dblVal, 2.5);
  ASSERT_EQ(d->Invoke(IdOf(d, L"CurrentPosition"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                      nullptr),
            S_OK);
  EXPECT_DOUBLE_EQ(result.dblVal, 1.5);
  ASSERT_EQ(
      d->Invoke(IdOf(d, L"CanSeekBackward"), IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  // The interface returns its truth value as a long, where true is -1.
  EXPECT_EQ(result.lVal, -1);

  // A put with an integer argument is converted to seconds as a double.
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 3;
  // A property put passes its value as a named argument with this reserved id.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put = {&arg, &named, 1, 1};
  ASSERT_EQ(d->Invoke(IdOf(d, L"CurrentPosition"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                      nullptr),
            S_OK);
  // 3 becomes 3.0 seconds, and 3.0 * 10000000 gives 30000000 units.
  EXPECT_EQ(p.Start(), 30000000);
  EXPECT_EQ(p.starts, 1);

  // A failing method comes back as an exception carrying its code.
  EXCEPINFO exception = {};
  EXPECT_EQ(d->Invoke(IdOf(d, L"PrerollTime"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &exception,
                      nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_NOTIMPL);
  // The strings in the exception belong to the caller; SysFreeString accepts null for those left
  // unset.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // put still points at arg, so changing arg changes the argument of the next call. The text is no
  // number, so converting it to a double fails.
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(L"fast");
  UINT bad = 99;
  EXPECT_EQ(d->Invoke(IdOf(d, L"Rate"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, &bad),
            DISP_E_TYPEMISMATCH);
  // Frees the string, which Invoke leaves to the caller.
  VariantClear(&arg);

  LPOLESTR unknown[1] = {const_cast<LPOLESTR>(L"Volume")};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // An id that belongs to no member is refused by Invoke itself, just as an unknown name is by the
  // lookup.
  EXPECT_EQ(d->Invoke(12345, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

}  // namespace
