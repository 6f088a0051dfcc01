// Windows only. The module in a real filter graph for the graph tests: one strand of a source (the stock
// file source or bytes in memory), the demultiplexer or the stream parser and a recording sink on each output
// pin; the native driver's play of the same bytes; comparisons of what the sinks recorded with it, with
// another play, and with the ranges of the damaged-file checks; and the fixture that registers the module.
#pragma once

#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graph/memory_source.h"
#include "support/damaged_inputs.h"
#include "support/engine_driver.h"
#include "support/graph_helpers.h"
#include "support/graph_sink.h"
#include "support/module_graph.h"

// After the platform's stream headers, which define what they need.
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>

namespace vqtest {

using dshow::ComPtr;

inline constexpr DWORD kPlayTimeoutMs = 60000;

inline std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// (kind, width or sampling rate, height or channels) of a connection type.
using StreamShape = std::tuple<std::string, long, long>;

inline StreamShape ShapeOf(const AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat && mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    return {"audio", static_cast<long>(w->nSamplesPerSec), w->nChannels};
  }
  const BITMAPINFOHEADER* bitmap = nullptr;
  if (mt.pbFormat && (mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_VideoInfo2) &&
      mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  } else if (mt.pbFormat && (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) &&
             mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  }
  if (bitmap) return {"video", bitmap->biWidth, std::labs(bitmap->biHeight)};
  return {"other", 0, 0};
}

struct ConnectedPin {
  std::wstring name;
  ComPtr<IPin> pin;
  GraphSink* sink = nullptr;  // null when left unconnected
  StreamShape shape;
};

