// The speed and scale bench of velquard.ax: the demultiplexer in the platform's filter graph, fed from memory
// by a source of its own (an IAsyncReader over a block, or over bytes it generates) into sinks that take and
// release every sample. It loads the module straight from its file, so nothing is registered.
//
//   demux_bench MODULE play FILE RUNS        connection, playing to the end and seeks, one line per run
//   demux_bench MODULE hash FILE             one play; a digest of every output (bytes, times, positions)
//   demux_bench MODULE scale CLIP SECONDS    a transport stream of SECONDS made by repeating CLIP:
//   connection,
//                                            memory, playing and a seek to the last minutes
//
// A benchmark, not a test: it prints figures and bench/run.sh judges them.
#include <windows.h>

#include <control.h>
#include <psapi.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <velquard/class_ids.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/base_pin.h"
#include "dshow/com_ptr.h"
#include "support/async_reader_source.h"

namespace {

using dshow::ComPtr;

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

struct Memory {
  double workingSetMB, peakWorkingSetMB, privateMB;
};
Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS c = {sizeof(c)};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
  constexpr double kMB = 1024.0 * 1024.0;
  return {c.WorkingSetSize / kMB, c.PeakWorkingSetSize / kMB, c.PagefileUsage / kMB};
}

// ---- byte providers -------------------------------------------------------------------------------------

class Bytes {
 public:
  virtual ~Bytes() = default;
  virtual uint64_t Size() const = 0;
  virtual void Read(uint64_t position, uint8_t* out, uint32_t length) const = 0;
};

class BlockBytes final : public Bytes {
 public:
  explicit BlockBytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
  uint64_t Size() const override { return data_.size(); }
  void Read(uint64_t position, uint8_t* out, uint32_t length) const override {
    std::memcpy(out, data_.data() + position, length);
  }

 private:
  std::vector<uint8_t> data_;
};

