// Plays one file through velquard.ax in a filter graph and writes every output pin's stream to a file of
// its own: the stock file source, the demultiplexer (or, for raw audio, the stream parser), one capture
// sink per output pin. Prints a table of the pins with their formats, bytes and durations.
//
//   velquard_play FILE OUTDIR
//
// The module must be registered (regsvr32 velquard.ax). Exit codes: 0 played, 1 usage, 2 the file cannot be
// opened, 3 neither filter takes it, 4 the graph failed.
#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <windows.h>

#include <control.h>
#include <strmif.h>

// After the platform's stream headers, which define what they need.
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "dshow/com_ptr.h"

namespace {

using dshow::ComPtr;

// Ties a media subtype to the name printed in the table and the extension of the captured file.
// The subtype is held by address, so it must point at a GUID that lives as long as the table.
struct Codec {
  const GUID* subtype;
  const char* name;
  const wchar_t* extension;
};

// The first field is the FourCC read as a little-endian number: the bytes 48 32 36 34 spell
// "H264".
constexpr GUID kH264 = {0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// The first field here is a WAVE format tag, 0xFF for AAC, in the same GUID pattern.
constexpr GUID kAAC = {0x000000ff, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Several subtypes may share a name and extension, as the two MPEG-1 video entries do. FindCodec
// takes the first match, so a subtype listed twice would use its earlier row.
const Codec kCodecs[] = {
    {&MEDIASUBTYPE_MPEG2_VIDEO, "MPEG-2 video", L"m2v"},
    {&MEDIASUBTYPE_MPEG1Payload, "MPEG-1 video", L"m1v"},
    {&MEDIASUBTYPE_MPEG1Video, "MPEG-1 video", L"m1v"},
    {&kH264, "H.264", L"264"},
    {&MEDIASUBTYPE_MPEG1AudioPayload, "MPEG audio", L"mpa"},
    {&MEDIASUBTYPE_MPEG2_AUDIO, "MPEG audio", L"mpa"},
    {&MEDIASUBTYPE_DOLBY_AC3, "AC-3", L"ac3"},
    {&kAAC, "AAC", L"aac"},
    {&MEDIASUBTYPE_DVD_LPCM_AUDIO, "LPCM", L"lpcm"},
    {&MEDIASUBTYPE_DVD_SUBPICTURE, "subpicture", L"sup"},
};

// The result points into the static table and stays valid after the media type it was looked up
// from is freed. Null means the subtype is not listed.
const Codec* FindCodec(const GUID& subtype) {
  for (const Codec& c : kCodecs) {
    if (*c.subtype == subtype) return &c;
  }
  return nullptr;
}

// "MPEG-2 video 720x576", "AC-3 48000 Hz 6 ch": what the connection's format block says.
std::string Describe(const AM_MEDIA_TYPE& mt) {
  const Codec* codec = FindCodec(mt.subtype);
  std::string text = codec ? codec->name : "other";
  // Zeroed so that a format block that is missing, too short or of another kind adds nothing,
  // leaving just the codec name or "other".
  char detail[64] = {};
  // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so one cast serves both format types. The size
  // test comes before the read because cbFormat is whatever the pin supplied.
  if (mt.pbFormat && (mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_VideoInfo2) &&
      mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    std::snprintf(detail, sizeof(detail), " %ldx%ld", v->bmiHeader.biWidth, v->bmiHeader.biHeight);
  } else if (mt.pbFormat && (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) &&
             mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    // MPEG1VIDEOINFO likewise begins with a VIDEOINFOHEADER, the older layout, whose bitmap header
    // sits at a different offset from the one in VIDEOINFOHEADER2.
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    std::snprintf(detail, sizeof(detail), " %ldx%ld", v->bmiHeader.biWidth, v->bmiHeader.biHeight);
  } else if (mt.pbFormat && mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    std::snprintf(detail, sizeof(detail), " %lu Hz %u ch", w->nSamplesPerSec, w->nChannels);
  }
  return text + detail;
}

// Converts to UTF-8 for the narrow printf calls. With length -1 the count includes the terminator:
// "abc" gives n = 4 and a string of 3. An empty text gives n = 1 and a failure 0, and both return
// an empty string.
std::string Narrow(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Collects the pins of one direction in the filter's own enumeration order, which Play relies on
// to number the output files.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION wanted) {
  std::vector<ComPtr<IPin>> out;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return out;
  for (;;) {
    ComPtr<IPin> pin;
    // S_FALSE marks the end of the enumeration. An error ends it too, and the pins gathered so far
    // are returned.
    if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK) return out;
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == wanted) out.push_back(pin);
  }
}

// The whole file is wanted from its first byte: the start of playing is then no seek to the first group of
// pictures, and every stream keeps the headers in front of it.
void PlayFromTheFirstByte(IBaseFilter* filter) {
  ComPtr<IModuleConfig> config;
  // A filter without this interface is still usable; it simply runs with its own settings.
  if (FAILED(filter->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress()))) return;
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_I4;
  on.lVal = 1;
  // SetValue only edits the parameter; the commit puts it into effect, so a refused value is not
  // followed by one.
  if (SUCCEEDED(config->SetValue(&velquard::param::DisableNavigationScan, &on)))
    config->CommitChanges(nullptr);
}

