// The filter object under a heap that gives out. It is linked into this program, so that every allocation
// of its own can be made to fail while the platform's filter graph around it keeps its heap: a filter that
// cannot be made leaves the host program's settings key as it was, and the seeking interfaces of a
// connected filter answer E_OUTOFMEMORY, never an exception, wherever a seek, a rate change or a duration
// query on a growing input runs short, with the positions and the rate as before the call.
#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dshow/com_ptr.h"
#include "filter/demuxer/demuxer_filter.h"
#include "filter/module/registration.h"
#include "graph/memory_source.h"
#include "support/allocation_counter.h"
#include "support/graph_sink.h"
#include "support/media.h"

#include <control.h>

// The module's registration record, which the filter hands out as its setup data; the module entry that
// defines it is not part of this program.
const AMOVIESETUP_FILTER DMX::kDemultiplexerSetup = {&velquard::CLSID_Demultiplexer, L"Demultiplexer", 0, 0,
                                                     nullptr};

namespace {

using dshow::ComPtr;

constexpr wchar_t kHostKey[] = L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\filter_tests.exe";
constexpr wchar_t kInitDataLength[] = L"Init data length";
constexpr DWORD kUsersLength = 0x123456;

DWORD StoredInitDataLength() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kHostKey, kInitDataLength, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

// Made as the module's class factory makes it; null when that failed, with *hr saying why.
DMX::DemuxerFilter* Make(HRESULT* hr) {
  DMX::DemuxerFilter* filter = DMX::DemuxerFilter::Create(nullptr, hr);
  if (filter) filter->NonDelegatingAddRef();
  return filter;
}

// The second step of the filter's creation runs short (its input pin, its navigation or the loading of the
// settings cannot be made); the factory then destroys the filter, which must not save its defaults over
// the user's values.
TEST(FilterOutOfMemory, AFilterWhoseInitFailsLeavesTheHostSettingsAlone) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kHostKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, kInitDataLength, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kUsersLength),
                           sizeof(kUsersLength)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The allocations of Init, and the user's value as the filter works with it.
  long needed = 0;
  {
    HRESULT hr = S_OK;
    auto* filter = new DMX::DemuxerFilter(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    vqtest::StartCountingAllocations();
    ASSERT_EQ(filter->Init(), S_OK);
    vqtest::StopCountingAllocations();
    needed = vqtest::AllocationsCounted();
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(filter->GetValue(&velquard::param::InitDataLength, &v), S_OK);
    EXPECT_EQ(v.ulVal, kUsersLength);
    delete filter;
  }
  ASSERT_GT(needed, 0);
  const long live = vqtest::LiveBlocks();
  for (long allowed = 0; allowed < needed; ++allowed) {
    HRESULT hr = S_OK;
    auto* filter = new DMX::DemuxerFilter(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    vqtest::FailAllocationsAfter(allowed);
    hr = filter->Init();
    vqtest::StopFailingAllocations();
    EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << hr;
    delete filter;  // as the factory deletes a filter whose Init failed
    ASSERT_EQ(StoredInitDataLength(), kUsersLength)
        << "the host key lost its value at allocation " << allowed;
    ASSERT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked at allocation " << allowed;
  }
  // Made whole through the factory's path, the filter still saves what it loaded.
  HRESULT hr = S_OK;
  DMX::DemuxerFilter* filter = Make(&hr);
  ASSERT_NE(filter, nullptr);
  filter->NonDelegatingRelease();
  EXPECT_EQ(StoredInitDataLength(), kUsersLength);
}

// A connected filter in the platform's filter graph, stopped: a seek searches and sets the input's next
// range, a rate change also reaches the output pins.
class SeekingOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    HRESULT hr = S_OK;
    filter = Make(&hr);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(graph->AddFilter(static_cast<IBaseFilter*>(filter), L"splitter"), S_OK);
    bytes = vqtest::ReadFile(vqtest::Media("navseek_ps_open.mpg"));
    ASSERT_FALSE(bytes.empty());
    source = new vqtest::MemorySource(bytes, &hr);
    sourceFilter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source));
    // Navigation sees the first third at first; the rest arrives later.
    source->Reader().SetVisible(bytes.size() / 3);
    ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->Pin(), filter->GetPin(0), nullptr), S_OK);
    for (int i = 1; i < filter->GetPinCount(); ++i) {
      auto* sink = new vqtest::GraphSink(&hr);
      sinks.emplace_back(static_cast<IBaseFilter*>(sink));
      ASSERT_EQ(graph->AddFilter(sink, (L"sink " + std::to_wstring(i)).c_str()), S_OK);
      ASSERT_EQ(graph->ConnectDirect(filter->GetPin(i), sink->Pin(), nullptr), S_OK);
    }
    ASSERT_EQ(filter->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(filter->GetPin(1)->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()),
              S_OK);
  }
  void TearDown() override {
    seeking.Reset();
    position.Reset();
    sinks.clear();
    sourceFilter.Reset();
    graph.Reset();
    if (filter) filter->NonDelegatingRelease();
    CoUninitialize();
  }

  // call() with the filter's allocations failing after the first `allowed`, then with room again: it
  // answers E_OUTOFMEMORY or succeeds, a refused call keeps the positions and the rate, and the same call
  // with room succeeds. restore() brings back the state before the call.
  void EveryAllocationOf(const std::function<HRESULT()>& call, const std::function<void()>& restore) {
    vqtest::StartCountingAllocations();
    ASSERT_EQ(call(), S_OK);
    vqtest::StopCountingAllocations();
    const long needed = vqtest::AllocationsCounted();
    ASSERT_GT(needed, 0);
    restore();
    for (long allowed = 0; allowed < needed; ++allowed) {
      SCOPED_TRACE(allowed);
      LONGLONG start = 0, stop = 0;
      ASSERT_EQ(seeking->GetPositions(&start, &stop), S_OK);
      double rate = 0;
      ASSERT_EQ(seeking->GetRate(&rate), S_OK);
      vqtest::FailAllocationsAfter(allowed);
      const HRESULT hr = call();
      vqtest::StopFailingAllocations();
      if (hr != S_OK) {
        ASSERT_EQ(hr, E_OUTOFMEMORY);
        LONGLONG nowStart = 0, nowStop = 0;
        ASSERT_EQ(seeking->GetPositions(&nowStart, &nowStop), S_OK);
        EXPECT_EQ(nowStart, start);
        EXPECT_EQ(nowStop, stop);
        double nowRate = 0;
        ASSERT_EQ(seeking->GetRate(&nowRate), S_OK);
        EXPECT_EQ(nowRate, rate);
        ASSERT_EQ(call(), S_OK);
      }
      restore();
    }
  }

  ComPtr<IGraphBuilder> graph;
  DMX::DemuxerFilter* filter = nullptr;
  std::vector<uint8_t> bytes;
  vqtest::MemorySource* source = nullptr;
  ComPtr<IBaseFilter> sourceFilter;
  std::vector<ComPtr<IBaseFilter>> sinks;
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaPosition> position;
};

