// The demultiplexer's settings acting on real files in the platform's filter graph. Each is set through
// IModuleConfig before the input connects and is compared with its opposite value: what the analysis at
// connection reads and concludes (the duration that IMediaSeeking reports, "Base time"), where a seek lands,
// and the output times across a timestamp jump. FFmpeg's packet tables and the streams' own headers are the
// truth.
#include <gtest/gtest.h>

#include <velquard/class_ids.h>
#include <velquard/module_config.h>

#include <fstream>
#include <sstream>

#include "graph/memory_source.h"
#include "support/graph_player.h"
#include "support/media.h"

namespace {

using vqtest::ComPtr;
using vqtest::Graph;
using vqtest::GraphSample;

constexpr LONGLONG kNone = 0x7FFFFFFFFFFFFFFF;
constexpr LONGLONG kSecond = 10'000'000;

// 90 kHz ticks in 100-ns units.
LONGLONG FromTicks(int64_t ticks) { return ticks * 1000 / 9; }

struct Setting {
  const GUID* id;
  VARTYPE type;
  LONGLONG value;
};

HRESULT Apply(IBaseFilter* splitter, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (HRESULT hr = vqtest::SetSetting(splitter, *s.id, s.type, s.value); FAILED(hr)) return hr;
  }
  return S_OK;
}

LONGLONG GetInt64(IBaseFilter* splitter, const GUID& id) {
  ComPtr<IModuleConfig> config;
  splitter->QueryInterface(velquard::IID_IModuleConfig, config.ReleaseAndGetVoidAddress());
  VARIANT v;
  VariantInit(&v);
  if (!config || FAILED(config->GetValue(&id, &v)) || v.vt != VT_I8) return -1;
  return v.llVal;
}

LONGLONG DurationOf(IPin* pin) {
  LONGLONG duration = -1;
  auto seeking = vqtest::SeekingOf(pin);
  EXPECT_TRUE(seeking);
  if (seeking) {
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  }
  return duration;
}

// The video packets of a file as FFmpeg's demultiplexer lists them, in file order.
struct VideoTruth {
  std::vector<vqtest::ProbePacket> packets;
  int64_t FirstPts() const { return packets.front().pts.value(); }
  int64_t LastPts() const { return packets.back().pts.value(); }
  int64_t FrameTicks() const { return packets[1].pts.value() - packets[0].pts.value(); }
  // The packet whose PES holds the picture that is shown at pts.
  const vqtest::ProbePacket* At(int64_t pts) const {
    for (const auto& p : packets) {
      if (p.pts == pts) return &p;
    }
    return nullptr;
  }
};
VideoTruth ReadVideoTruth(const std::string& file) {
  VideoTruth truth;
  for (auto& p : vqtest::ReadProbePackets(vqtest::Media(file.substr(0, file.rfind('.')) + ".packets.csv"))) {
    if (p.codecType == "video" && p.pts && p.pos) truth.packets.push_back(std::move(p));
  }
  EXPECT_GE(truth.packets.size(), 2u) << file;
  return truth;
}

// The key pictures' (pts, packet position) from `ffprobe -show_entries packet=pts,pos,flags`.
std::vector<std::pair<int64_t, int64_t>> ReadKeyPictures(const std::string& csv) {
  std::ifstream in(vqtest::Media(csv));
  std::vector<std::pair<int64_t, int64_t>> keys;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::string pts, pos, flags;
    if (std::getline(row, pts, ',') && std::getline(row, pos, ',') && std::getline(row, flags, ',') &&
        flags.starts_with('K')) {
      keys.emplace_back(std::stoll(pts), std::stoll(pos));
    }
  }
  EXPECT_FALSE(keys.empty()) << csv;
  return keys;
}

// The rate that an MPEG video's first sequence header declares (bit_rate_value, in units of 400 bit/s,
// ISO/IEC 13818-2 6.2.2.1), and whether its first picture header says the rate is variable (vbv_delay
// 0xFFFF, 6.3.9). Both headers lie whole in the payload of one transport packet in these files.
struct DeclaredRate {
  uint32_t bitsPerSecond = 0;
  bool variable = false;
};
DeclaredRate ReadDeclaredRate(const std::vector<uint8_t>& bytes) {
  DeclaredRate rate;
  const auto find = [&](uint8_t code) {
    const uint8_t start[] = {0, 0, 1, code};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(start), std::end(start));
    EXPECT_LT(at + 8, bytes.end());
    return at + 4;
  };
  const auto sequence = find(0xB3);
  // 12 bits width, 12 height, 4 aspect, 4 frame rate, then 18 bits of bit_rate_value.
  rate.bitsPerSecond =
      ((uint32_t(sequence[4]) << 10) | (uint32_t(sequence[5]) << 2) | (sequence[6] >> 6)) * 400;
  const auto picture = find(0x00);
  // 10 bits temporal_reference, 3 picture_coding_type, then 16 bits of vbv_delay.
  const uint32_t bits = (uint32_t(picture[1]) << 16) | (uint32_t(picture[2]) << 8) | picture[3];
  rate.variable = ((bits >> 3) & 0xFFFF) == 0xFFFF;
  return rate;
}