// A transport stream of any length made of one clip said again and again: every repetition moves the PCR,
// PTS and DTS on by the clip's duration and the continuity counters by the clip's packet count of each PID,
// so the whole reads as one continuous stream (ISO/IEC 13818-1, 2.4.3.5 and 2.4.3.7).
class RepeatedTransport final : public Bytes {
 public:
  RepeatedTransport(std::vector<uint8_t> clip, uint64_t clipDuration90k, uint64_t repetitions)
      : clip_(std::move(clip)), duration_(clipDuration90k), repetitions_(repetitions) {
    const size_t packets = clip_.size() / kPacket;
    clip_.resize(packets * kPacket);
    patches_.resize(packets);
    std::vector<uint32_t> perPid(8192, 0);
    for (size_t i = 0; i < packets; ++i) {
      const uint8_t* p = &clip_[i * kPacket];
      Patch& patch = patches_[i];
      const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1f) << 8) | p[2]);
      patch.pid = pid;
      const uint8_t control = (p[3] >> 4) & 3;
      uint32_t payload = 4;
      if (control & 2) {
        const uint8_t length = p[4];
        if (length > 0 && (p[5] & 0x10) && length >= 7) patch.pcr = 6;
        payload = 5 + length;
      }
      if (control & 1) ++perPid[pid];
      patch.hasPayload = control & 1;
      if ((control & 1) && (p[1] & 0x40) && payload + 14 <= kPacket && p[payload] == 0 &&
          p[payload + 1] == 0 && p[payload + 2] == 1 && p[payload + 3] >= 0xbd) {
        const uint8_t flags = p[payload + 7] >> 6;
        if (flags & 2) patch.pts = static_cast<uint8_t>(payload + 9);
        if (flags == 3 && payload + 19 <= kPacket) patch.dts = static_cast<uint8_t>(payload + 14);
      }
    }
    for (Patch& patch : patches_) patch.ccStep = static_cast<uint8_t>(perPid[patch.pid] % 16);
  }
  uint64_t Size() const override { return clip_.size() * repetitions_; }
  uint64_t ClipSize() const { return clip_.size(); }
  void Read(uint64_t position, uint8_t* out, uint32_t length) const override {
    while (length > 0) {
      const uint64_t repetition = position / clip_.size();
      const uint64_t inClip = position % clip_.size();
      const size_t index = static_cast<size_t>(inClip / kPacket);
      const uint32_t at = static_cast<uint32_t>(inClip % kPacket);
      const uint32_t n = std::min<uint32_t>(length, kPacket - at);
      uint8_t packet[kPacket];
      std::memcpy(packet, &clip_[index * kPacket], kPacket);
      Shift(packet, patches_[index], repetition);
      std::memcpy(out, packet + at, n);
      out += n;
      position += n;
      length -= n;
    }
  }

 private:
  static constexpr uint32_t kPacket = 188;
  struct Patch {
    uint16_t pid = 0;
    bool hasPayload = false;
    uint8_t ccStep = 0;
    uint8_t pcr = 0, pts = 0, dts = 0;  // offsets in the packet; 0: none
  };
  static uint64_t ReadTimestamp(const uint8_t* p) {
    return (uint64_t{p[0] & 0x0eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xfeu} << 14) |
           (uint64_t{p[3]} << 7) | (p[4] >> 1);
  }
  static void WriteTimestamp(uint8_t* p, uint64_t t) {
    t &= (uint64_t{1} << 33) - 1;
    p[0] = static_cast<uint8_t>((p[0] & 0xf0) | ((t >> 29) & 0x0e) | 1);
    p[1] = static_cast<uint8_t>(t >> 22);
    p[2] = static_cast<uint8_t>(((t >> 14) & 0xfe) | 1);
    p[3] = static_cast<uint8_t>(t >> 7);
    p[4] = static_cast<uint8_t>(((t << 1) & 0xfe) | 1);
  }
  void Shift(uint8_t* packet, const Patch& patch, uint64_t repetition) const {
    if (repetition == 0) return;
    const uint64_t by = repetition * duration_;
    if (patch.hasPayload) {
      const uint8_t cc = static_cast<uint8_t>((packet[3] + repetition * patch.ccStep) & 0x0f);
      packet[3] = static_cast<uint8_t>((packet[3] & 0xf0) | cc);
    }
    if (patch.pcr) {
      uint8_t* p = packet + patch.pcr;
      uint64_t base = (uint64_t{p[0]} << 25) | (uint64_t{p[1]} << 17) | (uint64_t{p[2]} << 9) |
                      (uint64_t{p[3]} << 1) | (p[4] >> 7);
      base = (base + by) & ((uint64_t{1} << 33) - 1);
      p[0] = static_cast<uint8_t>(base >> 25);
      p[1] = static_cast<uint8_t>(base >> 17);
      p[2] = static_cast<uint8_t>(base >> 9);
      p[3] = static_cast<uint8_t>(base >> 1);
      p[4] = static_cast<uint8_t>((p[4] & 0x7f) | ((base & 1) << 7));
    }
    if (patch.pts) WriteTimestamp(packet + patch.pts, ReadTimestamp(packet + patch.pts) + by);
    if (patch.dts) WriteTimestamp(packet + patch.dts, ReadTimestamp(packet + patch.dts) + by);
  }

  std::vector<uint8_t> clip_;
  uint64_t duration_;
  uint64_t repetitions_;
  std::vector<Patch> patches_;
};

// ---- the source: an IAsyncReader over Bytes --------------------------------------------------------------

class BenchReader final : public vqtest::AsyncReaderBase {
 public:
  explicit BenchReader(const Bytes* bytes) : bytes_(bytes) {}

  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    *total = *available = static_cast<LONGLONG>(bytes_->Size());
    return S_OK;
  }

 private:
  HRESULT ReadAt(LONGLONG position, LONG length, BYTE* out, LONG* read) override {
    const LONGLONG size = static_cast<LONGLONG>(bytes_->Size());
    if (position < 0 || length < 0) return E_INVALIDARG;
    const LONG n = static_cast<LONG>(std::clamp<LONGLONG>(size - position, 0, length));
    if (n > 0) bytes_->Read(static_cast<uint64_t>(position), out, static_cast<uint32_t>(n));
    *read = n;
    return n == length ? S_OK : S_FALSE;
  }

  const Bytes* bytes_;
};