constexpr LONGLONG kSecond = 10'000'000;

TEST_F(SeekingOutOfMemory, EverySeekingEntryAnswersOutOfMemory) {
  const auto back = [&] {
    LONGLONG start = kSecond / 2;
    ASSERT_EQ(
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
  };
  back();
  {
    SCOPED_TRACE("SetPositions");
    EveryAllocationOf(
        [&] {
          LONGLONG start = 7 * kSecond / 10, stop = 9 * kSecond / 10;
          return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_AbsolutePositioning);
        },
        back);
  }
  {
    SCOPED_TRACE("SetRate");
    EveryAllocationOf([&] { return seeking->SetRate(2.0); }, [&] { ASSERT_EQ(seeking->SetRate(1.0), S_OK); });
  }
  {
    SCOPED_TRACE("put_CurrentPosition");
    EveryAllocationOf([&] { return position->put_CurrentPosition(0.8); }, back);
  }
  {
    SCOPED_TRACE("put_StopTime");
    EveryAllocationOf([&] { return position->put_StopTime(0.8); },
                      [&] { ASSERT_EQ(position->put_StopTime(0.9), S_OK); });
  }
  {
    // Each query finds a little more of the input than the last one analysed, so each analyses again.
    SCOPED_TRACE("GetDuration");
    size_t visible = bytes.size() / 3;
    const auto grow = [&] {
      visible = std::min(bytes.size(), visible + 2048);
      source->Reader().SetVisible(visible);
    };
    grow();
    EveryAllocationOf(
        [&] {
          LONGLONG duration = 0;
          const HRESULT hr = seeking->GetDuration(&duration);
          EXPECT_GT(duration, 0);
          return hr;
        },
        grow);
  }
}

}  // namespace
