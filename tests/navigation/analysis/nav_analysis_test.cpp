// The connect-time analysis over FFmpeg-made inputs of every container and raw format: the first and last
// time stamps of every stream of a container are the first and last PTS that FFmpeg reads, and the
// duration that the registry settles from what the analysis found lies within 1 % or four frames of
// FFmpeg's, for long raw streams whose opening frames mislead (MPEG-4, H.263, variable-rate MP3) too.
#include "navigation/analysis/nav_analyze_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "navigation/support/analysed_input.h"
#include "navigation/support/pva_input.h"
#include "support/bytes.h"
#include "support/media.h"
#include "support/video2_vc1.h"

namespace {

using SPL::TIME_NONE;
using vqtest::nav::AnalysedInput;
using vqtest::nav::Input;

// `ffprobe -show_entries packet=stream_index,pts_time,duration_time,pos`: the input's time span in 100-ns
// units, and the longest frame duration of a stream (four of them are the tolerance).
struct Span {
  double start = 1e18, end = -1e18;
  double frame = 0;
  double Duration() const { return end - start; }
};
Span ReadSpan(const std::string& file) {
  std::ifstream in(vqtest::Media(file + ".times.csv"));
  Span s;
  std::string line;
  double next = 0;  // a raw H.264 stream has no times: its frames follow each other
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    if (f.size() < 3 || f[2] == "N/A") continue;
    const double duration = std::stod(f[2]) * 1e7;
    const double pts = f[1] == "N/A" ? next : std::stod(f[1]) * 1e7;
    next = pts + duration;
    s.start = std::min(s.start, pts);
    s.end = std::max(s.end, pts + duration);
    s.frame = std::max(s.frame, duration);
  }
  return s;
}

struct Case {
  const char* file;
  Input input;
  uint8_t packetSize;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }
};

class AnalysisDuration : public ::testing::TestWithParam<Case> {};

TEST_P(AnalysisDuration, IsWithinOnePercentOrFourFramesOfFFmpegs) {
  const Case& c = GetParam();
  AnalysedInput in(vqtest::ReadFile(vqtest::Media(c.file)), c.input, c.packetSize);
  ASSERT_FALSE(in.Streams().empty());
  ASSERT_TRUE(SPL::Succeeded(in.Connect()));
  const Span truth = ReadSpan(c.file);
  ASSERT_GT(truth.Duration(), 0);
  ASSERT_NE(in.root.Bitrate, 0u);
  // What navigation reports: the input's length at the settled bit rate.
  const double duration = double(in.Length()) * 8e7 / in.root.Bitrate;
  const double tolerance = std::max(truth.Duration() / 100, 4 * truth.frame);
  EXPECT_NEAR(duration, truth.Duration(), tolerance) << "bit rate " << in.root.Bitrate;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AnalysisDuration,
    ::testing::Values(Case{"nav_mpeg4_20s.m4v", Input::kMpeg4, 0}, Case{"nav_h263_20s.h263", Input::kH263, 0},
                      Case{"nav_mp3_vbr_20s.mp3", Input::kMpegAudio, 0},
                      Case{"nav_mpeg2_8s.m2v", Input::kMpegVideo, 0},
                      Case{"nav_mpeg1_8s.m1v", Input::kMpegVideo, 0},
                      Case{"nav_h264_12s.264", Input::kH264, 0}, Case{"nav_mp2_8s.mp2", Input::kMpegAudio, 0},
                      Case{"nav_ac3_8s.ac3", Input::kAC3, 0}, Case{"nav_aac_8s.aac", Input::kAAC, 0},
                      Case{"nav_ps_8s.mpg", Input::kPS, 0}, Case{"nav_ps_vbr_8s.mpg", Input::kPS, 0},
                      Case{"nav_ss_8s.mpg", Input::kSS, 0}, Case{"nav_ts_h264_aac_8s.ts", Input::kTS, 188},
                      Case{"nav_ts_mpeg4_8s.ts", Input::kTS, 188}));

// --- First and last time stamps: every stream of a container, against the PES packets FFmpeg reads.

