// The timestamp calculator over collections that the navigation parser and the header scanners filled:
// the input is analysed as at connection (which leaves the whole input in every collection), and then each
// audio stream follows the video's anchor through the follower's scan loop over the same parser. Where the
// audio restarts is checked against FFmpeg's packet table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demux_engine/registry/sr_program.h"
#include "navigation/calculators/nav_scaner_calculator_pes.h"
#include "navigation/scanners/nav_scaner_base.h"
#include "navigation/support/analysed_input.h"
#include "support/media.h"

namespace {

using namespace DMX;
using SPL::RefTime;
using SPL::TIME_NONE;
using vqtest::nav::AnalysedInput;
using vqtest::nav::Input;

struct Timed {
  int64_t position;
  RefTime time;
};

// One stream's timed PES packets from FFmpeg's table, in byte order.
std::vector<Timed> TimedPackets(const std::vector<vqtest::ProbePacket>& table, const std::string& type) {
  int index = -1;
  std::vector<Timed> packets;
  for (const auto& p : table) {
    if (index < 0 && p.codecType == type) index = p.streamIndex;
    if (p.streamIndex == index && p.pos && p.pts) packets.push_back({*p.pos, SPL::PtsToTime(*p.pts)});
  }
  std::sort(packets.begin(), packets.end(),
            [](const Timed& a, const Timed& b) { return a.position < b.position; });
  return packets;
}

// The furthest header that any stream's scanner saw since the parser's last seek.
int64_t Reached(const std::vector<SRStream*>& streams) {
  int64_t reached = TIME_NONE;
  for (SRStream* s : streams) {
    int64_t first = TIME_NONE, last = TIME_NONE;
    s->GetNavScaner()->GetScannedExtent(&first, &last);
    if (last != TIME_NONE && (reached == TIME_NONE || last > reached)) reached = last;
  }
  return reached;
}

void MarkScanned(const std::vector<SRStream*>& streams, int64_t from, int64_t to) {
  for (SRStream* s : streams) s->GetNavScaner()->MarkScanned(from, to);
}

// The follower's part of a seek: ranges asked for, parsed with every scanner listening and marked, until
// the calculator has finished. Returns its result; ranges counts the seeks of the parser.
SPL::Result Follow(NavParser& parser, const std::vector<SRStream*>& streams, NavScanerCalculator& calc,
                   int64_t anchorPosition, RefTime anchorTime, int* ranges) {
  for (SRStream* s : streams) parser.Subscribe(s->GetNavScaner());
  SPL::Result result = SPL::rc::kFail;
  for (*ranges = 0; *ranges < 1000;) {
    int64_t start = TIME_NONE, stop = 0;
    SPL::Result r = calc.CalculateFrom(&start, &stop, anchorPosition, anchorTime);
    if (r != kCalcScanRange) {
      result = r < 0 ? r : SPL::rc::kOk;
      break;
    }
    ++*ranges;
    start = std::max<int64_t>(start, 0);
    if (SPL::Failed(parser.Seek(start))) break;
    for (SRStream* s : streams) s->GetNavScaner()->MarkScanStart(start);
    int64_t markFrom = start;
    while (parser.ReadChunk() == SPL::rc::kOk) {
      int64_t reached = Reached(streams);
      if (reached != TIME_NONE && reached > stop) break;
      int64_t start2 = TIME_NONE, stop2 = 0;
      r = calc.CalculateFrom(&start2, &stop2, anchorPosition, anchorTime);
      if (r != kCalcScanRange) break;
      start2 = std::max<int64_t>(start2, 0);
      if (start2 < start || start2 > stop || (reached != TIME_NONE && start2 > reached) || stop2 != stop)
        break;
      if (reached == TIME_NONE) reached = parser.GetPosition();
      MarkScanned(streams, markFrom, reached);
      if (markFrom < reached) markFrom = reached - 1;
    }
    const int64_t end = Reached(streams);
    MarkScanned(streams, start, end == TIME_NONE ? parser.GetPosition() : end);
  }
  for (SRStream* s : streams) parser.Unsubscribe(s->GetNavScaner());
  return result;
}

struct Case {
  const char* file;  // a generated medium, or a recording with recorded set
  const char* table;
  Input input;
  bool recorded;
};

class ParsedAudio : public ::testing::TestWithParam<Case> {};

TEST_P(ParsedAudio, FollowsTheVideoToTheLastPacketAtOrBeforeItsAnchor) {
  const Case& c = GetParam();
  std::filesystem::path path;
  if (c.recorded) {
    const auto recording = vqtest::Recording(c.file);
    if (!recording) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
    path = *recording;
  } else {
    path = vqtest::Media(c.file);
  }
  AnalysedInput in(vqtest::ReadFile(path), c.input);
  ASSERT_TRUE(SPL::Succeeded(in.Connect()));
  in.root.UpdateBaseTimes();
  const auto streams = in.Streams();
  SRStream* audio = nullptr;
  for (SRStream* s : streams) {
    if (!audio && s->GetEntryClass() == SREntryClass::kPES) audio = s;
  }
  ASSERT_NE(audio, nullptr);

  const auto table = vqtest::ReadProbePackets(vqtest::Media(c.table));
  const auto truth = TimedPackets(table, "audio");
  auto video = TimedPackets(table, "video");
  ASSERT_GT(truth.size(), 20u);
  ASSERT_GT(video.size(), 20u);
  std::sort(video.begin(), video.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
  const RefTime base = audio->GetProgram()->BaseTime;

  NavScanerCalculatorPES calc(audio, audio->GetCollection());
  const size_t step = std::max<size_t>(1, video.size() / 60);
  for (size_t v = 0; v < video.size(); v += step) {
    const Timed& anchor = video[v];
    SCOPED_TRACE(anchor.time);
    audio->ResetTimes();
    calc.Init(NavSeekPosition());
    int ranges = 0;
    ASSERT_EQ(Follow(in.parser, streams, calc, anchor.position, anchor.time - base, &ranges), SPL::rc::kOk);
    // The whole-input pass knows every packet: nothing has to be read.
    EXPECT_EQ(ranges, 0);
    const Timed* expected = &truth.front();
    for (const Timed& p : truth) {
      if (p.time <= anchor.time) expected = &p;
    }
    const RefTime output = anchor.time >= truth.back().time ? 0 : expected->time - anchor.time;
    if (anchor.time - truth.back().time > 30'000'000 || truth.front().time - anchor.time > 30'000'000) {
      EXPECT_EQ(audio->SeekStartPosition, TIME_NONE);  // farther than 3 s from every packet
      continue;
    }
    EXPECT_EQ(audio->SeekStartPosition, expected->position);
    EXPECT_EQ(audio->AnchorTime, expected->time);
    EXPECT_EQ(audio->SupervisorOutputTime, output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ParsedAudio,
    ::testing::Values(Case{"seek_late_audio.mpg", "seek_late_audio.packets.csv", Input::kPS, false},
                      Case{"ts_mpeg2_mp2.ts", "ts_mpeg2_mp2.packets.csv", Input::kTS, false},
                      Case{"dvb_mpeg2_mp2.ts", "rec_dvb_mpeg2_mp2.packets.csv", Input::kTS, true},
                      Case{"h264_aac.ts", "rec_h264_aac.packets.csv", Input::kTS, true}),
    [](const auto& info) {
      std::string n = info.param.file;
      std::replace(n.begin(), n.end(), '.', '_');
      return n;
    });

}  // namespace
