// The module playing real files in the platform's filter graph: the stock file source, the demultiplexer
// (or the stream parser), one recording sink per output pin. What reaches the sinks must equal, sample for
// sample, what the native engine driver records for the same file; the connection types must carry the
// sizes, rates and channels that FFmpeg reads; and stopping, pausing, flushing, disconnecting, a slow or a
// missing sink and misbehaving sources must all leave the graph sound.
#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/index_config.h>
#include <velquard/module_config.h>
#include <velquard/splitter_seeking.h>
#include <velquard/stream_info.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "graph/memory_source.h"
#include "navigation/support/nav_driver.h"
#include "support/engine_driver.h"
#include "support/engine_facts.h"
#include "support/engine_inputs.h"
#include "support/graph_helpers.h"
#include "support/graph_player.h"
#include "support/graph_sink.h"
#include "support/media.h"
#include "support/module_graph.h"
#include "support/ps_builders.h"
#include "support/sl_builders.h"
#include "support/ts_builder.h"

// After the platform's stream headers, which define what they need.
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

using dshow::ComPtr;
using vqtest::ConnectedPin;
using vqtest::Create;
using vqtest::ExpectSameAsDriver;
using vqtest::GetSetting;
using vqtest::Graph;
using vqtest::GraphSample;
using vqtest::kPlayTimeoutMs;
using vqtest::PlayNatively;
using vqtest::SeekingOf;
using vqtest::SetSetting;
using vqtest::StreamShape;
using vqtest::Widen;

// FFmpeg's streams of a file ("video,720,576," / "audio,48000,2"), data streams left out.
std::set<StreamShape> ProbedShapes(const std::string& file) {
  std::ifstream in(vqtest::Media(file.substr(0, file.rfind('.')) + ".graph.csv"));
  std::set<StreamShape> shapes;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string kind, a, b;
    std::getline(fields, kind, ',');
    std::getline(fields, a, ',');
    std::getline(fields, b, ',');
    if ((kind == "video" || kind == "audio") && !a.empty() && !b.empty())
      shapes.insert({kind, std::stol(a), std::stol(b)});
  }
  return shapes;
}
class Playback : public vqtest::ModuleGraphTest {};

struct TableCase {
  const char* file;
  bool streamParser;
};
const TableCase kTable[] = {
    {"ts_mpeg2_mp2.ts", false}, {"ts_h264_aac_ac3.ts", false}, {"ts_h264_ac3.m2ts", false},
    {"ts_programs.ts", false},  {"ps_vob.mpg", false},         {"ps_dvd.mpg", false},
    {"ss_mpeg.mpg", false},     {"ss_vcd.mpg", false},         {"lpcm_48k_2ch.vob", false},
    {"s302m_2ch_16.ts", false}, {"latm_48k_2ch.ts", false},    {"es_mpeg2.m2v", false},
    {"es_mpeg1.m1v", false},    {"h264_baseline.264", false},  {"mt_mpeg4.m4v", false},
    {"mt_h263.h263", false},    {"es_ac3_48k.ac3", true},      {"adts_48k_2ch.aac", true},
    {"es_mp2.mp2", true},       {"es_mp3.mp3", true},          {"eng_ps_h264.mpg", false},
    {"eng_ps_mix.mpg", false},  {"eng_ss_h264.mpg", false},    {"eng_ts_mpeg4.ts", false},
    {"eng_ts_wrap.ts", false},  {"video2_qcif.h263", false},   {"video2_qcif.m4v", false},
    {"eng_wrap_m2v.ts", false}, {"eng_wrap_h264.ts", false},
};

class PlaybackTable : public Playback, public ::testing::WithParamInterface<TableCase> {};