class SettingsEffect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(vqtest::Regsvr32(false), 0u); }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ClearHostSettings();
  }
  void TearDown() override {
    ClearHostSettings();
    CoUninitialize();
  }
  // Settings are kept per host program and saved when a filter goes: every graph starts from the defaults.
  static void ClearHostSettings() {
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessaryn\\Tessaryn MPEG Demultiplexer\\graph_tests.exe");
  }
};

// What the duration follows from.
enum class DurationFrom {
  kPictures,  // the pictures' count times their duration: the span of the GOP time codes
  kPtsSpan,   // the first picture's timestamp to the last one's
  kDeclared,  // the input's length over the declared rate of the sequence header, times a factor
  kExternal,  // the duration the application gave
};

struct AnalysisCase {
  const char* name;
  const char* file;
  std::vector<Setting> settings;
  DurationFrom duration;
  double declaredFactor;  // for kDeclared
  bool baseTimeKnown;     // "Base time" is the first timestamp, else none
};

constexpr LONGLONG kExternalDuration = 30 * kSecond;

const AnalysisCase kAnalysisCases[] = {
    // The analysis settles the rate of a constant-rate video in a container by its GOP time codes when
    // they agree with the timestamps and the declared rate; "Simple" takes the timestamps whenever they
    // lie within twenty times the declared rate.
    {"normal", "set_cbr.ts", {}, DurationFrom::kPictures, 0, true},
    {"simple", "set_cbr.ts", {{&velquard::param::InitMode, VT_I4, 1}}, DurationFrom::kPtsSpan, 0, true},
    // No analysis: no timestamp is known, and the rate is the declared one with a tenth added for the
    // transport stream's own bytes.
    {"no_init_scan",
     "set_cbr.ts",
     {{&velquard::param::DisableNavigationInitScan, VT_I4, 1}},
     DurationFrom::kDeclared,
     1.1,
     false},
    {"external_duration",
     "set_cbr.ts",
     {{&velquard::param::ExternalSpecifiedDuration, VT_I8, kExternalDuration}},
     DurationFrom::kExternal,
     0,
     true},
    // A variable-rate stream that declares fifty times its rate: "Simple" keeps the declared peak rate
    // (halved, as for every variable rate) against timestamps more than twenty times off, unless navigation
    // is told to trust the timestamps, which it then does up to a hundred times.
    {"simple_overdeclared",
     "set_overdeclared.ts",
     {{&velquard::param::InitMode, VT_I4, 1}},
     DurationFrom::kDeclared,
     0.5,
     true},
    {"simple_overdeclared_always_pts",
     "set_overdeclared.ts",
     {{&velquard::param::InitMode, VT_I4, 1}, {&velquard::param::AlwaysPTSNavigation, VT_I4, 1}},
     DurationFrom::kPtsSpan,
     0,
     true},
};

void PrintTo(const AnalysisCase& c, std::ostream* out) { *out << c.name; }

class AnalysisTable : public SettingsEffect, public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(AnalysisTable, TheReportedDurationAndBaseTimeFollowTheSettings) {
  const AnalysisCase& c = GetParam();
  const auto path = vqtest::Media(c.file);
  const auto bytes = vqtest::ReadFile(path);
  const VideoTruth truth = ReadVideoTruth(c.file);
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
  ASSERT_EQ(Apply(graph.Splitter(), c.settings), S_OK);
  EXPECT_EQ(GetInt64(graph.Splitter(), velquard::param::BaseTime), kNone);
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  auto pins = vqtest::Pins(graph.Splitter(), PINDIR_OUTPUT);
  ASSERT_EQ(pins.size(), 1u);