// One filter graph: a source, the splitter and a recording sink on each connected output pin.
class Graph {
 public:
  // A graph of its own, or a second strand (source, splitter, sinks) in the graph that shared manages.
  explicit Graph(IGraphBuilder* shared = nullptr, std::wstring splitterName = L"splitter")
      : graph_(shared ? ComPtr<IGraphBuilder>(shared)
                      : Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder)),
        splitterName_(std::move(splitterName)) {
    graph_->QueryInterface(IID_IMediaControl, control_.ReleaseAndGetVoidAddress());
    graph_->QueryInterface(IID_IMediaEvent, events_.ReleaseAndGetVoidAddress());
  }
  ~Graph() {
    if (control_) control_->Stop();
  }

  IGraphBuilder* Builder() { return graph_.Get(); }
  IMediaControl* Control() { return control_.Get(); }
  IMediaEvent* Events() { return events_.Get(); }
  IBaseFilter* Splitter() { return splitter_.Get(); }
  std::vector<ConnectedPin>& Outputs() { return outputs_; }

  // Adds the splitter of clsid; settings may be changed before Connect. A plain start turns the navigation's
  // search off ("Disable navigation scan"): the pass from the start then carries no seek result, and what
  // comes out is the engine's alone, as the native driver plays it.
  bool AddSplitter(const CLSID& clsid, bool plainStart = true) {
    splitter_ = Create<IBaseFilter>(clsid, IID_IBaseFilter);
    if (!splitter_ || graph_->AddFilter(splitter_.Get(), splitterName_.c_str()) != S_OK) return false;
    return !plainStart || SetSwitch(velquard::param::DisableNavigationScan, true) == S_OK;
  }
  HRESULT SetSwitch(const GUID& id, bool on) {
    ComPtr<IModuleConfig> config;
    if (HRESULT hr =
            splitter_->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress());
        FAILED(hr))
      return hr;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = on;
    if (HRESULT hr = config->SetValue(&id, &v); FAILED(hr)) return hr;
    return config->CommitChanges(nullptr);
  }
  HRESULT ConnectFile(const std::filesystem::path& path) {
    if (source_) graph_->RemoveFilter(source_.Get());
    source_ = AddFileSource(graph_.Get(), path);
    if (!source_) return E_FAIL;
    return ConnectSource(Pins(source_.Get(), PINDIR_OUTPUT)[0].Get());
  }
  // The bytes through the in-memory source, which the graph then holds.
  HRESULT ConnectBytes(std::vector<uint8_t> bytes) {
    if (source_) graph_->RemoveFilter(source_.Get());
    HRESULT hr = S_OK;
    auto* memory = new MemorySource(std::move(bytes), &hr);
    source_ = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(memory));
    if (FAILED(hr = graph_->AddFilter(memory, (splitterName_ + L" source").c_str()))) return hr;
    return ConnectSource(memory->Pin());
  }
  HRESULT ConnectSource(IPin* sourcePin) {
    auto in = Pins(splitter_.Get(), PINDIR_INPUT);
    return graph_->ConnectDirect(sourcePin, in[0].Get(), nullptr);
  }
  // A sink on every output pin that keep() accepts (by pin name).
  void ConnectSinks(bool (*keep)(const std::wstring&) = nullptr) {
    // Sinks of an earlier connection would count as renderers that never end.
    for (auto& sink : sinks_) graph_->RemoveFilter(sink.Get());
    sinks_.clear();
    outputs_.clear();
    for (auto& pin : Pins(splitter_.Get(), PINDIR_OUTPUT)) {
      ConnectedPin out{PinName(pin.Get()), pin};
      if (!keep || keep(out.name)) {
        HRESULT hr = S_OK;
        auto* sink = new GraphSink(&hr);
        sinks_.emplace_back(static_cast<IBaseFilter*>(sink));
        graph_->AddFilter(sink, out.name.c_str());
        if (SUCCEEDED(graph_->ConnectDirect(pin.Get(), sink->Pin(), nullptr))) {
          out.sink = sink;
          AM_MEDIA_TYPE mt = {};
          pin->ConnectionMediaType(&mt);
          out.shape = ShapeOf(mt);
          CoTaskMemFree(mt.pbFormat);
          if (mt.pUnk) mt.pUnk->Release();
        }
      }
      outputs_.push_back(out);
    }
  }
  bool RunToCompletion() {
    if (FAILED(control_->Run())) return false;
    const bool complete = WaitForEvent(events_.Get(), EC_COMPLETE, kPlayTimeoutMs);
    control_->Stop();
    return complete;
  }
  // What every connected output recorded, in pin order.
  std::vector<GraphSinkRecord> Records() {
    std::vector<GraphSinkRecord> out;
    for (auto& pin : outputs_) {
      if (pin.sink) out.push_back(pin.sink->Record());
    }
    return out;
  }
  void ClearRecords() {
    for (auto& pin : outputs_) {
      if (pin.sink) pin.sink->Clear();
    }
  }
  ConnectedPin* Find(const std::wstring& name) {
    for (auto& out : outputs_) {
      if (out.name == name) return &out;
    }
    return nullptr;
  }

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> events_;
  ComPtr<IBaseFilter> source_;
  std::wstring splitterName_;
  ComPtr<IBaseFilter> splitter_;
  std::vector<ComPtr<IBaseFilter>> sinks_;
  std::vector<ConnectedPin> outputs_;
};

// What the native driver records for the file.
struct DriverRun {
  std::unique_ptr<EngineDriver> driver;
  std::unique_ptr<MemoryByteSource> source;
};
inline DriverRun PlayNatively(const std::vector<uint8_t>& bytes, bool streamParser, uint32_t scanLimit) {
  DriverRun run{std::make_unique<EngineDriver>(streamParser), std::make_unique<MemoryByteSource>(bytes)};
  PlayOptions options;
  options.scanLimit = scanLimit;
  EXPECT_EQ(run.driver->Connect(*run.source, options), SPL::rc::kOk);
  run.driver->Play(*run.source, options);
  return run;
}

