// Two application threads drive one playing graph at random: seeks through IMediaSeeking::SetPositions
// (of the start, of start and stop, relative), rate changes through SetRate (backwards too), questions of
// position and rate, and Run, Pause and Stop through IMediaControl, each thread through a pin of its own,
// while a slow sink keeps the graph playing. Nothing may hang or crash, and afterwards one stop, a seek to
// the whole file and a play to EC_COMPLETE give exactly what a fresh graph gives of the file. The operations
// are counted out by a seeded generator, so a failing run repeats; VELQUARD_RANDOM_OPERATIONS sets how many
// (a short run by default) and VELQUARD_RANDOM_SEED the seed.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/media.h"

namespace {

using namespace vqtest;

// A seek of the start alone, of start and stop, or relative to where it is; a rate; a state; a question.
enum class Op { kSeek, kSeekRange, kSeekRelative, kRate, kRun, kPause, kStop, kAsk, kCount };

struct Tally {
  std::array<int, static_cast<size_t>(Op::kCount)> done{};
  std::array<int, static_cast<size_t>(Op::kCount)> failed{};
  int forwardRatesFailed = 0;  // backwards is for video alone: raw audio refuses a negative rate
};

struct Input {
  const char* file;
  bool streamParser;
  size_t outputs;
};
// A transport stream that wraps the input ring, raw video (played backwards one group at a time) and raw
// audio through the stream parser.
const Input kInputs[] = {{"graph_long.ts", false, 2}, {"es_mpeg2.m2v", false, 1}, {"es_mp2.mp2", true, 1}};

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

class RandomControl : public ModuleGraphTest, public ::testing::WithParamInterface<Input> {};

TEST_P(RandomControl, TwoThreadsOfSeeksRatesAndStateChangesNeitherHangNorCrashAndTheLastPlayIsExact) {
  const Input& input = GetParam();
  const CLSID& clsid = input.streamParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer;
  const int operations = CountFromEnvironment("VELQUARD_RANDOM_OPERATIONS", 300);
  const int seed = CountFromEnvironment("VELQUARD_RANDOM_SEED", 20261229);
  // A seek or a state change takes milliseconds; a second each is far beyond any of them.
  Watchdog guard("random control of " + std::to_string(operations) + " operations on " + input.file,
                 std::chrono::seconds(120 + operations));
  const auto path = Media(input.file);

  std::vector<GraphSinkRecord> expected;
  {
    Graph fresh;
    ASSERT_TRUE(fresh.AddSplitter(clsid, false));
    ASSERT_EQ(fresh.ConnectFile(path), S_OK);
    fresh.ConnectSinks();
    ASSERT_TRUE(fresh.RunToCompletion());
    expected = fresh.Records();
  }
  ASSERT_EQ(expected.size(), input.outputs);

  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(clsid, false));
  ASSERT_EQ(graph.ConnectFile(path), S_OK);
  graph.ConnectSinks();
  ASSERT_EQ(graph.Outputs().size(), input.outputs);
  LONGLONG duration = 0;
  ASSERT_EQ(SeekingOf(graph.Outputs()[0].pin.Get())->GetDuration(&duration), S_OK);
  ASSERT_GT(duration, 0);

  // A slow video sink keeps the graph playing while the threads drive it.
  graph.Outputs()[0].sink->delayMs = 1;
  graph.Outputs()[0].sink->delayEvery = 16;