// The registry entry's key of the stream whose packet FFmpeg places at pos.
SPL::StreamKey KeyAt(const std::vector<uint8_t>& file, Input input, int64_t pos) {
  if (input == Input::kTS) {
    return SPL::StreamKey(0, 0, 0, uint32_t((file[size_t(pos) + 1] & 0x1F) << 8 | file[size_t(pos) + 2]), 1);
  }
  const uint8_t id = file[size_t(pos) + 3];
  const uint8_t sub = input == Input::kPS && id == 0xBD ? file[size_t(pos) + 9 + file[size_t(pos) + 8]] : 0;
  return SPL::StreamKey(0, id, sub, 0, 0);
}

struct Extremes {
  int64_t first = TIME_NONE, last = TIME_NONE;
  bool video = false;
  int index = -1;
  void Add(int64_t t) {
    if (first == TIME_NONE || t < first) first = t;
    if (last == TIME_NONE || t > last) last = t;
  }
};

// The smallest and largest PTS of each stream's PES packets, by registry key; for video the largest PTS of
// its pictures, which FFmpeg's parser gives also the pictures of a packet after its first.
std::map<SPL::StreamKey, Extremes> StreamExtremes(const std::vector<uint8_t>& file, const Case& c) {
  const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
  std::map<SPL::StreamKey, Extremes> out;
  std::map<int, Extremes*> byIndex;
  for (const auto& row : vqtest::ReadProbePackets(vqtest::Media(stem + ".packets.csv"))) {
    if (!row.pts || (row.codecType != "video" && row.codecType != "audio")) continue;
    Extremes& e = out[KeyAt(file, c.input, *row.pos)];
    e.video = row.codecType == "video";
    byIndex[row.streamIndex] = &e;
    e.Add(*row.pts * 1000 / 9);
  }
  // FFmpeg leaves the last pictures of such a packet untimed too; at a constant frame rate the last one is
  // shown a frame duration per picture after the first.
  std::map<int, std::pair<int64_t, double>> pictures;  // count, frame duration
  std::ifstream in(vqtest::Media(std::string(c.file) + ".times.csv"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    if (f.size() < 3 || !byIndex.count(std::stoi(f[0])) || f[2] == "N/A") continue;
    auto& [count, duration] = pictures[std::stoi(f[0])];
    ++count;
    duration = std::stod(f[2]) * 1e7;
  }
  for (const auto& [index, p] : pictures) {
    Extremes& e = *byIndex[index];
    if (e.video) e.last = std::max(e.last, e.first + int64_t(std::llround(double(p.first - 1) * p.second)));
  }
  return out;
}

class AnalysisTimestamps : public ::testing::TestWithParam<Case> {};

TEST_P(AnalysisTimestamps, AreTheFirstAndLastPtsOfEveryStream) {
  const Case& c = GetParam();
  AnalysedInput in(vqtest::ReadFile(vqtest::Media(c.file)), c.input, c.packetSize);
  ASSERT_EQ(in.Connect(), SPL::rc::kOk);
  const auto truth = StreamExtremes(in.source.State().bytes, c);
  ASSERT_EQ(truth.size(), in.Streams().size());
  for (const DMX::SRStream* s : in.Streams()) {
    SCOPED_TRACE(int(s->GetKey().stream_id) + 1000 * int(s->GetKey().PID));
    const auto it = truth.find(s->GetKey());
    ASSERT_NE(it, truth.end());
    EXPECT_EQ(s->FirstTimestamp, it->second.first);
    // FFmpeg prints times and durations to the microsecond, which a count of frames adds up.
    EXPECT_NEAR(double(s->LastTimestamp), double(it->second.last), 1000.0);
  }
}

// The first PS case has audio that ends seven seconds before the video: the end scan's first window finds
// the video's end but not the audio's, and must still take the video's last time from it. In the second
// the last pictures lie in packets without a PTS of their own.
INSTANTIATE_TEST_SUITE_P(
    Containers, AnalysisTimestamps,
    ::testing::Values(Case{"nav_ps_short_audio.mpg", Input::kPS, 0}, Case{"nav_ps_8s.mpg", Input::kPS, 0},
                      Case{"nav_ss_8s.mpg", Input::kSS, 0}, Case{"nav_ps_vbr_8s.mpg", Input::kPS, 0},
                      Case{"nav_ts_h264_aac_8s.ts", Input::kTS, 188},
                      Case{"nav_ts_mpeg4_8s.ts", Input::kTS, 188},
                      Case{"nav_ts_audio_8s.ts", Input::kTS, 188}, Case{"nav_ps_audio_8s.mpg", Input::kPS, 0},
                      Case{"ts_programs.ts", Input::kTS, 188}));

TEST(AnalysisTimestamps, PvaStreamsTakeTheTimesTheirPacketsCarry) {
  const vqtest::nav::PvaInput pva = vqtest::nav::BuildPva();
  AnalysedInput in(pva.file, Input::kPVA);
  ASSERT_EQ(in.Connect(), SPL::rc::kOk);
  auto extremes = [](const std::vector<vqtest::nav::PvaPacket>& packets) {
    Extremes e;
    for (const auto& p : packets) {
      if (p.time == TIME_NONE) continue;
      if (e.first == TIME_NONE || p.time < e.first) e.first = p.time;
      if (e.last == TIME_NONE || p.time > e.last) e.last = p.time;
    }
    return e;
  };
  for (const DMX::SRStream* s : in.Streams()) {
    const bool video = s->GetKey().stream_id == 1;
    const Extremes e = extremes(video ? pva.video : pva.audio);
    EXPECT_EQ(s->FirstTimestamp, e.first) << int(s->GetKey().stream_id);
    if (!video) {
      EXPECT_EQ(s->LastTimestamp, e.last);
      continue;
    }
    // The pictures after the last one with a time are shown after it, a frame each.
    EXPECT_GE(s->LastTimestamp, e.last);
    EXPECT_LE(s->LastTimestamp, e.last + 12 * 400'000);
  }
  EXPECT_EQ(in.Streams().size(), 2u);
}

// --- The whole-input pass, the settings, growth.

double ReportedSeconds(AnalysedInput& in) {
  in.root.Bitrate = 0;
  in.root.CalculateBitrate(in.Length(), &in.settings);
  return in.root.Bitrate ? double(in.Length()) * 8.0 / in.root.Bitrate : 0.0;
}

// 20 s of raw MPEG-4, H.263 and variable-rate MP3: the opening frames give a rate far from the whole
// input's (the silent start of the MP3, the large first pictures); the pass over every unit puts it right.
TEST(NavAnalyzeStream, TheWholeInputPassGivesARawInputItsRate) {
  for (const Case c :
       {Case{"nav_mpeg4_20s.m4v", Input::kMpeg4, 0}, Case{"nav_h263_20s.h263", Input::kH263, 0},
        Case{"nav_mp3_vbr_20s.mp3", Input::kMpegAudio, 0}}) {
    SCOPED_TRACE(c.file);
    AnalysedInput in(vqtest::ReadFile(vqtest::Media(c.file)), c.input);
    DMX::NavAnalyzeStream analysis(&in.parser);
    ASSERT_EQ(analysis.Analyze(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
    const double opening = ReportedSeconds(in);
    EXPECT_GT(std::fabs(opening - 20.0), 0.2) << opening;
    ASSERT_EQ(analysis.ScanAll(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
    EXPECT_NEAR(ReportedSeconds(in), 20.0, 0.2);
  }
}

TEST(NavAnalyzeStream, MpegFourTakesItsFrameDurationFromTheVopTimes) {
  for (const auto& [file, duration] :
       {std::pair{"nav_mpeg4_20s.m4v", 400'000u}, std::pair{"gops_mpeg4_ntsc_g90.m4v", 333'666u}}) {
    AnalysedInput in(vqtest::ReadFile(vqtest::Media(file)), Input::kMpeg4);
    ASSERT_EQ(in.Connect(), SPL::rc::kOk);
    EXPECT_EQ(static_cast<DMX::SRStreamMPEG4*>(in.Streams()[0])->FrameDuration, duration) << file;
  }
}

// VC-1, which nothing here encodes: ten seconds of 576-line pictures (25 per second) in GOPs of 25 behind
// an entry point each, written from SMPTE 421M. Every picture is found and the rate gives ten seconds.
TEST(NavAnalyzeStream, RawVc1IsCountedPictureByPicture) {
  namespace vc1 = vqtest::vc1;
  std::vector<std::vector<uint8_t>> units{vc1::SequenceHeader{}.Build()};
  for (int gop = 0; gop < 10; ++gop) {
    units.push_back(vc1::EntryPoint{}.Build());
    units.push_back(vc1::Frame(vc1::Ptype::kI, false, 0, 3000));
    for (int i = 1; i < 25; ++i) {
      units.push_back(vc1::Frame(i % 3 == 0 ? vc1::Ptype::kP : vc1::Ptype::kB, false, 0, 400 + 17 * i));
    }
  }
  AnalysedInput in(vqtest::Concat(units), Input::kVC1, 0);
  ASSERT_EQ(in.Connect(), SPL::rc::kOk);
  DMX::NavCollection& c = *in.Streams()[0]->GetCollection();
  size_t pictures = 0, entries = 0;
  for (auto& [key, unit] : c) {
    pictures += unit->kind == DMX::kUnitVc1Picture;
    entries += unit->kind == DMX::kUnitVc1EntryPoint;
  }
  EXPECT_EQ(pictures, 250u);
  EXPECT_EQ(entries, 10u);
  EXPECT_NEAR(double(in.Length()) * 8.0 / in.root.Bitrate, 10.0, 4 * 0.04);
}

TEST(NavAnalyzeStream, WithTheInitScanDisabledOnlyTheWholePassReads) {
  DMX::EConfig settings;
  settings.DisableNavigationInitScan = true;
  AnalysedInput in(vqtest::ReadFile(vqtest::Media("nav_mp3_vbr_20s.mp3")), Input::kMpegAudio, 0, settings);
  DMX::NavAnalyzeStream analysis(&in.parser);
  const int reads = in.source.State().reads;
  EXPECT_EQ(analysis.Analyze(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  EXPECT_EQ(analysis.AnalyzeEnd(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  EXPECT_EQ(in.source.State().reads, reads);
  ASSERT_EQ(analysis.ScanAll(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  EXPECT_GT(in.source.State().reads, reads);
  DMX::SRStream* s = in.Streams()[0];
  EXPECT_EQ(s->Bitrate, 0u);  // nothing measured: the header's rate stands
  EXPECT_TRUE(s->DeclaredByStream);
  EXPECT_FALSE(s->GetCollection()->empty());  // the collection holds the whole input all the same
}

TEST(NavAnalyzeStream, SimpleModeFindsStartAndEndWithoutSamples) {
  DMX::EConfig settings;
  settings.InitMode = DMX::IM_SIMPLE;
  AnalysedInput simple(vqtest::ReadFile(vqtest::Media("nav_ps_8s.mpg")), Input::kPS, 0, settings);
  AnalysedInput normal(vqtest::ReadFile(vqtest::Media("nav_ps_8s.mpg")), Input::kPS);
  for (AnalysedInput* in : {&simple, &normal}) {
    DMX::NavAnalyzeStream analysis(&in->parser);
    ASSERT_EQ(analysis.Analyze(&in->root, in->Length(), &in->settings), SPL::rc::kOk);
  }
  EXPECT_LT(simple.source.State().reads, normal.source.State().reads);
  for (size_t i = 0; i < simple.Streams().size(); ++i) {
    EXPECT_EQ(simple.Streams()[i]->FirstTimestamp, normal.Streams()[i]->FirstTimestamp);
    EXPECT_EQ(simple.Streams()[i]->LastTimestamp, normal.Streams()[i]->LastTimestamp);
  }
}

TEST(NavAnalyzeStream, AGrownInputExtendsTheLastTimeStamps) {
  AnalysedInput in(vqtest::ReadFile(vqtest::Media("nav_ps_8s.mpg")), Input::kPS);
  AnalysedInput whole(vqtest::ReadFile(vqtest::Media("nav_ps_8s.mpg")), Input::kPS);
  ASSERT_EQ(whole.Connect(), SPL::rc::kOk);
  in.source.State().available = in.source.GetLength() / 2;
  ASSERT_EQ(in.Connect(), SPL::rc::kOk);
  const SPL::RefTime halfway = in.Streams()[1]->LastTimestamp;
  in.source.State().available = in.source.GetLength();
  DMX::NavAnalyzeStream growth(&in.parser);
  ASSERT_EQ(growth.AnalyzeEnd(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  for (size_t i = 0; i < in.Streams().size(); ++i) {
    EXPECT_EQ(in.Streams()[i]->LastTimestamp, whole.Streams()[i]->LastTimestamp);
  }
  EXPECT_GT(in.Streams()[1]->LastTimestamp, halfway + 30'000'000);
}

// A raw input that doubles after connection: its collection holds every unit again and its rate is worked
// out anew, as if the whole input had been there at connection.
TEST(NavAnalyzeStream, AGrownRawInputIsMeasuredAnewOverEveryUnit) {
  const auto file = vqtest::ReadFile(vqtest::Media("nav_h263_20s.h263"));
  AnalysedInput whole(file, Input::kH263);
  ASSERT_EQ(whole.Connect(), SPL::rc::kOk);
  AnalysedInput in(file, Input::kH263);
  in.source.State().available = in.source.GetLength() / 2;
  ASSERT_EQ(in.Connect(), SPL::rc::kOk);
  in.source.State().available = in.source.GetLength();
  DMX::NavAnalyzeStream growth(&in.parser);
  ASSERT_EQ(growth.AnalyzeEnd(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  DMX::NavCollection& grown = *in.Streams()[0]->GetCollection();
  EXPECT_EQ(grown.size(), whole.Streams()[0]->GetCollection()->size());
  for (auto it = std::next(grown.begin()); it != grown.end(); ++it)
    ASSERT_TRUE(it->second->contiguous) << it->first;
  EXPECT_EQ(in.Streams()[0]->Bitrate, whole.Streams()[0]->Bitrate);
  EXPECT_NEAR(ReportedSeconds(in), 20.0, 0.2);
}

TEST(NavAnalyzeStream, AStartThatTheInputEndsBeforeFailsTheAnalysis) {
  // A program stream of audio alone, cut before its first time stamp is complete: no PES packet with a
  // PTS reaches the analyser, so its start is never known.
  auto file = vqtest::ReadFile(vqtest::Media("nav_ps_audio_8s.mpg"));
  AnalysedInput in(file, Input::kPS);
  ASSERT_FALSE(in.Streams().empty());
  in.source.State().available = 40;  // the pack header and no more
  DMX::NavAnalyzeStream analysis(&in.parser);
  EXPECT_EQ(analysis.Analyze(&in.root, in.Length(), &in.settings), SPL::rc::kFail);
  in.source.State().failReads = true;
  EXPECT_EQ(analysis.ScanAll(&in.root, in.Length(), &in.settings), SPL::rc::kFail);
}

TEST(NavAnalyzeStream, NineAudioFramesCompleteTheStartAtTheEndOfTheInput) {
  auto file = vqtest::ReadFile(vqtest::Media("nav_mp2_8s.mp2"));
  file.resize(9 * 384);  // 128 kbit/s at 48 kHz: 384-byte frames of 24 ms
  AnalysedInput in(file, Input::kMpegAudio);
  DMX::NavAnalyzeStream analysis(&in.parser);
  ASSERT_EQ(analysis.Analyze(&in.root, in.Length(), &in.settings), SPL::rc::kOk);
  // The last of the nine frames starts at 8 × 384; the nine durations sum to 216 ms.
  EXPECT_EQ(in.Streams()[0]->Bitrate, uint32_t(8 * 384 * 80'000'000.0 / 2'160'000));
}

}  // namespace