TEST_P(PlaybackTable, GivesTheDriversSamplesWithoutCopyAndFFmpegsShapes) {
  const TableCase& c = GetParam();
  const auto path = vqtest::Media(c.file);
  const auto bytes = vqtest::ReadFile(path);
  const auto native = PlayNatively(bytes, c.streamParser, DMX::EConfig::kDefaultInitDataLength);
  Graph graph;
  ASSERT_TRUE(
      graph.AddSplitter(c.streamParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  graph.ConnectSinks();
  ASSERT_TRUE(graph.RunToCompletion());

  auto& outputs = native.driver->Outputs();
  ASSERT_EQ(graph.Outputs().size(), outputs.size());
  ASSERT_FALSE(outputs.empty());
  std::set<StreamShape> shapes;
  std::vector<vqtest::GraphSinkRecord> records;
  for (const auto& expected : outputs) {
    ConnectedPin* pin = graph.Find(Widen(expected->name));
    ASSERT_NE(pin, nullptr) << expected->name;
    ASSERT_NE(pin->sink, nullptr) << expected->name;
    auto record = pin->sink->Record();
    ExpectSameAsDriver(*expected, record);
    shapes.insert(pin->shape);
    records.push_back(std::move(record));
  }
  EXPECT_EQ(shapes, ProbedShapes(c.file));

  // The whole file fits the input ring, which is one block of memory read in file order: a sample that is
  // a window into its input buffer lies as far from the ring's start as its bytes lie from the file's. The
  // ring's start follows from where the first sample's bytes lie in the file, shortly after its position.
  intptr_t ring = 0;
  const GraphSample& first = records[0].samples.at(0);
  for (LONGLONG o = first.mediaStart; o < first.mediaStart + 4096 && ring == 0; ++o) {
    if (o + first.length <= static_cast<LONGLONG>(bytes.size()) &&
        std::equal(records[0].bytes.begin(), records[0].bytes.begin() + first.length, bytes.begin() + o)) {
      ring = reinterpret_cast<intptr_t>(first.data) - static_cast<intptr_t>(o);
    }
  }
  ASSERT_NE(ring, 0);
  for (const auto& record : records) {
    for (const auto& sample : record.samples) {
      const intptr_t offset = reinterpret_cast<intptr_t>(sample.data) - ring;
      ASSERT_GE(offset, sample.mediaStart);
      ASSERT_LE(offset + static_cast<intptr_t>(sample.length), static_cast<intptr_t>(bytes.size()));
      ASSERT_TRUE(std::equal(record.bytes.begin() + sample.offset,
                             record.bytes.begin() + sample.offset + sample.length, bytes.begin() + offset))
          << "a sample's data is not a window into the input";
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Files, PlaybackTable, ::testing::ValuesIn(kTable),
                         [](const auto& info) { return vqtest::TestName(info.param.file); });

// As a player would build it: the default settings (the navigation's search at the start included) and the
// system's stock Null Renderer on every output; the graph reports completion.
TEST_P(PlaybackTable, PlaysToCompletionIntoStockNullRenderers) {
  const TableCase& c = GetParam();
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(c.streamParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer,
                                false));
  ASSERT_EQ(graph.ConnectFile(vqtest::Media(c.file)), S_OK);
  std::vector<ComPtr<IBaseFilter>> renderers;
  for (auto& pin : vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT)) {
    renderers.push_back(Create<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter));
    ASSERT_TRUE(renderers.back());
    ASSERT_EQ(graph.Builder()->AddFilter(renderers.back().Get(), vqtest::PinName(pin.Get()).c_str()), S_OK);
    ASSERT_EQ(graph.Builder()->ConnectDirect(
                  pin.Get(), vqtest::FirstPin(renderers.back().Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
  }
  ASSERT_FALSE(renderers.empty());
  // Without a clock the renderers take each sample as it comes rather than at its time.
  ComPtr<IMediaFilter> timing;
  ASSERT_EQ(graph.Builder()->QueryInterface(IID_IMediaFilter, timing.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(timing->SetSyncSource(nullptr), S_OK);
  EXPECT_TRUE(graph.RunToCompletion());
}

// A renderer that lets its first sample go in Run before it takes the running state: the end of stream that
// follows at once would fall between the two and be taken as one that came while paused. The output waits for
// the renderer's change of state before it passes end of stream, so the play completes.
TEST_F(Playback, AnEndOfStreamRightAfterARenderersRunStillCompletes) {
  for (const char* file : {"es_mp2.mp2", "ts_mpeg2_mp2.ts"}) {
    SCOPED_TRACE(file);
    Graph graph;
    const bool raw = std::string(file).find(".ts") == std::string::npos;
    ASSERT_TRUE(graph.AddSplitter(raw ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer));
    ASSERT_EQ(graph.ConnectFile(vqtest::Media(file)), S_OK);
    graph.ConnectSinks();
    for (auto& out : graph.Outputs()) out.sink->lateRunningStateMs = 300;
    EXPECT_TRUE(graph.RunToCompletion());
  }
}

// Waits until the sink has at least n samples.
bool WaitForSamples(vqtest::GraphSink* sink, size_t n) {
  for (int i = 0; i < 2000 && sink->SampleCount() < n; ++i) Sleep(5);
  return sink->SampleCount() >= n;
}

TEST_F(Playback, AStopInTheMiddleAndAPauseLeaveTheNextRunWholeFromTheStart) {
  const auto path = vqtest::Media("graph_long.ts");
  const auto native = PlayNatively(vqtest::ReadFile(path), false, DMX::EConfig::kDefaultInitDataLength);
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), 2u);
  vqtest::GraphSink* video = graph.Find(L"Video (PID 256 @ Prog# 1)")->sink;
  ASSERT_NE(video, nullptr);
  video->delayMs = 2;

  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(WaitForSamples(video, 20));
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(WaitForSamples(video, 40));
  ASSERT_EQ(graph.Control()->Stop(), S_OK);
  EXPECT_EQ(graph.Control()->Stop(), S_OK);
  EXPECT_LT(video->SampleCount(), native.driver->Outputs()[0]->sink.Ranges().size() +
                                      native.driver->Outputs()[1]->sink.Ranges().size());

  for (auto& out : graph.Outputs()) out.sink->Clear();
  video->delayMs = 0;
  ASSERT_TRUE(graph.RunToCompletion());
  ExpectSameAsDriver(graph, native);
}

// A seek back to the start while playing: the pull worker flushes the input, every output passes the flush
// on, and what follows the flush is the whole stream again, as the driver plays it.
TEST_F(Playback, AFlushingSeekReachesEveryOutputAndThePlayAfterItIsWhole) {
  const auto path = vqtest::Media("graph_long.ts");
  const auto native = PlayNatively(vqtest::ReadFile(path), false, DMX::EConfig::kDefaultInitDataLength);
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  graph.ConnectSinks();
  vqtest::GraphSink* video = graph.Find(L"Video (PID 256 @ Prog# 1)")->sink;
  video->delayMs = 1;
  video->delayEvery = 16;
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(WaitForSamples(video, 200));
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(graph.Outputs()[0].pin->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()),
            S_OK);
  LONGLONG start = 0;
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  video->delayMs = 0;
  ASSERT_TRUE(vqtest::WaitForEvent(graph.Events(), EC_COMPLETE, kPlayTimeoutMs));
  graph.Control()->Stop();
  for (const auto& expected : native.driver->Outputs()) {
    auto record = graph.Find(Widen(expected->name))->sink->Record();
    EXPECT_EQ(record.flushes, 1);
    // The samples after the flush, as a record of their own.
    vqtest::GraphSinkRecord after;
    after.endOfStreams = record.endOfStreams;
    const size_t first = record.samplesAtEndFlush;
    ASSERT_LE(first, record.samples.size());
    const uint32_t offset = first < record.samples.size() ? record.samples[first].offset : 0;
    after.bytes.assign(record.bytes.begin() + offset, record.bytes.end());
    for (size_t i = first; i < record.samples.size(); ++i) {
      after.samples.push_back(record.samples[i]);
      after.samples.back().offset -= offset;
    }
    ExpectSameAsDriver(*expected, after);
  }
}

TEST_F(Playback, DisconnectingRemovesThePinsAndAnotherFileConnectsWithItsOwn) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  EXPECT_EQ(GetSetting(graph.Splitter(), velquard::param::StreamType), 0);
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("ts_mpeg2_mp2.ts")), S_OK);
  EXPECT_EQ(GetSetting(graph.Splitter(), velquard::param::StreamType), 3);  // "TRANSPORT"
  graph.ConnectSinks();
  ASSERT_TRUE(graph.RunToCompletion());

  auto input = vqtest::Pins(graph.Splitter(), PINDIR_INPUT)[0];
  ComPtr<IPin> upstream;
  ASSERT_EQ(input->ConnectedTo(upstream.ReleaseAndGetAddressOf()), S_OK);
  // A pin that the application still holds outlives its removal.
  ComPtr<IPin> held = graph.Outputs()[0].pin;
  ASSERT_EQ(graph.Builder()->Disconnect(upstream.Get()), S_OK);
  ASSERT_EQ(graph.Builder()->Disconnect(input.Get()), S_OK);
  EXPECT_TRUE(vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT).empty());
  EXPECT_EQ(GetSetting(graph.Splitter(), velquard::param::StreamType), 0);  // "UNKNOWN"
  ComPtr<IPin> peer;
  EXPECT_EQ(held->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  held.Reset();

  const auto path = vqtest::Media("ps_vob.mpg");
  const auto native = PlayNatively(vqtest::ReadFile(path), false, DMX::EConfig::kDefaultInitDataLength);
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  EXPECT_EQ(GetSetting(graph.Splitter(), velquard::param::StreamType), 2);  // "PROGRAM"
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), native.driver->Outputs().size());
  ASSERT_TRUE(graph.RunToCompletion());
  ExpectSameAsDriver(graph, native);
}

TEST_F(Playback, ASlowSinkOnASmallRingGetsEverySampleAndAnUnconnectedPinHoldsNothingBack) {
  const auto path = vqtest::Media("graph_long.ts");
  // The smallest input ring (its floor): the 4 MB file wraps it many times while the slow sink holds samples.
  const uint32_t initDataLength = 65536;
  const auto native = PlayNatively(vqtest::ReadFile(path), false, initDataLength);
  for (bool connectAudio : {true, false}) {
    SCOPED_TRACE(connectAudio ? "both pins" : "video only");
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(SetSetting(graph.Splitter(), velquard::param::InitDataLength, VT_UI4, initDataLength), S_OK);
    ASSERT_EQ(graph.ConnectFile(path), S_OK);
    if (connectAudio) {
      graph.ConnectSinks();
    } else {
      graph.ConnectSinks([](const std::wstring& name) { return name.rfind(L"Video", 0) == 0; });
    }
    vqtest::GraphSink* video = graph.Find(L"Video (PID 256 @ Prog# 1)")->sink;
    ASSERT_NE(video, nullptr);
    // A millisecond every 16 transport packets' worth of samples: far slower than the reader.
    video->delayMs = 1;
    video->delayEvery = 16;
    ASSERT_TRUE(graph.RunToCompletion());
    ExpectSameAsDriver(graph, native);
  }
}