  double expected = 0;
  switch (c.duration) {
    case DurationFrom::kPictures:
      expected = double(FromTicks(int64_t(truth.packets.size()) * truth.FrameTicks()));
      break;
    case DurationFrom::kPtsSpan:
      expected = double(FromTicks(truth.LastPts() - truth.FirstPts()));
      break;
    case DurationFrom::kDeclared: {
      const DeclaredRate rate = ReadDeclaredRate(bytes);
      EXPECT_EQ(rate.variable, c.declaredFactor < 1.0);
      expected = double(bytes.size()) * 8.0 * kSecond / (rate.bitsPerSecond * c.declaredFactor);
      break;
    }
    case DurationFrom::kExternal:
      expected = double(kExternalDuration);
      break;
  }
  // Durations go through a whole number of bits a second; a millisecond covers its rounding.
  EXPECT_NEAR(double(DurationOf(pins[0].Get())), expected, kSecond / 1000.0);
  EXPECT_EQ(GetInt64(graph.Splitter(), velquard::param::BaseTime),
            c.baseTimeKnown ? FromTicks(truth.FirstPts()) : kNone);
}
INSTANTIATE_TEST_SUITE_P(Settings, AnalysisTable, ::testing::ValuesIn(kAnalysisCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Init mode" and "Disable navigation init scan" decide what the analysis reads at connection: a start
// scan, ten samples at k twelfths of the input (aligned down to 64 KB), and an end scan from the input's
// last 64 KB; "Simple" leaves the samples out, and without the init scan only the pass over the whole input
// from byte 0 is read, which every connection makes.
TEST_F(SettingsEffect, InitModeAndInitScanDecideWhatTheConnectionReads) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("graph_long.ts"));
  const auto length = static_cast<LONGLONG>(bytes.size());
  const LONGLONG endWindow = length - 65536;
  std::vector<LONGLONG> samples;
  for (LONGLONG k = 1; k <= 10; ++k) samples.push_back(k * (length / 12) / 65536 * 65536);

  const auto readsAtConnection = [&](const std::vector<Setting>& settings) {
    ClearHostSettings();
    HRESULT hr = S_OK;
    auto* source = new vqtest::MemorySource(bytes, &hr);
    ComPtr<IBaseFilter> held(source);
    Graph graph;
    EXPECT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
    EXPECT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    EXPECT_EQ(Apply(graph.Splitter(), settings), S_OK);
    EXPECT_EQ(graph.ConnectSource(source->Pin()), S_OK);
    return source->Reader().ReadPositions();
  };
  const auto before = [](const std::vector<LONGLONG>& reads, LONGLONG position) {
    return std::vector<LONGLONG>(reads.begin(), std::find(reads.begin(), reads.end(), position));
  };

  const auto normal = readsAtConnection({});
  const auto simple = readsAtConnection({{&velquard::param::InitMode, VT_I4, 1}});
  const auto noInitScan = readsAtConnection({{&velquard::param::DisableNavigationInitScan, VT_I4, 1}});

  // Both modes reach the end window; before it "Normal" reads what "Simple" reads and then the samples.
  ASSERT_NE(std::find(normal.begin(), normal.end(), endWindow), normal.end());
  ASSERT_NE(std::find(simple.begin(), simple.end(), endWindow), simple.end());
  auto expected = before(simple, endWindow);
  expected.insert(expected.end(), samples.begin(), samples.end());
  EXPECT_EQ(before(normal, endWindow), expected);

  // Without the init scan: the detection's reads, then one pass in 64 KB steps from byte 0 to the end.
  const auto pass = std::find(noInitScan.begin() + 1, noInitScan.end(), 0);
  ASSERT_NE(pass, noInitScan.end());
  const std::vector<LONGLONG> scanAll(pass, noInitScan.end());
  ASSERT_EQ(scanAll.size(), size_t((length + 65535) / 65536));
  for (size_t i = 0; i < scanAll.size(); ++i) EXPECT_EQ(scanAll[i], LONGLONG(i) * 65536);
  EXPECT_LT(noInitScan.size(), simple.size());
}

