// Reverse play begun by a seek while the graph plays backwards. The pass that the seek interrupts can still
// reach its end while the seek searches or flushes; that end must neither step one group back from the
// seek's fresh results nor end the outputs, or the seek's segment starts a group too early with the times of
// the wrong pictures. Each play runs backwards from near the end, and a few milliseconds later seeks to a
// target while running; the first video sample after the seek's flush must be the one the native navigation
// driver gives for the same seek: the group before the target, at time 0. Three graphs (raw H.264, an MPEG-1
// system stream and H.264 in a transport stream) play at once on threads of their own. VELQUARD_REVERSE_PLAYS
// sets how many plays each makes (a short run by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "navigation/support/nav_driver.h"
#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/media.h"

namespace {

using namespace vqtest;

constexpr LONGLONG kSecond = 10'000'000;
constexpr LONGLONG kTarget = 6 * kSecond;

const char* const kInputs[] = {"nav_h264_12s.264", "nav_ss_8s.mpg", "nav_ts_h264_aac_8s.ts"};

// The first video range of the native driver's reverse play from the target, with the bytes it holds.
struct Truth {
  std::string pin;
  RecordedRange first;
  std::vector<uint8_t> bytes;
};

Truth NativeTruth(const char* file) {
  Truth truth;
  MemoryByteSource source(ReadFile(Media(file)));
  NavDriver native;
  EXPECT_EQ(native.Connect(source), SPL::rc::kOk) << file;
  native.Start();
  size_t video = native.Engine().Outputs().size();
  for (size_t i = 0; i < native.Engine().Outputs().size(); ++i) {
    const DMX::OutputPinKind kind = native.Output(i)->pinKind;
    if (kind == DMX::OutputPinKind::kVideoMPEG || kind == DMX::OutputPinKind::kVideoH264) video = i;
  }
  if (video == native.Engine().Outputs().size()) {
    ADD_FAILURE() << file << ": no video output";
    return truth;
  }
  EXPECT_EQ(native.ChangeRate(-1.0), SPL::rc::kOk);
  EXPECT_EQ(native.SeekTo(kTarget), SPL::rc::kOk);
  EXPECT_FALSE(native.Stuck());
  const DriverOutput& out = *native.Output(video);
  truth.pin = out.name;
  if (out.sink.Ranges().empty()) {
    ADD_FAILURE() << file << ": the native reverse play gave nothing";
    return truth;
  }
  truth.first = out.sink.Ranges().front();
  const auto begin = out.sink.Joined().begin() + static_cast<ptrdiff_t>(truth.first.offset);
  truth.bytes.assign(begin, begin + truth.first.length);
  return truth;
}

struct Tally {
  int plays = 0;
  int exact = 0;
  int wrong = 0;
  int silent = 0;  // nothing came after the seek's flush
  std::string firstWrong;
};

void Drain(IMediaEvent* events) {
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) events->FreeEventParams(code, p1, p2);
}

// plays reverse plays of file, each interrupted by the seek to the target.
Tally PlayAndSeek(const char* file, const Truth& truth, int plays, uint32_t seed) {
  Tally tally;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    Graph graph;
    if (!graph.AddSplitter(velquard::CLSID_Demultiplexer, false) || graph.ConnectFile(Media(file)) != S_OK) {
      ADD_FAILURE() << file << ": no graph";
      CoUninitialize();
      return tally;
    }
    graph.ConnectSinks();
    ConnectedPin* video = graph.Find(Widen(truth.pin));
    if (!video || !video->sink) {
      ADD_FAILURE() << file << ": no video pin " << truth.pin;
      CoUninitialize();
      return tally;
    }
    ComPtr<IMediaSeeking> seeking = SeekingOf(video->pin.Get());
    LONGLONG duration = 0;
    if (!seeking || seeking->GetDuration(&duration) != S_OK || duration <= kTarget + kSecond) {
      ADD_FAILURE() << file << ": no duration beyond the target";
      CoUninitialize();
      return tally;
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<DWORD> wait(0, 12);
    for (int play = 0; play < plays; ++play) {
      ++tally.plays;
      graph.Control()->Stop();
      Drain(graph.Events());
      // Backwards from half a second before the end: group after group, each end a reverse step.
      LONGLONG nearEnd = duration - kSecond / 2;
      seeking->SetRate(-1.0);
      seeking->SetPositions(&nearEnd, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      graph.Control()->Run();
      Sleep(wait(random));
      video->sink->Clear();
      LONGLONG target = kTarget;
      if (seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) !=
          S_OK) {
        ++tally.wrong;
        continue;
      }
      GraphSinkRecord got = video->sink->Record();
      for (int waited = 0; waited < 5000 && got.samples.size() <= got.samplesAtEndFlush; ++waited) {
        Sleep(1);
        got = video->sink->Record();
      }
      if (got.endFlushes == 0 || got.samples.size() <= got.samplesAtEndFlush) {
        ++tally.silent;
        continue;
      }
      const GraphSample& first = got.samples[got.samplesAtEndFlush];
      const bool same = first.timed && first.start == truth.first.time &&
                        first.mediaStart == truth.first.position && first.length == truth.first.length &&
                        first.discontinuity &&
                        std::equal(truth.bytes.begin(), truth.bytes.end(), got.bytes.begin() + first.offset);
      if (same) {
        ++tally.exact;
      } else if (++tally.wrong == 1) {
        tally.firstWrong = "play " + std::to_string(play) + ": first sample at byte " +
                           std::to_string(first.mediaStart) + ", time " + std::to_string(first.start) +
                           (first.timed ? "" : " (untimed)");
      }
    }
    graph.Control()->Stop();
    seeking->SetRate(1.0);
  }
  CoUninitialize();
  return tally;
}

class ReverseRace : public ModuleGraphTest {};

TEST_F(ReverseRace, ASeekWhilePlayingBackwardsStartsAtTheGroupBeforeTheTargetEveryTime) {
  const int plays = CountFromEnvironment("VELQUARD_REVERSE_PLAYS", 25);
  const int seed = CountFromEnvironment("VELQUARD_RANDOM_SEED", 20261229);
  Watchdog guard(std::to_string(plays) + " reverse plays begun by a seek", std::chrono::seconds(120 + plays));

  constexpr size_t kCount = std::size(kInputs);
  Truth truths[kCount];
  for (size_t k = 0; k < kCount; ++k) {
    truths[k] = NativeTruth(kInputs[k]);
    // The group before the target, its first picture at the start of the segment.
    EXPECT_EQ(truths[k].first.time, 0) << kInputs[k];
    EXPECT_GT(truths[k].first.position, 0) << kInputs[k];
  }
  ASSERT_FALSE(HasFailure());

  Tally tallies[kCount];
  std::vector<std::thread> threads;
  for (size_t k = 0; k < kCount; ++k) {
    threads.emplace_back(
        [&, k] { tallies[k] = PlayAndSeek(kInputs[k], truths[k], plays, static_cast<uint32_t>(seed) + k); });
  }
  for (auto& thread : threads) thread.join();

  for (size_t k = 0; k < kCount; ++k) {
    const Tally& t = tallies[k];
    std::printf(
        "%s: %d of %d reverse plays begun by a seek started at byte %lld, time 0 (%d wrong, %d silent)\n",
        kInputs[k], t.exact, t.plays, static_cast<long long>(truths[k].first.position), t.wrong, t.silent);
    EXPECT_EQ(t.exact, plays) << kInputs[k] << ": " << t.firstWrong;
  }
}

}  // namespace