// A renderer may keep a sample for as long as it likes: the bytes it points at must stay as they came until
// it lets it go, even when they are the unparsed tail that the end of the ring moved to its start, and the
// reader comes round to that place again. On the smallest ring (eight buffers of 64 KB in one block that
// the system places on a 64 KB boundary), every sample whose first byte lies in the ring's first buffer is
// kept for a while: past the first lap that buffer takes only the moved tails (or a fresh read when no tail
// was left). Each comes back with the bytes it had, and everything received equals the driver's play.
TEST_F(Playback, SamplesKeptDownstreamKeepTheirBytesWhereTheRingsEndMovedTheTail) {
  constexpr uint32_t kInitDataLength = 65536;
  constexpr uintptr_t kBuffer = 65536;
  constexpr LONGLONG kLap = 8 * 65536;
  for (const char* file : {"graph_long.ts", "graph_long.mpg"}) {
    SCOPED_TRACE(file);
    const auto path = vqtest::Media(file);
    const auto native = PlayNatively(vqtest::ReadFile(path), false, kInitDataLength);
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(SetSetting(graph.Splitter(), velquard::param::InitDataLength, VT_UI4, kInitDataLength), S_OK);
    ASSERT_EQ(graph.ConnectFile(path), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), 2u);

    // The ring's first buffer: the 64 KB block of the lowest byte any sample has shown, the first of which
    // comes from the first buffer read.
    std::atomic<uintptr_t> lowest{UINTPTR_MAX};
    std::atomic<int> keptPastFirstLap{0};
    const auto inFirstBuffer = [&](const BYTE* data, LONGLONG position) {
      const auto at = reinterpret_cast<uintptr_t>(data);
      uintptr_t low = lowest.load();
      while (at < low && !lowest.compare_exchange_weak(low, at)) {
      }
      const bool keep = at - (std::min(low, at) & ~(kBuffer - 1)) < kBuffer;
      if (keep && position >= kLap) ++keptPastFirstLap;
      return keep;
    };
    for (auto& out : graph.Outputs()) out.sink->keep = inFirstBuffer;

    // Kept for a fifth of a second each: far longer than the reader takes to go round the ring.
    std::atomic<bool> playing{true};
    std::atomic<size_t> changed{0};
    std::thread releaser([&] {
      while (playing) {
        for (auto& out : graph.Outputs()) changed += out.sink->ReleaseKept(200);
        Sleep(10);
      }
    });
    const bool complete = graph.RunToCompletion();
    playing = false;
    releaser.join();
    for (auto& out : graph.Outputs()) {
      changed += out.sink->ReleaseKept(0);
      out.sink->keep = nullptr;
    }
    ASSERT_TRUE(complete);
    EXPECT_EQ(changed.load(), 0u);
    std::printf("%s: %d samples kept from the moved tails\n", file, keptPastFirstLap.load());
    EXPECT_GT(keptPastFirstLap.load(), 0);
    ExpectSameAsDriver(graph, native);
  }
}

TEST_F(Playback, AGrowingSourceIsReadToItsEnd) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("ts_mpeg2_mp2.ts"));
  const auto native = PlayNatively(bytes, false, DMX::EConfig::kDefaultInitDataLength);
  HRESULT hr = S_OK;
  auto* source = new vqtest::MemorySource(bytes, &hr);
  ComPtr<IBaseFilter> held(source);
  Graph graph;
  ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
  graph.ConnectSinks();
  source->Reader().SetVisible(bytes.size() / 2);
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  Sleep(300);
  source->Reader().SetVisible(bytes.size());
  ASSERT_TRUE(vqtest::WaitForEvent(graph.Events(), EC_COMPLETE, kPlayTimeoutMs));
  graph.Control()->Stop();
  ExpectSameAsDriver(graph, native);
}

TEST_F(Playback, AFailingReadAbortsWithAnErrorAndEndsEveryOutput) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("graph_long.ts"));
  HRESULT hr = S_OK;
  auto* source = new vqtest::MemorySource(bytes, &hr);
  ComPtr<IBaseFilter> held(source);
  Graph graph;
  ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
  graph.ConnectSinks();
  source->Reader().FailReadAt(static_cast<LONGLONG>(bytes.size() / 2), E_FAIL);
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  EXPECT_TRUE(vqtest::WaitForEvent(graph.Events(), EC_ERRORABORT, kPlayTimeoutMs));
  // The end of stream reaches each sink through its pin's queue.
  for (auto& out : graph.Outputs()) {
    for (int i = 0; i < 1000 && out.sink->Record().endOfStreams == 0; ++i) Sleep(5);
  }
  graph.Control()->Stop();
  for (auto& out : graph.Outputs()) {
    const auto record = out.sink->Record();
    EXPECT_EQ(record.endOfStreams, 1);
    ASSERT_FALSE(record.samples.empty());
    // Nothing from past the failed read went out as input.
    EXPECT_LT(record.samples.back().mediaStart, static_cast<LONGLONG>(bytes.size() / 2) + 65536);
  }
}

// ps_vob.mpg with a DVD subpicture substream (0x20) of private_stream_1 in packs of its own among the first.
vqtest::Bytes WithSubpictures(vqtest::Bytes* subpicturePayload) {
  const vqtest::Bytes file = vqtest::ReadFile(vqtest::Media("ps_vob.mpg"));
  constexpr size_t kPack = 2048;
  vqtest::Bytes out;
  for (size_t pack = 0; pack * kPack < file.size(); ++pack) {
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(pack * kPack),
               file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), (pack + 1) * kPack)));
    if (pack < 8) {
      vqtest::AppendPack(out, 1000 + pack * 3600);
      vqtest::Bytes payload = {0x20};
      const vqtest::Bytes unit = vqtest::Filler(100, static_cast<uint8_t>(pack));
      payload.insert(payload.end(), unit.begin(), unit.end());
      subpicturePayload->insert(subpicturePayload->end(), unit.begin(), unit.end());
      vqtest::AppendPes(out, vqtest::PesSpec{0xBD, 90'000 + pack * 3600}, payload);
    }
  }
  return out;
}

TEST_F(Playback, SubpictureSupportAddsTheSubpicturePinAndItCarriesTheSubstream) {
  vqtest::Bytes subpictures;
  const vqtest::Bytes file = WithSubpictures(&subpictures);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    HRESULT hr = S_OK;
    auto* source = new vqtest::MemorySource(file, &hr);
    ComPtr<IBaseFilter> held(source);
    Graph graph;
    ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(SetSetting(graph.Splitter(), velquard::param::SubpictureSupport, VT_I4, on), S_OK);
    ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), on ? 3u : 2u);
    ASSERT_TRUE(graph.RunToCompletion());
    if (!on) continue;
    ConnectedPin* pin = graph.Find(L"Subpicture (ID 189/32 @ Prog# 0)");
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->sink, nullptr);
    EXPECT_TRUE(pin->sink->Record().bytes == subpictures);
    ComPtr<IDemuxStreamInfo> info;
    ASSERT_EQ(pin->pin->QueryInterface(velquard::IID_IDemuxStreamInfo, info.ReleaseAndGetVoidAddress()),
              S_OK);
    ULONG type = 0, substream = 0;
    EXPECT_EQ(info->GetSubstreamType(&type), S_OK);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(info->GetSubStreamId(&substream), S_OK);
    EXPECT_EQ(substream, 0x20u);
  }
}

// The inputs that FFmpeg cannot make, played from memory: PVA packed from FFmpeg's streams, VC-1, and
// FFmpeg's MPEG audio and AC-3 packed again with every PES header cut by its transport packet.
TEST_F(Playback, BuiltInputsGiveTheDriversSamples) {
  const vqtest::Bytes inputs[] = {
      vqtest::PackPva(vqtest::ReadFile(vqtest::Media("pva_video.m2v")),
                      vqtest::ReadFile(vqtest::Media("pva_audio.mp2")))
          .file,
      vqtest::Vc1ElementaryStream(),
      vqtest::CutPesHeaders(vqtest::ReadFile(vqtest::Media("eng_ts_cut_audio.ts")),
                            [](size_t i) { return uint32_t(1 + i % 16); })
          .file,
  };
  for (const vqtest::Bytes& bytes : inputs) {
    const auto native = PlayNatively(bytes, false, DMX::EConfig::kDefaultInitDataLength);
    HRESULT hr = S_OK;
    auto* source = new vqtest::MemorySource(bytes, &hr);
    ComPtr<IBaseFilter> held(source);
    Graph graph;
    ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
    graph.ConnectSinks();
    ASSERT_FALSE(native.driver->Outputs().empty());
    ASSERT_EQ(graph.Outputs().size(), native.driver->Outputs().size());
    ASSERT_TRUE(graph.RunToCompletion());
    ExpectSameAsDriver(graph, native);
  }
}