class BenchSource final : public CBaseFilter {
 public:
  // {7A3E51C0-4B2D-4F86-9C1A-2E6D0B8F3A75}
  static constexpr CLSID kClsid = {
      0x7a3e51c0, 0x4b2d, 0x4f86, {0x9c, 0x1a, 0x2e, 0x6d, 0x0b, 0x8f, 0x3a, 0x75}};
  BenchSource(const Bytes* bytes, HRESULT* phr)
      : CBaseFilter(L"bench source", nullptr, &lock_, kClsid, phr),
        reader_(bytes),
        pin_(this, &lock_, &reader_, phr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  vqtest::AsyncReaderPin* Pin() { return &pin_; }

 private:
  CCritSec lock_;
  BenchReader reader_;
  vqtest::AsyncReaderPin pin_;
};

// ---- the sink: takes and releases every sample -----------------------------------------------------------

// What one output gave; the digest folds bytes, times and input positions, in order (FNV-1a).
struct SinkTally {
  std::atomic<uint64_t> samples{0};
  std::atomic<uint64_t> bytes{0};
  bool hashing = false;
  uint64_t digest = 0xcbf29ce484222325ull;
  std::atomic<LONGLONG> firstMediaStart{-1};
  std::atomic<LONGLONG> firstStart{-1};
  void Fold(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) digest = (digest ^ p[i]) * 0x100000001b3ull;
  }
};

class DiscardSink;

class DiscardPin final : public CBaseInputPin {
 public:
  DiscardPin(DiscardSink* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  // A flush starts the count again: the next sample is the first of the new place.
  STDMETHODIMP EndFlush() override;

 private:
  DiscardSink* sink_;
};

class DiscardSink final : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  DECLARE_IUNKNOWN
  // {2D9F6B13-7E40-4C58-A3B1-95E2C0D47F6A}
  static constexpr CLSID kClsid = {
      0x2d9f6b13, 0x7e40, 0x4c58, {0xa3, 0xb1, 0x95, 0xe2, 0xc0, 0xd4, 0x7f, 0x6a}};
  DiscardSink(std::atomic<int>* ended, HANDLE allEnded, int* sinks, HRESULT* phr)
      : CBaseFilter(L"discard sink", nullptr, &lock_, kClsid, phr),
        pin_(this, &lock_, phr),
        ended_(ended),
        allEnded_(allEnded),
        sinks_(sinks) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  DiscardPin* Pin() { return &pin_; }
  SinkTally tally;

 private:
  friend class DiscardPin;
  CCritSec lock_;
  DiscardPin pin_;
  std::atomic<int>* ended_;
  HANDLE allEnded_;
  int* sinks_;
};

DiscardPin::DiscardPin(DiscardSink* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"discard pin", filter, lock, phr, L"In"), sink_(filter) {}

STDMETHODIMP DiscardPin::Receive(IMediaSample* sample) {
  if (HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK) return hr;
  SinkTally& t = sink_->tally;
  const LONG length = sample->GetActualDataLength();
  REFERENCE_TIME start = -1, stop = -1;
  const bool timed = sample->GetTime(&start, &stop) == S_OK;
  LONGLONG mediaStart = -1, mediaStop = -1;
  sample->GetMediaTime(&mediaStart, &mediaStop);
  if (t.samples.fetch_add(1) == 0) {
    // The position goes last: it tells a waiting reader that both are there.
    t.firstStart = timed ? start : -1;
    t.firstMediaStart = mediaStart;
  }
  t.bytes += static_cast<uint64_t>(length);
  if (t.hashing) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    t.Fold(data, static_cast<size_t>(length));
    const int64_t facts[] = {timed ? start : -1, timed ? stop : -1, mediaStart,
                             sample->IsDiscontinuity() == S_OK};
    t.Fold(facts, sizeof(facts));
  }
  return S_OK;
}