// Adds the filter of clsid and connects the source to it; null when it refuses the stream.
ComPtr<IBaseFilter> Connect(IGraphBuilder* graph, IPin* source, const CLSID& clsid, const wchar_t* name) {
  ComPtr<IBaseFilter> filter;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              filter.ReleaseAndGetVoidAddress()))) {
    return {};
  }
  // Done before the filter joins the graph, so the setting is already committed when the input
  // connects.
  PlayFromTheFirstByte(filter.Get());
  if (FAILED(graph->AddFilter(filter.Get(), name))) return {};
  auto inputs = Pins(filter.Get(), PINDIR_INPUT);
  // ConnectDirect puts no other filter in between, so success means that this filter itself
  // accepted the source's stream. The null media type leaves the choice of format to the two pins.
  if (!inputs.empty() && SUCCEEDED(graph->ConnectDirect(source, inputs[0].Get(), nullptr))) return filter;
  // Takes the refused filter out again, so that the next candidate meets a graph holding just the
  // source.
  graph->RemoveFilter(filter.Get());
  return {};
}

int Play(const std::wstring& file, const std::wstring& outDir) {
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "velquard_play: %s: no such file\n", Narrow(file).c_str());
    return 2;
  }
  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              graph.ReleaseAndGetVoidAddress()))) {
    std::fprintf(stderr, "velquard_play: no filter graph\n");
    return 4;
  }
  ComPtr<IBaseFilter> source;
  ComPtr<IFileSourceFilter> load;
  // The steps run in order and stop at the first failure: create the reader, get its loading
  // interface, add it to the graph, load the file. Any of them failing gives exit code 2.
  if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              source.ReleaseAndGetVoidAddress())) ||
      FAILED(source->QueryInterface(IID_IFileSourceFilter, load.ReleaseAndGetVoidAddress())) ||
      FAILED(graph->AddFilter(source.Get(), L"File Source")) || FAILED(load->Load(file.c_str(), nullptr))) {
    std::fprintf(stderr, "velquard_play: %s: cannot be opened\n", Narrow(file).c_str());
    return 2;
  }
  auto sourcePins = Pins(source.Get(), PINDIR_OUTPUT);
  if (sourcePins.empty()) return 4;
  ComPtr<IBaseFilter> splitter =
      Connect(graph.Get(), sourcePins[0].Get(), velquard::CLSID_Demultiplexer, L"Demultiplexer");
  // The parser is tried only after the demultiplexer has refused, on the same source pin, which
  // the failed attempt left unconnected.
  if (!splitter) {
    splitter = Connect(graph.Get(), sourcePins[0].Get(), velquard::CLSID_StreamParser, L"Stream Parser");
  }
  if (!splitter) {
    std::fprintf(stderr,
                 "velquard_play: %s: refused: neither the demultiplexer nor the stream parser reads it\n",
                 Narrow(file).c_str());
    return 3;
  }

  // One capture sink per output pin, holding the first type the pin offers.
  struct Row {
    std::wstring pin;
    std::string format;
    // Not owned: the sinks vector holds the reference that keeps this pointer valid until the
    // table is printed. Null marks a pin that did not connect.
    example::CaptureSink* sink;
  };
  std::vector<Row> rows;
  std::vector<ComPtr<IBaseFilter>> sinks;
  int index = 0;
  for (const auto& pin : Pins(splitter.Get(), PINDIR_OUTPUT)) {
    // Counts pins that fail to connect as well, so the number in a file name is the pin's place
    // among the outputs.
    ++index;
    PIN_INFO info = {};
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands back a reference to the owning filter, which would leak if not released
    // here.
    if (info.pFilter) info.pFilter->Release();
    HRESULT hr = S_OK;
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* first = nullptr;
    // If the pin offers no type, first stays null and the file gets the extension "bin".
    if (SUCCEEDED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()))) types->Next(1, &first, nullptr);
    const Codec* codec = first ? FindCodec(first->subtype) : nullptr;
    wchar_t name[MAX_PATH];
    // The second pin, offering H.264 first, is written to OUTDIR\pin2.264.
    swprintf(name, MAX_PATH, L"%ls\\pin%d.%ls", outDir.c_str(), index, codec ? codec->extension : L"bin");
    if (first) {
      // The enumerator allocated the structure as well as its format block, so both are freed, the
      // block first because its address is in the structure.
      CoTaskMemFree(first->pbFormat);
      if (first->pUnk) first->pUnk->Release();
      CoTaskMemFree(first);
    }
    auto* sink = new example::CaptureSink(name, &hr);
    ComPtr<IBaseFilter> held(sink);
    graph->AddFilter(sink, info.achName);
    if (FAILED(graph->ConnectDirect(pin.Get(), sink->Pin(), nullptr))) {
      graph->RemoveFilter(sink);
      rows.push_back({info.achName, "not connected", nullptr});
      continue;
    }
    // Describes the type the connection settled on, which need not be the first one offered, the
    // one that chose the extension.
    AM_MEDIA_TYPE mt = {};
    pin->ConnectionMediaType(&mt);
    rows.push_back({info.achName, Describe(mt), sink});
    // This structure is on the stack, so only its format block and object reference are released.
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    sinks.push_back(held);
  }

  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  graph->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
  graph->QueryInterface(IID_IMediaEvent, events.ReleaseAndGetVoidAddress());
  if (!control || !events || FAILED(control->Run())) {
    std::fprintf(stderr, "velquard_play: the graph does not run\n");
    return 4;
  }
  long code = 0;
  // Waits at most 120,000 ms, two minutes. On a timeout the result is not S_OK and the run counts
  // as incomplete.
  const HRESULT waited = events->WaitForCompletion(120000, &code);
  // Stopping before the table is printed ends the streaming, so the byte counts and durations read
  // below no longer change.
  control->Stop();

  std::printf("%-36s %-28s %12s %10s  %s\n", "pin", "format", "bytes", "seconds", "file");
  for (const Row& row : rows) {
    if (!row.sink) {
      std::printf("%-36s %-28s\n", Narrow(row.pin).c_str(), row.format.c_str());
      continue;
    }
    const std::wstring& path = row.sink->Path();
    // Keeps what follows the last backslash: "out\pin1.m2v" has it at 3, so the name starts at 4
    // and "pin1.m2v" is printed.
    const std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
    std::printf("%-36s %-28s %12llu %10.3f  %s\n", Narrow(row.pin).c_str(), row.format.c_str(),
                row.sink->Bytes(), row.sink->Duration(), Narrow(file).c_str());
  }
  // Checked after the table, so an aborted or timed-out run still shows what was captured.
  // Completion needs both a finished wait and EC_COMPLETE, as an abort also ends the wait.
  if (waited != S_OK || code != EC_COMPLETE) {
    std::fprintf(stderr, "velquard_play: playback did not complete (event %ld)\n", code);
    return 4;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velquard_play FILE OUTDIR\n");
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int status = Play(argv[1], argv[2]);
  // Play has returned by now and its local interface pointers are released, which must happen
  // before COM is shut down.
  CoUninitialize();
  return status;
}