// With the navigation's search on, the pass from the start is a seek to the first group of pictures: the
// video is stamped from the seek's picture times and restarts at that group. The native navigation driver
// holds the engine and the navigation manager as the filter does; the graph must give what it records.
TEST_F(Playback, WithTheNavigationsSearchTheGraphGivesTheNavigationDriversSamples) {
  for (const char* file : {"ts_mpeg2_mp2.ts", "ps_vob.mpg", "es_mpeg2.m2v", "h264_baseline.264"}) {
    SCOPED_TRACE(file);
    const auto path = vqtest::Media(file);
    vqtest::MemoryByteSource source(vqtest::ReadFile(path));
    vqtest::NavDriver native;
    ASSERT_EQ(native.Connect(source), SPL::rc::kOk);
    native.Start();
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(graph.ConnectFile(path), S_OK);
    graph.ConnectSinks();
    ASSERT_TRUE(graph.RunToCompletion());
    ASSERT_EQ(graph.Outputs().size(), native.Engine().Outputs().size());
    for (const auto& expected : native.Engine().Outputs()) {
      ConnectedPin* pin = graph.Find(Widen(expected->name));
      ASSERT_NE(pin, nullptr) << expected->name;
      ExpectSameAsDriver(*expected, pin->sink->Record());
    }
  }
}

// MPEG-4 SL streams whose time stamps count milliseconds, built in memory: the module reports the duration
// of the pictures, and a seek made while stopped plays from the IDR picture at or before the target, with the
// navigation driver's bytes and times on both outputs.
TEST_F(Playback, SLStreamsOfAMillisecondClockSeekAsTheNavigationDriverDoes) {
  const vqtest::SLTransportFile sl =
      vqtest::SLTransportStream(vqtest::ReadFile(vqtest::Media("ts_sl_gops.264")), 1000, 32);
  ASSERT_EQ(sl.videoTimes.size(), 100u);
  const int64_t frame = sl.videoTimes[1] - sl.videoTimes[0];
  const size_t target = 40;
  size_t restart = target;
  while (!sl.idr[restart]) --restart;
  ASSERT_LT(restart, target);
  vqtest::MemoryByteSource source(sl.file);
  vqtest::NavDriver native;
  ASSERT_EQ(native.Connect(source), SPL::rc::kOk);
  ASSERT_EQ(native.SeekStopped(sl.videoTimes[target] - sl.videoTimes[0]), SPL::rc::kOk);
  native.Start();
  int64_t nativeDuration = 0;
  ASSERT_EQ(native.Seeking().GetDuration(&nativeDuration), SPL::rc::kOk);

  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectBytes(sl.file), S_OK);
  graph.ConnectSinks();
  ConnectedPin* video = graph.Find(L"H264");
  ASSERT_NE(video, nullptr);  // its sink is checked with the other output's below
  ComPtr<IMediaSeeking> seeking = SeekingOf(video->pin.Get());
  ASSERT_NE(seeking, nullptr);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, nativeDuration);
  EXPECT_NEAR(static_cast<double>(duration), 100.0 * frame, 2.0 * frame);
  LONGLONG start = sl.videoTimes[target] - sl.videoTimes[0];
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  ASSERT_TRUE(graph.RunToCompletion());

  ASSERT_EQ(graph.Outputs().size(), native.Engine().Outputs().size());
  for (const auto& expected : native.Engine().Outputs()) {
    ConnectedPin* pin = graph.Find(Widen(expected->name));
    ASSERT_NE(pin, nullptr) << expected->name;
    ASSERT_NE(pin->sink, nullptr) << expected->name;
    ExpectSameAsDriver(*expected, pin->sink->Record());
  }
  const vqtest::GraphSinkRecord got = video->sink->Record();
  ASSERT_FALSE(got.samples.empty());
  EXPECT_TRUE(got.samples.front().timed);
  EXPECT_EQ(got.samples.front().start, sl.videoTimes[restart] - sl.videoTimes[target]);
  EXPECT_TRUE(
      got.bytes.size() == sl.videoUnits.size() - sl.videoOffsets[restart] &&
      std::equal(got.bytes.begin(), got.bytes.end(), sl.videoUnits.begin() + sl.videoOffsets[restart]));
}

// The media whose clock wraps with B-pictures on the way, 12.32 s in, with FFmpeg's packet tables, whose
// times are unwrapped; the video is the first stream of each, the audio the second.
constexpr const char* kWrapMedia[] = {"eng_wrap_m2v", "eng_wrap_h264"};
int ProbeIndexOf(const std::wstring& pin) {
  return pin.rfind(L"Video", 0) == 0 || pin.rfind(L"H264", 0) == 0 ? 0 : 1;
}

// FFmpeg's time of the packet that a sample comes from, in 100 ns units.
LONGLONG ProbedTime(const vqtest::PlayedInput& in, const std::wstring& pin, const GraphSample& sample) {
  const vqtest::ProbePacket* packet = vqtest::PacketAt(in, ProbeIndexOf(pin), sample.mediaStart);
  EXPECT_TRUE(packet && packet->pts) << "no packet at " << sample.mediaStart;
  return packet && packet->pts ? SPL::PtsToTime(*packet->pts) : 0;
}

// Played from the start through the module, every timed sample of both outputs (but the first of each, timed
// before the program's streams are aligned) carries FFmpeg's time less one offset, across the wrap too.
TEST_F(Playback, AcrossAWrapOfTheClockEverySampleHasFFmpegsTime) {
  for (const char* name : kWrapMedia) {
    SCOPED_TRACE(name);
    const vqtest::PlayedInput in =
        vqtest::FromMedia(std::string(name) + ".ts", std::string(name) + ".packets.csv");
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(graph.ConnectFile(vqtest::Media(std::string(name) + ".ts")), S_OK);
    graph.ConnectSinks();
    ASSERT_TRUE(graph.RunToCompletion());
    ASSERT_EQ(graph.Outputs().size(), 2u);
    std::optional<LONGLONG> offset;
    for (ConnectedPin& pin : graph.Outputs()) {
      const vqtest::GraphSinkRecord record = pin.sink->Record();
      int timed = 0;
      for (const GraphSample& sample : record.samples) {
        if (!sample.timed || timed++ == 0) continue;
        const LONGLONG difference = ProbedTime(in, pin.name, sample) - sample.start;
        if (!offset) offset = difference;
        EXPECT_LE(std::abs(difference - *offset), vqtest::kPtsTick) << "at " << sample.mediaStart;
      }
      EXPECT_GT(timed, 50);
    }
  }
}