STDMETHODIMP DiscardPin::EndFlush() {
  // Whatever the flushed segment delivered has been delivered by now, and nothing of the next has come.
  sink_->tally.firstMediaStart = -1;
  sink_->tally.firstStart = -1;
  sink_->tally.samples = 0;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP DiscardPin::EndOfStream() {
  if (HRESULT hr = CheckStreaming(); hr != S_OK) return hr;
  if (++*sink_->ended_ == *sink_->sinks_) SetEvent(sink_->allEnded_);
  return sink_->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// ---- the graph -------------------------------------------------------------------------------------------

using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

class Module {
 public:
  explicit Module(const wchar_t* path) : library_(LoadLibraryW(path)) {
    if (library_)
      get_ = reinterpret_cast<GetClassObject>(
          reinterpret_cast<void*>(GetProcAddress(library_, "DllGetClassObject")));
  }
  ComPtr<IBaseFilter> CreateDemultiplexer() const {
    ComPtr<IBaseFilter> filter;
    ComPtr<IClassFactory> factory;
    if (!get_ ||
        FAILED(get_(velquard::CLSID_Demultiplexer, IID_IClassFactory, factory.ReleaseAndGetVoidAddress())))
      return filter;
    factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
    return filter;
  }

 private:
  HMODULE library_;
  GetClassObject get_ = nullptr;
};

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted, int index) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(pins.ReleaseAndGetAddressOf());
  for (int seen = 0;;) {
    ComPtr<IPin> pin;
    if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK) return {};
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == wanted && seen++ == index) return pin;
  }
}

std::wstring NameOf(IPin* pin) {
  PIN_INFO info = {};
  pin->QueryPinInfo(&info);
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

class BenchGraph {
 public:
  BenchGraph(const Module& module, const Bytes* bytes)
      : allEnded_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     graph_.ReleaseAndGetVoidAddress());
    graph_->QueryInterface(IID_IMediaControl, control_.ReleaseAndGetVoidAddress());
    HRESULT hr = S_OK;
    source_ = new BenchSource(bytes, &hr);
    sourceRef_ = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source_));
    graph_->AddFilter(source_, L"source");
    splitter_ = module.CreateDemultiplexer();
    if (splitter_) graph_->AddFilter(splitter_.Get(), L"demultiplexer");
  }
  ~BenchGraph() {
    if (control_) control_->Stop();
    CloseHandle(allEnded_);
  }
  // The connection: detection and the navigation's whole-input analysis.
  HRESULT Connect() {
    if (!splitter_) return E_FAIL;
    return graph_->ConnectDirect(source_->Pin(), PinOf(splitter_.Get(), PINDIR_INPUT, 0).Get(), nullptr);
  }
  void ConnectSinks(bool hashing) {
    for (int i = 0;; ++i) {
      ComPtr<IPin> out = PinOf(splitter_.Get(), PINDIR_OUTPUT, i);
      if (!out) break;
      HRESULT hr = S_OK;
      auto* sink = new DiscardSink(&ended_, allEnded_, &sinkCount_, &hr);
      sink->tally.hashing = hashing;
      ComPtr<IBaseFilter> ref(static_cast<IBaseFilter*>(sink));
      const std::wstring name = NameOf(out.Get());
      graph_->AddFilter(sink, name.c_str());
      if (SUCCEEDED(graph_->ConnectDirect(out.Get(), sink->Pin(), nullptr))) {
        sinks_.push_back({ref, sink, name, out});
      } else {
        graph_->RemoveFilter(sink);
      }
    }
    sinkCount_ = static_cast<int>(sinks_.size());
  }
  // Runs until every sink has seen end of stream; false on a time-out.
  bool PlayToEnd(DWORD timeoutMs) {
    ResetEvent(allEnded_);
    ended_ = 0;
    if (FAILED(control_->Run())) return false;
    return WaitForSingleObject(allEnded_, timeoutMs) == WAIT_OBJECT_0;
  }
  IMediaControl* Control() { return control_.Get(); }
  ComPtr<IMediaSeeking> Seeking() {
    ComPtr<IMediaSeeking> seeking;
    if (!sinks_.empty()) sinks_[0].pin->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
    return seeking;
  }
  struct Sink {
    ComPtr<IBaseFilter> ref;
    DiscardSink* sink;
    std::wstring name;
    ComPtr<IPin> pin;
  };
  std::vector<Sink>& Sinks() { return sinks_; }

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  BenchSource* source_ = nullptr;
  ComPtr<IBaseFilter> sourceRef_;
  ComPtr<IBaseFilter> splitter_;
  std::vector<Sink> sinks_;
  std::atomic<int> ended_{0};
  int sinkCount_ = 0;
  HANDLE allEnded_;
};