// Every sample of the graph's pin equals the driver's range: bytes, input position, time, flags.
inline void ExpectSameAsDriver(const DriverOutput& expected, const GraphSinkRecord& got) {
  SCOPED_TRACE(expected.name);
  const auto& ranges = expected.sink.Ranges();
  ASSERT_EQ(got.samples.size(), ranges.size());
  EXPECT_TRUE(got.bytes == expected.sink.Joined());
  for (size_t i = 0; i < ranges.size(); ++i) {
    const GraphSample& s = got.samples[i];
    const RecordedRange& r = ranges[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.mediaStart, r.position);
    EXPECT_EQ(s.length, r.length);
    EXPECT_EQ(s.timed, r.time != SPL::TIME_NONE);
    if (s.timed) {
      EXPECT_EQ(s.start, r.time);
      EXPECT_EQ(s.stop, r.time + 1);
    }
    EXPECT_EQ(s.sync, s.timed);
    EXPECT_EQ(s.discontinuity, r.discontinuity);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(got.endOfStreams, 1);
}

class ModuleGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(false), 0u); }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Settings are kept per host program; every test starts from the defaults.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\graph_tests.exe");
  }
  void TearDown() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\graph_tests.exe");
    CoUninitialize();
  }
};

// Every connected pin of the graph gives what the driver's output of its name recorded.
inline void ExpectSameAsDriver(Graph& graph, const DriverRun& native) {
  for (const auto& expected : native.driver->Outputs()) {
    ConnectedPin* pin = graph.Find(Widen(expected->name));
    ASSERT_NE(pin, nullptr) << expected->name;
    if (pin->sink) ExpectSameAsDriver(*expected, pin->sink->Record());
  }
}

// A setting of the splitter through IModuleConfig, committed at once; and its current value.
inline HRESULT SetSetting(IBaseFilter* filter, const GUID& id, VARTYPE type, LONGLONG value) {
  ComPtr<IModuleConfig> config;
  if (HRESULT hr = filter->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress());
      FAILED(hr))
    return hr;
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  if (type == VT_UI4) {
    v.ulVal = static_cast<ULONG>(value);
  } else if (type == VT_I8) {
    v.llVal = value;
  } else {
    v.lVal = static_cast<LONG>(value);
  }
  if (HRESULT hr = config->SetValue(&id, &v); FAILED(hr)) return hr;
  return config->CommitChanges(nullptr);
}

inline LONG GetSetting(IBaseFilter* filter, const GUID& id) {
  ComPtr<IModuleConfig> config;
  filter->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress());
  VARIANT v;
  VariantInit(&v);
  config->GetValue(&id, &v);
  return v.lVal;
}

inline ComPtr<IMediaSeeking> SeekingOf(IPin* pin) {
  ComPtr<IMediaSeeking> seeking;
  pin->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
  return seeking;
}

// Every sample of got equals expected's: bytes, input position, time, flags; and both ended once.
inline void ExpectSameRecord(const GraphSinkRecord& expected, const GraphSinkRecord& got) {
  ASSERT_EQ(got.samples.size(), expected.samples.size());
  EXPECT_TRUE(got.bytes == expected.bytes);
  for (size_t i = 0; i < expected.samples.size(); ++i) {
    const GraphSample& s = got.samples[i];
    const GraphSample& e = expected.samples[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.mediaStart, e.mediaStart);
    EXPECT_EQ(s.length, e.length);
    EXPECT_EQ(s.timed, e.timed);
    if (s.timed && e.timed) {
      EXPECT_EQ(s.start, e.start);
      EXPECT_EQ(s.stop, e.stop);
    }
    EXPECT_EQ(s.sync, e.sync);
    EXPECT_EQ(s.discontinuity, e.discontinuity);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(got.endOfStreams, 1);
  EXPECT_EQ(expected.endOfStreams, 1);
}

inline void ExpectSameRecords(const std::vector<GraphSinkRecord>& expected,
                              const std::vector<GraphSinkRecord>& got) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    ExpectSameRecord(expected[k], got[k]);
  }
}

// A sink's record as the ranges of a play: input position, offset in the joined bytes, length, time.
inline PlayedOutput AsPlayed(const std::wstring& name, const GraphSinkRecord& record) {
  PlayedOutput out{std::string(name.begin(), name.end())};
  for (const GraphSample& s : record.samples) {
    RecordedRange r;
    r.position = s.mediaStart;
    r.offset = s.offset;
    r.length = s.length;
    r.time = s.timed ? s.start : SPL::TIME_NONE;
    r.discontinuity = s.discontinuity;
    out.ranges.push_back(r);
  }
  out.bytes = record.bytes;
  out.endOfStreams = record.endOfStreams;
  return out;
}

}  // namespace vqtest