// Seeks on both sides of the wrap: 37 ms before it, so that the restart lies before the wrap and the streams
// straddle it, and 3.6 s after it. Put while stopped, each plays from where the navigation driver restarts,
// sample for sample on every output, and every timed sample carries FFmpeg's time less that of the picture
// on show at the target (the audio's first, placed at 0, lies at or before it).
TEST_F(Playback, SeeksAcrossAWrapOfTheClockGiveTheNavigationDriversSamplesAndFFmpegsTimes) {
  for (const char* name : kWrapMedia) {
    const std::string file = std::string(name) + ".ts";
    const vqtest::PlayedInput in = vqtest::FromMedia(file, std::string(name) + ".packets.csv");
    LONGLONG first = 0;
    for (const vqtest::ProbePacket& p : in.packets) {
      if (p.streamIndex == 0 && p.pts) first = std::min<LONGLONG>(first, SPL::PtsToTime(*p.pts));
    }
    for (const LONGLONG target : {LONGLONG{122'800'000}, LONGLONG{159'200'000}}) {
      SCOPED_TRACE(::testing::Message() << file << " from " << target);
      LONGLONG shown = first;
      for (const vqtest::ProbePacket& p : in.packets) {
        if (p.streamIndex != 0 || !p.pts) continue;
        const LONGLONG t = SPL::PtsToTime(*p.pts);
        if (t <= first + target && t > shown) shown = t;
      }
      const auto path = vqtest::Media(file);
      vqtest::MemoryByteSource source(vqtest::ReadFile(path));
      vqtest::NavDriver native;
      ASSERT_EQ(native.Connect(source), SPL::rc::kOk);
      ASSERT_EQ(native.SeekStopped(target), SPL::rc::kOk);
      native.Start();
      Graph graph;
      ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
      ASSERT_EQ(graph.ConnectFile(path), S_OK);
      graph.ConnectSinks();
      ASSERT_EQ(graph.Outputs().size(), native.Engine().Outputs().size());
      auto seeking = SeekingOf(graph.Outputs().front().pin.Get());
      ASSERT_TRUE(seeking);
      LONGLONG start = target;
      ASSERT_EQ(
          seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
          S_OK);
      ASSERT_TRUE(graph.RunToCompletion());
      for (const auto& expected : native.Engine().Outputs()) {
        ConnectedPin* pin = graph.Find(Widen(expected->name));
        ASSERT_NE(pin, nullptr) << expected->name;
        ASSERT_FALSE(expected->sink.Ranges().empty()) << expected->name;
        const vqtest::GraphSinkRecord record = pin->sink->Record();
        ExpectSameAsDriver(*expected, record);
        bool firstTimed = true;
        for (const GraphSample& sample : record.samples) {
          if (!sample.timed) continue;
          const LONGLONG probed = ProbedTime(in, pin->name, sample) - shown;
          if (firstTimed && ProbeIndexOf(pin->name) == 1) {
            EXPECT_EQ(sample.start, 0);
            EXPECT_LE(probed, 0);
          } else {
            EXPECT_LE(std::abs(sample.start - probed), vqtest::kPtsTick) << "at " << sample.mediaStart;
          }
          firstTimed = false;
        }
      }
    }
  }
}

// A transport stream of an MPEG-2 video elementary stream, one PES packet per group of pictures, in which
// the first transport packet of each PES packet carries only `lead` bytes of the sequence header's start
// code after the PES header: the packet boundary cuts the start code.
vqtest::Bytes VideoWithCutSequenceHeaders(const vqtest::Bytes& es, size_t lead) {
  constexpr uint16_t kPmtPid = 0x1000, kVideoPid = 0x100;
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, kPmtPid}}));
  ts.Sections(kPmtPid, vqtest::PmtSection(1, kVideoPid, {}, {{0x02, kVideoPid, {}}}));
  std::vector<size_t> gops;
  for (size_t i = 0; i + 4 <= es.size(); ++i) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB3) gops.push_back(i);
  }
  gops.push_back(es.size());
  for (size_t g = 0; g + 1 < gops.size(); ++g) {
    const vqtest::Bytes gop(es.begin() + static_cast<ptrdiff_t>(gops[g]),
                            es.begin() + static_cast<ptrdiff_t>(gops[g + 1]));
    const vqtest::Bytes pes = vqtest::PesPacket(0xE0, 90000 + static_cast<int64_t>(g) * 45000, gop);
    const size_t head = 14 + lead;  // the PES header with its PTS, then the lead
    ts.Packet(kVideoPid, true, pes.data(), head);
    for (size_t at = head; at < pes.size(); at += 184) {
      ts.Packet(kVideoPid, false, pes.data() + at, std::min<size_t>(184, pes.size() - at));
    }
  }
  return ts.bytes();
}

// With the navigation's search on, playing from the start restarts at the first group of pictures; when a
// transport packet ends inside the start code of its sequence header, the first sample still begins at
// that sequence header and the whole stream comes out.
TEST_F(Playback, TheFirstVideoSampleBeginsAtTheSequenceHeaderThatAPacketBoundaryCuts) {
  const vqtest::Bytes es = vqtest::ReadFile(vqtest::Media("es_mpeg2.m2v"));
  ASSERT_GE(es.size(), 4u);
  ASSERT_EQ(es[3], 0xB3);
  for (size_t lead : {1, 2, 3, 4}) {
    SCOPED_TRACE(lead);
    HRESULT hr = S_OK;
    auto* source = new vqtest::MemorySource(VideoWithCutSequenceHeaders(es, lead), &hr);
    ComPtr<IBaseFilter> held(source);
    Graph graph;
    ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), 1u);
    ASSERT_NE(graph.Outputs()[0].sink, nullptr);
    ASSERT_TRUE(graph.RunToCompletion());
    const vqtest::GraphSinkRecord record = graph.Outputs()[0].sink->Record();
    ASSERT_FALSE(record.samples.empty());
    EXPECT_TRUE(record.samples[0].timed);
    EXPECT_TRUE(record.bytes == es) << record.bytes.size() << " bytes of " << es.size();
  }
}

TEST_F(Playback, DisableNavigationTakesTheSeekingInterfacesFromThePins) {
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled);
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(graph.SetSwitch(velquard::param::DisableNavigation, disabled), S_OK);
    ASSERT_EQ(graph.ConnectFile(vqtest::Media("ts_mpeg2_mp2.ts")), S_OK);
    for (auto& pin : vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT)) {
      ComPtr<IMediaPosition> position;
      EXPECT_EQ(pin->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()),
                disabled ? E_NOINTERFACE : S_OK);
      auto seeking = SeekingOf(pin.Get());
      EXPECT_EQ(seeking != nullptr, !disabled);
      if (!seeking) continue;
      DWORD capabilities = 0;
      EXPECT_EQ(seeking->GetCapabilities(&capabilities), S_OK);
      EXPECT_EQ(capabilities, 0x7Fu);
      EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_OK);
      EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_SAMPLE), S_FALSE);
      LONGLONG duration = 0;
      ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
      // Two seconds of video at 25 frames a second.
      EXPECT_NEAR(static_cast<double>(duration) / 1e7, 2.0, 0.1);
    }
  }
}

TEST_F(Playback, ASeekWhileRunningFlushesAndPlaysOnFromTheNewPlace) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("graph_long.ts")), S_OK);
  graph.ConnectSinks();
  vqtest::GraphSink* video = graph.Find(L"Video (PID 256 @ Prog# 1)")->sink;
  video->delayMs = 1;
  video->delayEvery = 16;
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(WaitForSamples(video, 50));
  auto seeking = SeekingOf(graph.Find(L"Video (PID 256 @ Prog# 1)")->pin.Get());
  ASSERT_TRUE(seeking);
  LONGLONG start = 60'000'000;  // 6 s of 8
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  video->delayMs = 0;
  ASSERT_TRUE(vqtest::WaitForEvent(graph.Events(), EC_COMPLETE, kPlayTimeoutMs));
  graph.Control()->Stop();
  const auto record = video->Record();
  ASSERT_FALSE(record.samples.empty());
  EXPECT_EQ(record.endOfStreams, 1);
  // What came after the seek starts past the middle of the file, at a timed discontinuity.
  EXPECT_EQ(record.flushes, 1);
  ASSERT_LT(record.samplesAtEndFlush, record.samples.size());
  const auto firstTimed =
      std::find_if(record.samples.begin() + static_cast<ptrdiff_t>(record.samplesAtEndFlush),
                   record.samples.end(), [](const GraphSample& s) { return s.timed; });
  ASSERT_NE(firstTimed, record.samples.end());
  EXPECT_TRUE(firstTimed->discontinuity);
  EXPECT_GT(firstTimed->mediaStart, 4'273'428 / 2);
}