std::vector<uint8_t> ReadWholeFile(const wchar_t* path) {
  std::vector<uint8_t> data;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  data.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 64u << 20));
    if (!ReadFile(file, data.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  data.resize(done);
  return data;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A seek of the running graph: the time until the first sample from the new place reaches the first output,
// or -1. The seeking call flushes downstream before it returns and every sink starts its count again at the
// end of the flush, so the first sample counted is the new place's first, even when it arrives before the
// call returns.
double SeekAndWait(BenchGraph& graph, IMediaSeeking* seeking, LONGLONG position) {
  const double t0 = Now();
  if (FAILED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning)))
    return -1;
  const SinkTally& first = graph.Sinks()[0].sink->tally;
  for (int i = 0; i < 200000 && first.firstMediaStart < 0; ++i) Sleep(0);
  return first.firstMediaStart < 0 ? -1 : Now() - t0;
}

// Seeks of the running graph to a few places; the median.
double TimeSeeks(BenchGraph& graph) {
  ComPtr<IMediaSeeking> seeking = graph.Seeking();
  LONGLONG duration = 0;
  if (!seeking || FAILED(seeking->GetDuration(&duration))) return -1;
  std::vector<double> times;
  for (const double share : {0.5, 0.25, 0.75, 0.1, 0.9}) {
    const double t = SeekAndWait(graph, seeking.Get(), static_cast<LONGLONG>(duration * share));
    if (t < 0) return -1;
    times.push_back(t);
  }
  graph.Control()->Stop();
  return Median(times);
}

int Play(const Module& module, const wchar_t* file, int runs) {
  const BlockBytes bytes(ReadWholeFile(file));
  if (bytes.Size() == 0) return 2;
  // Where the module lies, for a profiler that sees only addresses.
  std::printf("# module at %p\n# run connect_s play_s seek_s bytes_out\n",
              static_cast<void*>(GetModuleHandleW(L"velquard.ax")));
  for (int run = 0; run < runs; ++run) {
    BenchGraph graph(module, &bytes);
    const double t0 = Now();
    const HRESULT hr = graph.Connect();
    const double connect = Now() - t0;
    if (FAILED(hr)) {
      std::fprintf(stderr, "demux_bench: the connection failed (0x%08lx)\n", static_cast<unsigned long>(hr));
      return 3;
    }
    graph.ConnectSinks(false);
    const double t1 = Now();
    if (!graph.PlayToEnd(600000)) return 4;
    const double play = Now() - t1;
    uint64_t out = 0;
    for (auto& s : graph.Sinks()) out += s.sink->tally.bytes;
    const double seek = TimeSeeks(graph);
    std::printf("%d %.4f %.4f %.6f %" PRIu64 "\n", run, connect, play, seek, out);
    std::fflush(stdout);
  }
  return 0;
}

int Hash(const Module& module, const wchar_t* file) {
  const BlockBytes bytes(ReadWholeFile(file));
  BenchGraph graph(module, &bytes);
  if (FAILED(graph.Connect())) return 3;
  graph.ConnectSinks(true);
  if (!graph.PlayToEnd(600000)) return 4;
  for (auto& s : graph.Sinks())
    std::printf("%ls %" PRIu64 " %" PRIu64 " %016" PRIx64 "\n", s.name.c_str(), s.sink->tally.samples.load(),
                s.sink->tally.bytes.load(), s.sink->tally.digest);
  return 0;
}