// A seek goes to the stream's time line: 2 s is two seconds after "Base time", the first timestamp. The
// search restarts at the key picture before the target, stamped before 0, with the target picture at 0.
// Without the init scan the start follows from the time and the bit rate alone: the input restarts 2 s
// of the reported duration into the file, and the first picture that begins after that goes out at 0.
TEST_F(SettingsEffect, ASeekLandsByTheBaseTimeOrWithoutTheInitScanByTheBitRate) {
  const auto path = vqtest::Media("set_cbr.ts");
  const auto length = static_cast<LONGLONG>(vqtest::ReadFile(path).size());
  const VideoTruth truth = ReadVideoTruth("set_cbr.ts");
  const auto keys = ReadKeyPictures("set_cbr.keys.csv");
  constexpr LONGLONG kTarget = 2 * kSecond;
  const int64_t targetPts = truth.FirstPts() + kTarget * 9 / 1000;

  for (const bool initScan : {true, false}) {
    SCOPED_TRACE(initScan ? "init scan" : "no init scan");
    ClearHostSettings();
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(graph.SetSwitch(velquard::param::DisableNavigationInitScan, !initScan), S_OK);
    ASSERT_EQ(graph.ConnectFile(path), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), 1u);
    auto seeking = vqtest::SeekingOf(graph.Outputs()[0].pin.Get());
    ASSERT_TRUE(seeking);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    LONGLONG start = kTarget;
    ASSERT_EQ(
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_TRUE(graph.RunToCompletion());
    const auto record = graph.Outputs()[0].sink->Record();
    const auto first = std::find_if(record.samples.begin(), record.samples.end(),
                                    [](const GraphSample& s) { return s.timed; });
    ASSERT_NE(first, record.samples.end());
    const auto inPacket = [](const GraphSample& s, int64_t packet) {
      return s.mediaStart >= packet && s.mediaStart < packet + 188;
    };

    if (initScan) {
      // The key picture at or before the target.
      auto key = keys.front();
      for (const auto& k : keys) {
        if (k.first <= targetPts) key = k;
      }
      EXPECT_TRUE(inPacket(*first, key.second)) << first->mediaStart << " " << key.second;
      EXPECT_EQ(first->start, FromTicks(key.first - targetPts));
      const auto* target = truth.At(targetPts);
      ASSERT_NE(target, nullptr);
      EXPECT_TRUE(std::any_of(first, record.samples.end(), [&](const GraphSample& s) {
        return s.timed && s.start == 0 && inPacket(s, *target->pos);
      }));
    } else {
      const LONGLONG position = kTarget * length / duration;
      const auto next = std::find_if(truth.packets.begin(), truth.packets.end(),
                                     [&](const vqtest::ProbePacket& p) { return *p.pos >= position; });
      ASSERT_NE(next, truth.packets.end());
      EXPECT_TRUE(inPacket(*first, *next->pos)) << first->mediaStart << " " << *next->pos;
      EXPECT_EQ(first->start, 0);
    }
  }
}

// Timestamps that jump 3 s forward between two pictures. With the default threshold (1.5 s) the jump is
// taken out and the output runs on one picture at a time; with a threshold above it the output keeps the
// stream's own times, gap included.
TEST_F(SettingsEffect, ThePtsJumpThresholdDecidesWhetherAJumpIsTakenOut) {
  const VideoTruth truth = ReadVideoTruth("set_jump.ts");
  int64_t jump = 0;
  for (size_t i = 1; i < truth.packets.size(); ++i) {
    jump = std::max(jump, *truth.packets[i].pts - *truth.packets[i - 1].pts);
  }
  ASSERT_EQ(FromTicks(jump), 3 * kSecond);

  for (const LONGLONG threshold : {LONGLONG(15'000'000), 10 * kSecond}) {
    SCOPED_TRACE(threshold);
    ClearHostSettings();
    Graph graph;
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(vqtest::SetSetting(graph.Splitter(), velquard::param::PTSJumpThreshold, VT_I8, threshold),
              S_OK);
    ASSERT_EQ(graph.ConnectFile(vqtest::Media("set_jump.ts")), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), 1u);
    ASSERT_TRUE(graph.RunToCompletion());
    const auto record = graph.Outputs()[0].sink->Record();
    LONGLONG lowest = kNone, highest = -kNone;
    LONGLONG largestStep = 0, previous = kNone;
    for (const GraphSample& s : record.samples) {
      if (!s.timed) continue;
      lowest = std::min(lowest, s.start);
      highest = std::max(highest, s.start);
      if (previous != kNone) largestStep = std::max(largestStep, s.start - previous);
      previous = s.start;
    }
    if (FromTicks(jump) > threshold) {
      EXPECT_EQ(highest - lowest, FromTicks(int64_t(truth.packets.size() - 1) * truth.FrameTicks()));
      EXPECT_EQ(largestStep, FromTicks(truth.FrameTicks()));
    } else {
      EXPECT_EQ(highest - lowest, FromTicks(truth.LastPts() - truth.FirstPts()));
      EXPECT_EQ(largestStep, FromTicks(jump));
    }
  }
}