// IMediaPosition speaks seconds of the same time line as IMediaSeeking, which also counts frames; a start
// put through it while stopped is where the next run begins: at the key picture the target needs, stamped
// before 0, with the target picture at 0.
TEST_F(Playback, MediaPositionAndFrameFormatSpeakOfTheSameTimeLine) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("graph_long.ts")), S_OK);
  graph.ConnectSinks();
  ConnectedPin* out = graph.Find(L"Video (PID 256 @ Prog# 1)");
  ASSERT_NE(out, nullptr);
  auto seeking = SeekingOf(out->pin.Get());
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(out->pin->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_TRUE(seeking);

  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, 8.0, 0.1);  // eight seconds of 25 frames a second
  REFTIME seconds = 0;
  ASSERT_EQ(position->get_Duration(&seconds), S_OK);
  EXPECT_NEAR(seconds, static_cast<double>(duration) / 1e7, 1e-6);

  ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  LONGLONG frames = 0;
  ASSERT_EQ(seeking->GetDuration(&frames), S_OK);
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(duration) / 400'000.0, 1.0);
  ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);

  ASSERT_EQ(position->put_CurrentPosition(6.0), S_OK);
  ASSERT_TRUE(graph.RunToCompletion());
  const auto record = out->sink->Record();
  const auto firstTimed = std::find_if(record.samples.begin(), record.samples.end(),
                                       [](const GraphSample& sample) { return sample.timed; });
  ASSERT_NE(firstTimed, record.samples.end());
  EXPECT_LE(firstTimed->start, 0);
  EXPECT_GT(firstTimed->start, -10'000'000);  // no more than a GOP before the target
  EXPECT_TRUE(std::any_of(firstTimed, record.samples.end(),
                          [](const GraphSample& sample) { return sample.timed && sample.start == 0; }));
  EXPECT_GT(firstTimed->mediaStart, 4'273'428 / 2);
}

TEST_F(Playback, SeeksAndRateChangesOnOneThreadAndStopsOnAnotherNeverDeadlock) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("graph_long.ts")), S_OK);
  graph.ConnectSinks();
  auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
  ASSERT_TRUE(seeking);
  std::atomic<bool> done{false};
  std::thread seeker([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; !done; ++i) {
      LONGLONG start = (i % 7) * 10'000'000LL;
      seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      seeking->SetRate(i % 2 ? 1.0 : 2.0);
    }
    CoUninitialize();
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
    Sleep(10);
    ASSERT_EQ(graph.Control()->Stop(), S_OK);
  }
  done = true;
  seeker.join();
  seeking->SetRate(1.0);
}

// A renderer reads the upstream stop position on its streaming thread when end of stream reaches it, while
// the graph may already be stopping the filter, which holds its lock and waits for that thread: the read
// must not need the filter lock. The sink holds its end of stream until the stop has begun.
TEST_F(Playback, AStopWhileARendererReadsTheStopPositionAtEndOfStreamReturns) {
  auto graph = std::make_unique<Graph>();
  ASSERT_TRUE(graph->AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(graph->ConnectFile(vqtest::Media("es_mpeg2.m2v")), S_OK);
  graph->ConnectSinks();
  ASSERT_EQ(graph->Outputs().size(), 1u);
  vqtest::GraphSink* sink = graph->Outputs()[0].sink;
  ASSERT_NE(sink, nullptr);
  sink->readStopAtEnd = true;
  sink->endOfStreamHoldMs = 300;
  ASSERT_TRUE(SUCCEEDED(graph->Control()->Run()));
  for (int i = 0; i < 2000 && !sink->endOfStreamEntered; ++i) Sleep(5);
  ASSERT_TRUE(sink->endOfStreamEntered);

  auto stopped = std::make_shared<std::atomic<bool>>(false);
  std::thread stopper([control = graph->Control(), stopped] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    control->Stop();
    *stopped = true;
    CoUninitialize();
  });
  for (int i = 0; i < 6000 && !*stopped; ++i) Sleep(5);
  if (!*stopped) {
    // Deadlocked: the graph and the thread are left as they are, so that the other tests can run.
    stopper.detach();
    graph.release();
    FAIL() << "the stop never returned";
  }
  stopper.join();
  EXPECT_EQ(sink->stopAtEndResult.load(), S_OK);
}

// A file smaller than one input buffer ends on the first read, so the whole play can end while the graph is
// still pausing on its way to running. The graph counts the renderers' completions from its Run on: the sink
// holds its EC_COMPLETE until it runs, as the platform's renderers do, and the run after a paused end of
// stream completes.
TEST_F(Playback, AnEndOfStreamWhilePausedCompletesTheRunAfterIt) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_StreamParser));
  ASSERT_EQ(graph.ConnectBytes(vqtest::ReadFile(vqtest::Media("es_mp2.mp2"))), S_OK);
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), 1u);
  vqtest::GraphSink* sink = graph.Outputs()[0].sink;
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
  for (int i = 0; i < 2000 && sink->Record().endOfStreams == 0; ++i) Sleep(5);
  ASSERT_EQ(sink->Record().endOfStreams, 1);
  EXPECT_TRUE(graph.RunToCompletion());
}

// An input ring that cannot be had (its setting asks for 4 GB): pausing fails with the allocator's code and
// leaves the filter stopped, its outputs inactive; it can still be stopped and disconnected.
TEST_F(Playback, APauseThatCannotActivateTheInputFailsAndLeavesTheFilterStopped) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  ASSERT_EQ(SetSetting(graph.Splitter(), velquard::param::InitDataLength, VT_UI4, 0xFFFFFFFF), S_OK);
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("ts_mpeg2_mp2.ts")), S_OK);
  graph.ConnectSinks();
  EXPECT_EQ(graph.Splitter()->Pause(), E_OUTOFMEMORY);
  FILTER_STATE state = State_Running;
  EXPECT_EQ(graph.Splitter()->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  Sleep(100);
  for (auto& out : graph.Outputs()) EXPECT_EQ(out.sink->SampleCount(), 0u);
  EXPECT_EQ(graph.Splitter()->Stop(), S_OK);
  auto input = vqtest::Pins(graph.Splitter(), PINDIR_INPUT)[0];
  ComPtr<IPin> upstream;
  ASSERT_EQ(input->ConnectedTo(upstream.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(graph.Builder()->Disconnect(upstream.Get()), S_OK);
  EXPECT_EQ(graph.Builder()->Disconnect(input.Get()), S_OK);
}

// The window is contiguous only over the filter's own ring: a source that insists on buffers of its own is
// refused at connection rather than read into memory the parser would take for input.
TEST_F(Playback, ASourceThatInsistsOnItsOwnAllocatorIsRefused) {
  HRESULT hr = S_OK;
  auto* source = new vqtest::MemorySource(vqtest::ReadFile(vqtest::Media("ts_mpeg2_mp2.ts")), &hr, true);
  ComPtr<IBaseFilter> held(source);
  Graph graph;
  ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
  EXPECT_TRUE(FAILED(graph.ConnectSource(source->Pin())));
  EXPECT_TRUE(vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT).empty());
}

// Reverse play: each end of a pass steps one group of pictures back without end of stream, each step opens
// a new segment, the times keep rising across steps, and end of stream goes out once the first group is done.
TEST_F(Playback, ReversePlayStepsBackGroupByGroupAndEndsOnce) {
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(graph.ConnectFile(vqtest::Media("es_mpeg2.m2v")), S_OK);
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), 1u);
  auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
  ASSERT_TRUE(seeking);
  // From the last second backwards.
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  LONGLONG start = duration - 10'000'000;
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  ASSERT_EQ(seeking->SetRate(-1.0), S_OK);
  ASSERT_TRUE(graph.RunToCompletion());
  const auto record = graph.Outputs()[0].sink->Record();
  EXPECT_EQ(record.endOfStreams, 1);
  EXPECT_GT(record.segments, 2) << record.samples.size();
  REFERENCE_TIME last = -1;
  size_t timed = 0;
  for (const auto& sample : record.samples) {
    if (!sample.timed) continue;
    ++timed;
    if (sample.discontinuity) {
      EXPECT_GE(sample.start, last);
    }
    last = std::max(last, sample.start);
  }
  EXPECT_GT(timed, 10u);
  seeking->SetRate(1.0);
}