// A transport stream of `seconds` made of the clip (clipSeconds long): connection time and memory, memory
// while playing, and a seek to two minutes before the end, whose first sample must come from where that time
// lies in the input.
int Scale(const Module& module, const wchar_t* clipPath, double clipSeconds, double seconds,
          double playSeconds) {
  std::vector<uint8_t> clip = ReadWholeFile(clipPath);
  if (clip.empty()) return 2;
  const auto repetitions = static_cast<uint64_t>(seconds / clipSeconds);
  const RepeatedTransport bytes(std::move(clip), static_cast<uint64_t>(clipSeconds * 90000), repetitions);
  const Memory before = MemoryNow();
  BenchGraph graph(module, &bytes);
  const double t0 = Now();
  const HRESULT hr = graph.Connect();
  const double connect = Now() - t0;
  const Memory connected = MemoryNow();
  std::printf("size_bytes %" PRIu64 "\nconnect_s %.3f\nconnect_hr 0x%08lx\n", bytes.Size(), connect,
              static_cast<unsigned long>(hr));
  std::printf("working_set_before_mb %.1f\npeak_working_set_connected_mb %.1f\nprivate_connected_mb %.1f\n",
              before.workingSetMB, connected.peakWorkingSetMB, connected.privateMB);
  if (FAILED(hr)) return 3;
  graph.ConnectSinks(false);

  // Memory while playing: sampled every 250 ms over playSeconds of play from the start.
  graph.Control()->Run();
  double lowest = 1e12, highest = 0, first = 0;
  for (int i = 0; i * 0.25 < playSeconds; ++i) {
    Sleep(250);
    const Memory m = MemoryNow();
    if (i == 3) first = m.privateMB;
    if (i >= 3) {
      lowest = std::min(lowest, m.privateMB);
      highest = std::max(highest, m.privateMB);
    }
  }
  uint64_t played = 0;
  for (auto& s : graph.Sinks()) played += s.sink->tally.bytes;
  std::printf("played_bytes_out %" PRIu64
              "\nprivate_playing_first_mb %.1f\nprivate_playing_min_mb %.1f\n"
              "private_playing_max_mb %.1f\npeak_working_set_mb %.1f\n",
              played, first, lowest, highest, MemoryNow().peakWorkingSetMB);

  // The seek while playing: two minutes before the end, past the 4 GiB mark of a long enough input.
  ComPtr<IMediaSeeking> seeking = graph.Seeking();
  LONGLONG duration = 0;
  seeking->GetDuration(&duration);
  const LONGLONG target = duration - 120 * 10'000'000LL;
  const double seek = SeekAndWait(graph, seeking.Get(), target);
  graph.Control()->Stop();
  const double targetSeconds = target / 1e7;
  const uint64_t expected = static_cast<uint64_t>(targetSeconds / clipSeconds) * bytes.ClipSize();
  std::printf("duration_s %.3f\nseek_target_s %.3f\nseek_to_first_sample_s %.4f\n", duration / 1e7,
              targetSeconds, seek);
  for (auto& s : graph.Sinks())
    std::printf("after_seek %ls first_position %lld first_time_s %.3f expected_position_near %" PRIu64 "\n",
                s.name.c_str(), static_cast<long long>(s.sink->tally.firstMediaStart.load()),
                s.sink->tally.firstStart / 1e7, expected);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: demux_bench MODULE play FILE RUNS | hash FILE | scale CLIP CLIP_S SECONDS PLAY_S\n");
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int rc = 1;
  {
    const Module module(argv[1]);
    const std::wstring mode = argv[2];
    if (mode == L"play" && argc >= 5) rc = Play(module, argv[3], _wtoi(argv[4]));
    if (mode == L"hash") rc = Hash(module, argv[3]);
    if (mode == L"scale" && argc >= 7)
      rc = Scale(module, argv[3], _wtof(argv[4]), _wtof(argv[5]), _wtof(argv[6]));
  }
  CoUninitialize();
  return rc;
}
