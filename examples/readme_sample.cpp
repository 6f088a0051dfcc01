// Opens an MPEG file with the demultiplexer, says what it found, and plays it from the middle to the end
// into Null Renderers. Needs velquard.ax registered; build with -lole32 -loleaut32 -lstrmiids.
#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

constexpr CLSID kNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Searches on from where the enumerator stands, so repeated calls with the same one give the
// matching pins in turn. Null means that Next gave no further pin, whether at the end or by
// failing.
ComPtr<IPin> NextPin(IEnumPins* pins, PIN_DIRECTION wanted) {
  ComPtr<IPin> pin;
  PIN_DIRECTION direction;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
  }
  return nullptr;
}

// Takes a fresh enumerator on each call, so the search starts at the first pin every time. Callers
// use Get() on the returned temporary inside a call's arguments, which is valid because the
// temporary lives until that whole statement ends.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  return SUCCEEDED(filter->EnumPins(&pins)) ? NextPin(pins.Get(), wanted) : nullptr;
}

// Each setup step runs only if the one before succeeded, so hr keeps the first failure and the
// single check after the connection covers them all.
HRESULT Play(const wchar_t* file) {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> source, demultiplexer;
  ComPtr<IFileSourceFilter> load;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&source));
  if (SUCCEEDED(hr)) hr = source.As(&load);
  if (SUCCEEDED(hr)) hr = load->Load(file, nullptr);
  if (SUCCEEDED(hr)) hr = graph->AddFilter(source.Get(), L"File Source");
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(velquard::CLSID_Demultiplexer, nullptr, CLSCTX_INPROC_SERVER,
                          IID_PPV_ARGS(&demultiplexer));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(demultiplexer.Get(), L"Demultiplexer");
  // Connecting the input detects the format and makes one output pin per elementary stream.
  if (SUCCEEDED(hr))
    hr = graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                              FirstPin(demultiplexer.Get(), PINDIR_INPUT).Get(), nullptr);
  if (FAILED(hr)) return hr;

  ComPtr<IEnumPins> pins;
  // Enumerated only now, because the output pins come into being when the input is connected.
  demultiplexer->EnumPins(&pins);
  for (ComPtr<IPin> out; (out = NextPin(pins.Get(), PINDIR_OUTPUT));) {
    ComPtr<IBaseFilter> renderer;
    hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    // The graph makes up a name when given null, and its own reference keeps the renderer alive
    // once this round's pointer goes.
    if (SUCCEEDED(hr)) hr = graph->AddFilter(renderer.Get(), nullptr);
    if (SUCCEEDED(hr))
      hr = graph->ConnectDirect(out.Get(), FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr);
    if (FAILED(hr)) return hr;
  }

  // The settings speak through IModuleConfig; each one also names its values.
  ComPtr<IModuleConfig> config;
  ComPtr<IParamConfig> streamType;
  VARIANT value;
  VariantInit(&value);
  BSTR name = nullptr;
  // A failure in this chain only skips the line of output: hr is left alone and playing goes on.
  if (SUCCEEDED(demultiplexer.As(&config)) &&
      SUCCEEDED(config->GetParamConfig(&velquard::param::StreamType, &streamType)) &&
      SUCCEEDED(streamType->GetValue(&value, TRUE)) && SUCCEEDED(streamType->ValueToName(&value, &name))) {
    std::printf("format: %ls\n", name);
    SysFreeString(name);
  }

  // Times are in 100 ns units. A seek lands on the picture asked for.
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  LONGLONG duration = 0;
  if (FAILED(hr = graph.As(&seeking)) || FAILED(hr = graph.As(&control)) ||
      FAILED(hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()))) ||
      FAILED(hr = seeking->GetDuration(&duration)) || FAILED(hr = control->Pause()))
    return hr;
  // For a 10 s file, duration is 100,000,000 and middle 50,000,000, printed below as 5.000 s.
  LONGLONG middle = duration / 2;
  hr = seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (SUCCEEDED(hr)) hr = control->Run();
  long event = 0;
  // Waits at most 30,000 ms; if playing takes longer, the call gives E_ABORT, which Play returns
  // as its failure.
  if (SUCCEEDED(hr)) hr = events->WaitForCompletion(30000, &event);
  // Also reached when the seek or Run failed, since the graph is already paused by then. The
  // result is dropped so that hr still tells how playing went.
  control->Stop();
  std::printf("duration %.3f s, played from %.3f s to the end\n", duration / 1e7, middle / 1e7);
  return hr;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: readme_sample FILE\n");
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Play's interface pointers are locals, so all are released before CoUninitialize.
  const HRESULT hr = Play(argv[1]);
  CoUninitialize();
  if (FAILED(hr)) std::fprintf(stderr, "readme_sample: failed, 0x%08lx\n", static_cast<unsigned long>(hr));
  return FAILED(hr) ? 2 : 0;
}