// An application's index over a table of (time, position, type) entries.
class TableIndex final : public IIndexSource {
 public:
  struct Row {
    int64_t time;
    int64_t position;
    std::wstring type;
  };
  class Entry final : public IIndexEntry {
   public:
    Entry(const Row& row, DWORD number) : row_(row), number_(number) {}
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG left = --refs_;
      if (left == 0) delete this;
      return left;
    }
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP GetTime(DWORD* high, DWORD* low) override { return Split(row_.time, high, low); }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP GetNumber(DWORD* number) override {
      *number = number_;
      return S_OK;
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(DWORD* high, DWORD* low) override { return Split(row_.position, high, low); }
    STDMETHODIMP GetFrameType(BSTR* type) override {
      *type = SysAllocString(row_.type.c_str());
      return S_OK;
    }

   private:
    static HRESULT Split(int64_t v, DWORD* high, DWORD* low) {
      *high = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
      *low = static_cast<DWORD>(v);
      return S_OK;
    }
    Row row_;
    DWORD number_;
    std::atomic<ULONG> refs_{1};
  };

  explicit TableIndex(std::vector<Row> rows) : rows_(std::move(rows)) {}
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP HasProgram(BOOL* has) override { return No(has); }
  STDMETHODIMP GetProgram(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP HasPID(BOOL* has) override { return No(has); }
  STDMETHODIMP GetPID(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP HasStreamId(BOOL* has) override {
    *has = TRUE;
    return S_OK;
  }
  STDMETHODIMP GetStreamId(DWORD* id) override {
    *id = streamId;
    return S_OK;
  }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP GetCount(DWORD* count) override {
    *count = static_cast<DWORD>(rows_.size());
    return S_OK;
  }
  STDMETHODIMP GetEntry(DWORD index, IIndexEntry** entry) override {
    if (index >= rows_.size()) return E_INVALIDARG;
    *entry = new Entry(rows_[index], index + 1);
    return S_OK;
  }
  std::atomic<ULONG> refs{1};
  DWORD streamId = 0xE0;

 private:
  static HRESULT No(BOOL* has) {
    *has = FALSE;
    return S_OK;
  }
  std::vector<Row> rows_;
};

// The frames FFmpeg reads in a video stream as an index: display time (from 0), position, type. ticks: the
// report's time base (1/1,200,000 s for raw MPEG-2 video, 1/90,000 s in a container).
std::vector<TableIndex::Row> FramesAsIndex(const char* report, int64_t ticks = 1'200'000) {
  std::ifstream in(vqtest::Media(report));
  std::vector<TableIndex::Row> rows;
  std::string line;
  int64_t first = -1;
  while (std::getline(in, line)) {
    auto field = [&](const std::string& key) {
      const size_t at = line.find(key + "=");
      if (at == std::string::npos) return std::string();
      const size_t from = at + key.size() + 1;
      return line.substr(from, line.find('|', from) - from);
    };
    const std::string ts = field("best_effort_timestamp"), pos = field("pkt_pos"), type = field("pict_type");
    auto number = [](const std::string& v) {
      return !v.empty() && isdigit(static_cast<unsigned char>(v[0]));
    };
    if (!number(ts) || !number(pos) || type.empty()) continue;
    const int64_t t = std::stoll(ts);
    if (first < 0) first = t;
    rows.push_back({(t - first) * 10'000'000 / ticks, std::stoll(pos), Widen(type)});
  }
  return rows;
}

TEST_F(Playback, AnOutsideIndexIsTakenAfterConnectionAndASeekStartsAtOneOfItsPictures) {
  const std::vector<TableIndex::Row> rows = FramesAsIndex("es_mpeg2.m2v.frames.txt");
  ASSERT_GT(rows.size(), 40u);
  TableIndex index(rows);
  {
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ComPtr<IIndexConfig> config;
    ASSERT_EQ(graph.Splitter()->QueryInterface(velquard::IID_IIndexConfig, config.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(config->HasIndex(), S_FALSE);
    ASSERT_EQ(graph.ConnectFile(vqtest::Media("es_mpeg2.m2v")), S_OK);
    // The index names the stream as the pin does.
    ComPtr<IDemuxStreamInfo> info;
    ASSERT_EQ(vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT)[0]->QueryInterface(
                  velquard::IID_IDemuxStreamInfo, info.ReleaseAndGetVoidAddress()),
              S_OK);
    ULONG streamId = 0;
    ASSERT_EQ(info->GetStreamId(&streamId), S_OK);
    index.streamId = streamId;
    ASSERT_EQ(config->SetIndex(&index), S_OK);
    EXPECT_EQ(config->HasIndex(), S_OK);
    graph.ConnectSinks();
    auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
    ASSERT_TRUE(seeking);
    LONGLONG start = 10'000'000;  // 1 s
    ASSERT_EQ(
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_TRUE(graph.RunToCompletion());
    const auto record = graph.Outputs()[0].sink->Record();
    ASSERT_FALSE(record.samples.empty());
    // The pass starts at an "I" picture of the index at or before the target.
    bool atIndexedPicture = false;
    for (const auto& row : rows) {
      atIndexedPicture |=
          row.type == L"I" && row.position == record.samples.front().mediaStart && row.time <= start;
    }
    EXPECT_TRUE(atIndexedPicture) << record.samples.front().mediaStart;
    EXPECT_GT(record.samples.front().mediaStart, 0);

    // A disconnection drops the index.
    auto input = vqtest::Pins(graph.Splitter(), PINDIR_INPUT)[0];
    ComPtr<IPin> upstream;
    ASSERT_EQ(input->ConnectedTo(upstream.ReleaseAndGetAddressOf()), S_OK);
    graph.Builder()->Disconnect(upstream.Get());
    graph.Builder()->Disconnect(input.Get());
    EXPECT_EQ(config->HasIndex(), S_FALSE);
  }
  EXPECT_EQ(index.refs.load(), 1u) << "the filter kept a reference to the index";
}

// MPEG-2 video at 15 frames a second, frame_rate_code 3 scaled by the sequence extension's 3/5, raw and in a
// transport stream: the connection's frame duration and the duration are the clip's, and a seek while
// stopped plays what the native navigation driver plays for it (whose times are FFmpeg's).
TEST_F(Playback, AScaledFrameRateGivesTheDurationAndSeeksAsNatively) {
  for (const char* file : {"navseek_es_15fps.m2v", "navseek_ts_15fps.ts"}) {
    for (const LONGLONG target : {LONGLONG{73'000'000}, LONGLONG{199'000'000}}) {
      SCOPED_TRACE(::testing::Message() << file << " from " << target);
      const auto path = vqtest::Media(file);
      vqtest::MemoryByteSource source(vqtest::ReadFile(path));
      vqtest::NavDriver native;
      ASSERT_EQ(native.Connect(source), SPL::rc::kOk);
      ASSERT_EQ(native.SeekStopped(target), SPL::rc::kOk);
      native.Start();
      int64_t nativeDuration = 0;
      ASSERT_EQ(native.Seeking().GetDuration(&nativeDuration), SPL::rc::kOk);
      ASSERT_EQ(native.Engine().Outputs().size(), 1u);
      const vqtest::DriverOutput& expected = *native.Output(0);

      Graph graph;
      ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
      ASSERT_EQ(graph.ConnectFile(path), S_OK);
      graph.ConnectSinks();
      ConnectedPin* video = graph.Find(Widen(expected.name));
      ASSERT_TRUE(video && video->sink);
      AM_MEDIA_TYPE type{};
      ASSERT_EQ(video->pin->ConnectionMediaType(&type), S_OK);
      ASSERT_EQ(type.formattype, FORMAT_MPEG2Video);
      EXPECT_EQ(reinterpret_cast<const MPEG2VIDEOINFO*>(type.pbFormat)->hdr.AvgTimePerFrame, 666'666);
      CoTaskMemFree(type.pbFormat);
      if (type.pUnk) type.pUnk->Release();
      auto seeking = SeekingOf(video->pin.Get());
      ASSERT_TRUE(seeking);
      LONGLONG duration = 0;
      ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
      EXPECT_EQ(duration, nativeDuration);
      EXPECT_NEAR(static_cast<double>(duration), 240'000'000.0, 700'000.0);
      LONGLONG start = target;
      ASSERT_EQ(
          seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
          S_OK);
      ASSERT_TRUE(graph.RunToCompletion());
      ExpectSameAsDriver(expected, video->sink->Record());
    }
  }
}

// With the navigation's scan off a seek goes by the bit rate alone, and each seek's own request, its stop
// included, decides where every output ends. A stop asked twice (the second time the record answers it)
// must not outlive the next seek: seek to 0.5 s with the stop at 1 s, the same again, then to 1 s without a
// stop, and the play goes on to the end exactly as a fresh graph's single seek to 1 s does. Either scan
// switch; alone, with an outside index and with the application's seek callbacks.
enum class SeekAid { kNone, kIndex, kCallbacks };
struct StaleStopCase {
  const char* file;
  const GUID* scanSwitch;
  SeekAid aid;
};

double __cdecl DurationOfTheLongClip(void**) { return 8.0; }
uint32_t __cdecl NoIndex(LONGLONG, void*) { return 0; }
uint8_t __cdecl NoEntry(uint32_t, velquard::SplitterSeekEntry*, void*) { return 0; }

class StaleStop : public vqtest::ModuleGraphTest, public ::testing::WithParamInterface<StaleStopCase> {};

TEST_P(StaleStop, AStopAskedTwiceWithTheScanOffEndsNoLaterSeek) {
  const StaleStopCase& c = GetParam();
  const std::vector<TableIndex::Row> rows = FramesAsIndex("nav_ps_8s.mpg.frames.txt", 90'000);
  ASSERT_GT(rows.size(), 40u);
  TableIndex index(rows);
  // A graph with the scan off and the aid in place, its seeks made while stopped, then a play to the end.
  auto play = [&](const std::vector<std::pair<LONGLONG, LONGLONG>>& seeks) {
    Graph graph;
    EXPECT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    EXPECT_EQ(graph.SetSwitch(*c.scanSwitch, true), S_OK);
    if (c.aid == SeekAid::kCallbacks) {
      ComPtr<IMPEGSplitterSeeking> callbacks;
      EXPECT_EQ(graph.Splitter()->QueryInterface(velquard::IID_IMPEGSplitterSeeking,
                                                 callbacks.ReleaseAndGetVoidAddress()),
                S_OK);
      if (callbacks) {
        callbacks->SetDurationCallback(DurationOfTheLongClip, nullptr);
        callbacks->SetIndexCallback(NoIndex, nullptr);
        callbacks->SetEntryCallback(NoEntry, nullptr);
      }
    }
    EXPECT_EQ(graph.ConnectFile(vqtest::Media(c.file)), S_OK);
    if (c.aid == SeekAid::kIndex) {
      ComPtr<IIndexConfig> config;
      graph.Splitter()->QueryInterface(velquard::IID_IIndexConfig, config.ReleaseAndGetVoidAddress());
      // The index names the video stream as its pin does.
      ULONG streamId = 0;
      for (auto& pin : vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT)) {
        ComPtr<IDemuxStreamInfo> info;
        pin->QueryInterface(velquard::IID_IDemuxStreamInfo, info.ReleaseAndGetVoidAddress());
        if (info && vqtest::PinName(pin.Get()).rfind(L"Video", 0) == 0) info->GetStreamId(&streamId);
      }
      EXPECT_NE(streamId, 0u);
      index.streamId = streamId;
      EXPECT_EQ(config ? config->SetIndex(&index) : E_NOINTERFACE, S_OK);
    }
    graph.ConnectSinks();
    auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
    EXPECT_TRUE(seeking);
    if (!seeking) return std::vector<vqtest::GraphSinkRecord>{};
    for (auto [start, stop] : seeks) {
      EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                      stop ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning),
                S_OK);
    }
    EXPECT_TRUE(graph.RunToCompletion());
    return graph.Records();
  };
  constexpr LONGLONG kSecond = 10'000'000;
  const auto once = play({{kSecond, 0}});
  const auto afterStops = play({{kSecond / 2, kSecond}, {kSecond / 2, kSecond}, {kSecond, 0}});
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(once.empty());
  ExpectSameRecords(once, afterStops);
  // And that play is the rest of the clip, not a stop's half second: every output's last sample lies in the
  // last tenth of the file.
  const auto size = static_cast<LONGLONG>(std::filesystem::file_size(vqtest::Media(c.file)));
  for (const vqtest::GraphSinkRecord& record : afterStops) {
    ASSERT_FALSE(record.samples.empty());
    EXPECT_GT(record.samples.back().mediaStart + record.samples.back().length, size - size / 10);
  }
}

const StaleStopCase kStaleStopCases[] = {
    {"graph_long.ts", &velquard::param::DisableNavigationScan, SeekAid::kNone},
    {"graph_long.ts", &velquard::param::DisableNavigationInitScan, SeekAid::kNone},
    {"nav_ps_8s.mpg", &velquard::param::DisableNavigationScan, SeekAid::kIndex},
    {"graph_long.ts", &velquard::param::DisableNavigationScan, SeekAid::kCallbacks},
};
std::string StaleStopName(const ::testing::TestParamInfo<StaleStopCase>& info) {
  static const char* const kAids[] = {"Alone", "WithIndex", "WithCallbacks"};
  const bool init = info.param.scanSwitch == &velquard::param::DisableNavigationInitScan;
  return vqtest::TestName(info.param.file) + (init ? "_InitScanOff" : "_ScanOff") +
         kAids[static_cast<int>(info.param.aid)];
}
INSTANTIATE_TEST_SUITE_P(Cases, StaleStop, ::testing::ValuesIn(kStaleStopCases), StaleStopName);

// Real broadcast recordings, when the recordings folder is given: the graph gives the driver's samples.
TEST_F(Playback, RecordingsGiveTheDriversSamples) {
  if (!vqtest::Recording("dvb_mpeg2_mp2.ts")) GTEST_SKIP() << "no recordings folder";
  for (const char* name : {"dvb_mpeg2_mp2.ts", "h264_aac.ts", "dvb_h264_many_pids.ts"}) {
    SCOPED_TRACE(name);
    const auto path = *vqtest::Recording(name);
    const auto native = PlayNatively(vqtest::ReadFile(path), false, DMX::EConfig::kDefaultInitDataLength);
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer));
    ASSERT_EQ(graph.ConnectFile(path), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), native.driver->Outputs().size());
    ASSERT_TRUE(graph.RunToCompletion());
    ExpectSameAsDriver(graph, native);
  }
}

}  // namespace
