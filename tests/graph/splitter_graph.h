// A filter graph around one splitter of the module, for the graph tests: a source (the stock file source or
// any pin), the demultiplexer or the stream parser with its settings, and a recording sink on each output
// pin; and the few calls on the splitter's settings and seeking interfaces that the tests share.
#pragma once

#include <velquard/module_config.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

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
  vqtest::GraphSink* sink = nullptr;  // null when left unconnected
  StreamShape shape;
};

// One filter graph: a source, the splitter and a recording sink on each connected output pin.
class Graph {
 public:
  Graph() : graph_(Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder)) {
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
    if (!splitter_ || graph_->AddFilter(splitter_.Get(), L"splitter") != S_OK) return false;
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
    source_ = vqtest::AddFileSource(graph_.Get(), path);
    if (!source_) return E_FAIL;
    return ConnectSource(vqtest::Pins(source_.Get(), PINDIR_OUTPUT)[0].Get());
  }
  HRESULT ConnectSource(IPin* sourcePin) {
    auto in = vqtest::Pins(splitter_.Get(), PINDIR_INPUT);
    return graph_->ConnectDirect(sourcePin, in[0].Get(), nullptr);
  }
  // A sink on every output pin that keep() accepts (by pin name).
  void ConnectSinks(bool (*keep)(const std::wstring&) = nullptr) {
    // Sinks of an earlier connection would count as renderers that never end.
    for (auto& sink : sinks_) graph_->RemoveFilter(sink.Get());
    sinks_.clear();
    outputs_.clear();
    for (auto& pin : vqtest::Pins(splitter_.Get(), PINDIR_OUTPUT)) {
      ConnectedPin out{vqtest::PinName(pin.Get()), pin};
      if (!keep || keep(out.name)) {
        HRESULT hr = S_OK;
        auto* sink = new vqtest::GraphSink(&hr);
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
    const bool complete = vqtest::WaitForEvent(events_.Get(), EC_COMPLETE, kPlayTimeoutMs);
    control_->Stop();
    return complete;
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
  ComPtr<IBaseFilter> splitter_;
  std::vector<ComPtr<IBaseFilter>> sinks_;
  std::vector<ConnectedPin> outputs_;
};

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

}  // namespace vqtest