// "Always PTS navigation" sets the time source back to the timestamps at the start of every search.
// Three pieces of a stream are joined so that the timestamps run 10 s back and then 15 s on. While only the
// first two are there, the last timestamp lies before the first: the first search finds them against byte
// order and turns navigation over to byte positions for the connection. Then the input grows by the third
// piece, and the timestamps at its two ends are in order again. Only with the setting does the next search
// go by them again and find the target picture in the third piece, two seconds after its key picture;
// without it the seek follows the bit rate and lands inside the second piece. Without the first search the
// second one goes by the timestamps either way.
TEST_F(SettingsEffect, AlwaysPtsNavigationTakesTheTimestampsUpAgainAtEverySearch) {
  const auto first = vqtest::ReadFile(vqtest::Media("set_back_a.ts"));
  const auto second = vqtest::ReadFile(vqtest::Media("set_back_b.ts"));
  const auto third = vqtest::ReadFile(vqtest::Media("set_back_c.ts"));
  std::vector<uint8_t> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  const auto thirdStart = static_cast<LONGLONG>(joined.size());
  joined.insert(joined.end(), third.begin(), third.end());
  const int64_t basePts = ReadKeyPictures("set_back_a.keys.csv").front().first;
  const auto thirdKeys = ReadKeyPictures("set_back_c.keys.csv");
  const VideoTruth thirdTruth = ReadVideoTruth("set_back_c.ts");
  constexpr LONGLONG kTarget = 7 * kSecond;
  const int64_t targetPts = basePts + kTarget * 9 / 1000;
  ASSERT_GT(targetPts, thirdTruth.FirstPts());
  ASSERT_LT(targetPts, thirdTruth.LastPts());

  struct Case {
    bool always;
    bool searchBeforeGrowing;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.always ? "always PTS navigation" : "by default") +
                 (c.searchBeforeGrowing ? ", a search before the input grows" : ""));
    ClearHostSettings();
    HRESULT hr = S_OK;
    auto* source = new vqtest::MemorySource(joined, &hr);
    ComPtr<IBaseFilter> held(source);
    source->Reader().SetVisible(size_t(thirdStart));
    Graph graph;
    ASSERT_EQ(graph.Builder()->AddFilter(source, L"memory"), S_OK);
    ASSERT_TRUE(graph.AddSplitter(velquard::CLSID_Demultiplexer, false));
    ASSERT_EQ(graph.SetSwitch(velquard::param::AlwaysPTSNavigation, c.always), S_OK);
    ASSERT_EQ(graph.ConnectSource(source->Pin()), S_OK);
    graph.ConnectSinks();
    ASSERT_EQ(graph.Outputs().size(), 1u);
    EXPECT_EQ(GetInt64(graph.Splitter(), velquard::param::BaseTime), FromTicks(basePts));
    auto seeking = vqtest::SeekingOf(graph.Outputs()[0].pin.Get());
    ASSERT_TRUE(seeking);
    LONGLONG start = kSecond;
    if (c.searchBeforeGrowing) {
      ASSERT_EQ(
          seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
          S_OK);
    }
    source->Reader().SetVisible(joined.size());
    start = kTarget;
    ASSERT_EQ(
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_TRUE(graph.RunToCompletion());
    const auto record = graph.Outputs()[0].sink->Record();
    const auto firstTimed = std::find_if(record.samples.begin(), record.samples.end(),
                                         [](const GraphSample& s) { return s.timed; });
    ASSERT_NE(firstTimed, record.samples.end());
    if (c.always || !c.searchBeforeGrowing) {
      auto key = thirdKeys.front();
      for (const auto& k : thirdKeys) {
        if (k.first <= targetPts) key = k;
      }
      const LONGLONG keyPacket = thirdStart + key.second;
      EXPECT_TRUE(firstTimed->mediaStart >= keyPacket && firstTimed->mediaStart < keyPacket + 188)
          << firstTimed->mediaStart << " " << keyPacket;
      EXPECT_EQ(firstTimed->start, FromTicks(key.first - targetPts));
      const auto* target = thirdTruth.At(targetPts);
      ASSERT_NE(target, nullptr);
      const LONGLONG targetPacket = thirdStart + *target->pos;
      EXPECT_TRUE(std::any_of(firstTimed, record.samples.end(), [&](const GraphSample& s) {
        return s.timed && s.start == 0 && s.mediaStart >= targetPacket && s.mediaStart < targetPacket + 188;
      }));
    } else {
      EXPECT_GT(firstTimed->mediaStart, LONGLONG(first.size()));
      EXPECT_LT(firstTimed->mediaStart, thirdStart);
    }
  }
}

}  // namespace