  Tally tallies[2];
  std::atomic<int> next{0};
  auto drive = [&](int thread) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      // Each thread seeks through a pin of its own; both reach the filter's one seeking object.
      ComPtr<IMediaSeeking> seeking = SeekingOf(graph.Outputs()[thread % input.outputs].pin.Get());
      ComPtr<IMediaControl> control;
      graph.Builder()->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
      std::mt19937 random(static_cast<uint32_t>(seed) * 2 + thread);
      std::discrete_distribution<int> pick({20, 8, 7, 15, 18, 12, 12, 8});
      std::uniform_int_distribution<LONGLONG> place(0, duration);
      const double rates[] = {1.0, 2.0, 0.5, -1.0, -2.0, 1.5};
      std::uniform_int_distribution<int> rate(0, 5);
      Tally& tally = tallies[thread];
      while (next.fetch_add(1) < operations) {
        const Op op = static_cast<Op>(pick(random));
        HRESULT hr = S_OK;
        switch (op) {
          case Op::kSeek: {
            LONGLONG start = place(random);
            hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                       AM_SEEKING_NoPositioning);
            break;
          }
          case Op::kSeekRange: {
            LONGLONG start = place(random);
            LONGLONG stop = std::uniform_int_distribution<LONGLONG>(start, duration)(random);
            hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_AbsolutePositioning);
            break;
          }
          case Op::kSeekRelative: {
            LONGLONG by = std::uniform_int_distribution<LONGLONG>(-20'000'000, 20'000'000)(random);
            hr =
                seeking->SetPositions(&by, AM_SEEKING_RelativePositioning, nullptr, AM_SEEKING_NoPositioning);
            break;
          }
          case Op::kAsk: {
            LONGLONG current = 0, stop = 0;
            double now = 0;
            hr = seeking->GetCurrentPosition(&current);
            if (SUCCEEDED(hr)) hr = seeking->GetPositions(&current, &stop);
            if (SUCCEEDED(hr)) hr = seeking->GetRate(&now);
            break;
          }
          case Op::kRate: {
            const double r = rates[rate(random)];
            hr = seeking->SetRate(r);
            if (FAILED(hr) && r > 0) ++tally.forwardRatesFailed;
            break;
          }
          case Op::kRun:
            hr = control->Run();
            break;
          case Op::kPause:
            hr = control->Pause();
            break;
          case Op::kStop:
            hr = control->Stop();
            break;
          case Op::kCount:
            break;
        }
        ++tally.done[static_cast<size_t>(op)];
        if (FAILED(hr)) ++tally.failed[static_cast<size_t>(op)];
      }
    }
    CoUninitialize();
  };
  const auto began = std::chrono::steady_clock::now();
  std::thread first(drive, 0), second(drive, 1);
  first.join();
  second.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  const char* names[] = {"seek", "seek with stop", "relative seek", "rate",
                         "run",  "pause",          "stop",          "question"};
  std::printf("%s: %d operations on two threads in %.2f s (%.0f a second):", input.file, operations, seconds,
              operations / seconds);
  for (size_t op = 0; op < static_cast<size_t>(Op::kCount); ++op) {
    std::printf(" %s %d (%d failed)", names[op], tallies[0].done[op] + tallies[1].done[op],
                tallies[0].failed[op] + tallies[1].failed[op]);
  }
  std::printf("\n");
  // The graph's calls, the questions and forward rates never fail; a seek may be refused (a start beyond the
  // end), and so may a backward rate where there is no video.
  for (Op op : {Op::kRun, Op::kPause, Op::kStop, Op::kAsk}) {
    EXPECT_EQ(tallies[0].failed[static_cast<size_t>(op)] + tallies[1].failed[static_cast<size_t>(op)], 0)
        << names[static_cast<size_t>(op)];
  }
  EXPECT_EQ(tallies[0].forwardRatesFailed + tallies[1].forwardRatesFailed, 0);
  if (!input.streamParser) {
    EXPECT_EQ(
        tallies[0].failed[static_cast<size_t>(Op::kRate)] + tallies[1].failed[static_cast<size_t>(Op::kRate)],
        0);
  }

  // The last play: stopped, forward at the normal rate from the start to the end.
  ASSERT_EQ(graph.Control()->Stop(), S_OK);
  // No rate change may have cost an output its connection: the graph would never complete.
  for (auto& out : graph.Outputs()) {
    ComPtr<IPin> peer;
    ASSERT_EQ(out.pin->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK)
        << "disconnected: " << Narrow(out.name);
  }
  graph.Outputs()[0].sink->delayMs = 0;
  auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
  ASSERT_EQ(seeking->SetRate(1.0), S_OK);
  LONGLONG start = 0, stop = duration;
  ASSERT_EQ(
      seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
      S_OK);
  // Events of the random plays are no concern of the last one.
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (graph.Events()->GetEvent(&code, &p1, &p2, 0) == S_OK) graph.Events()->FreeEventParams(code, p1, p2);
  graph.ClearRecords();
  ASSERT_TRUE(graph.RunToCompletion());
  ExpectSameRecords(expected, graph.Records());
}

INSTANTIATE_TEST_SUITE_P(Inputs, RandomControl, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return vqtest::TestName(info.param.file); });

}  // namespace
