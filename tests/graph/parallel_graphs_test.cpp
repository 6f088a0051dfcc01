// Filters of the module streaming at the same time must not touch each other: two graphs playing different
// files on threads of their own, one graph with two splitters, and one graph beside others that come and go,
// each give what the file gives when it plays alone. VELQUARD_PARALLEL_ROUNDS sets how many times the two
// graphs race (a few by default).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/media.h"

namespace {

using namespace vqtest;

struct Input {
  const char* file;
  bool streamParser;
};

// A transport stream long enough to wrap the input ring, a program stream, and raw audio through the parser.
constexpr Input kLong{"graph_long.ts", false};
constexpr Input kProgram{"ps_vob.mpg", false};
constexpr Input kAudio{"es_mp2.mp2", true};

const CLSID& ClsidOf(const Input& input) {
  return input.streamParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer;
}

// The file played alone: what every output records.
std::vector<GraphSinkRecord> PlayAlone(const Input& input) {
  Graph graph;
  EXPECT_TRUE(graph.AddSplitter(ClsidOf(input), false));
  EXPECT_EQ(graph.ConnectFile(Media(input.file)), S_OK);
  graph.ConnectSinks();
  EXPECT_TRUE(graph.RunToCompletion()) << input.file;
  return graph.Records();
}

class ParallelGraphs : public ModuleGraphTest {};

TEST_F(ParallelGraphs, TwoGraphsOnThreadsOfTheirOwnEachGiveTheirFilesOwnPlay) {
  const int rounds = CountFromEnvironment("VELQUARD_PARALLEL_ROUNDS", 4);
  Watchdog guard("two graphs playing at once", std::chrono::seconds(120 + rounds * 60));
  const Input inputs[] = {kLong, kProgram};
  const std::vector<GraphSinkRecord> alone[] = {PlayAlone(inputs[0]), PlayAlone(inputs[1])};
  ASSERT_FALSE(HasFailure());

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<GraphSinkRecord> together[2];
    bool complete[2] = {false, false};
    std::barrier start(2);
    auto play = [&](int k) {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      {
        Graph graph;
        const bool ready =
            graph.AddSplitter(ClsidOf(inputs[k]), false) && graph.ConnectFile(Media(inputs[k].file)) == S_OK;
        if (ready) graph.ConnectSinks();
        // Odd rounds slow one sink down, so that the two filters' workers interleave differently.
        if (ready && round % 2 && !graph.Outputs().empty() && graph.Outputs()[0].sink) {
          graph.Outputs()[0].sink->delayMs = 1;
          graph.Outputs()[0].sink->delayEvery = 32;
        }
        start.arrive_and_wait();
        complete[k] = ready && graph.RunToCompletion();
        together[k] = graph.Records();
      }
      CoUninitialize();
    };
    std::thread first(play, 0), second(play, 1);
    first.join();
    second.join();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(inputs[k].file);
      ASSERT_TRUE(complete[k]);
      ExpectSameRecords(alone[k], together[k]);
    }
  }
}

TEST_F(ParallelGraphs, OneGraphWithTwoSplittersGivesEachFilesOwnPlay) {
  Watchdog guard("one graph with two splitters", std::chrono::seconds(300));
  const Input inputs[] = {kLong, kAudio};
  const std::vector<GraphSinkRecord> alone[] = {PlayAlone(inputs[0]), PlayAlone(inputs[1])};
  ASSERT_FALSE(HasFailure());

  Graph first(nullptr, L"first splitter");
  Graph second(first.Builder(), L"second splitter");
  Graph* strands[] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(strands[k]->AddSplitter(ClsidOf(inputs[k]), false));
    ASSERT_EQ(strands[k]->ConnectFile(Media(inputs[k].file)), S_OK);
    strands[k]->ConnectSinks();
  }
  // The graph reports EC_COMPLETE once every sink of both strands has ended.
  ASSERT_TRUE(first.RunToCompletion());
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(inputs[k].file);
    ExpectSameRecords(alone[k], strands[k]->Records());
  }
}

// One graph plays to its end while beside it, on another thread, graphs of the other filter are built,
// played, seeked, sped up, stopped and torn down again and again: the play is its file's own.
TEST_F(ParallelGraphs, AGraphPlaysAsAloneWhileOthersComeAndGoBesideIt) {
  Watchdog guard("a graph beside others that come and go", std::chrono::seconds(300));
  const std::vector<GraphSinkRecord> alone = PlayAlone(kLong);
  ASSERT_FALSE(HasFailure());
  std::atomic<bool> done{false};
  std::atomic<int> others{0};
  std::thread beside([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int n = 0; !done; ++n) {
      const Input& input = n % 2 ? kAudio : kProgram;
      Graph graph;
      if (!graph.AddSplitter(ClsidOf(input), false) || graph.ConnectFile(Media(input.file)) != S_OK) break;
      graph.ConnectSinks();
      graph.Control()->Run();
      Sleep(n % 5);
      if (auto seeking = SeekingOf(graph.Outputs()[0].pin.Get())) {
        LONGLONG start = 5'000'000;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        seeking->SetRate(n % 3 ? 1.0 : 2.0);
      }
      if (n % 2) graph.Control()->Stop();
      ++others;
    }
    CoUninitialize();
  });
  Graph graph;
  ASSERT_TRUE(graph.AddSplitter(ClsidOf(kLong), false));
  ASSERT_EQ(graph.ConnectFile(Media(kLong.file)), S_OK);
  graph.ConnectSinks();
  // Slow enough that many graphs come and go beside it.
  graph.Outputs()[0].sink->delayMs = 1;
  graph.Outputs()[0].sink->delayEvery = 32;
  const bool complete = graph.RunToCompletion();
  done = true;
  beside.join();
  ASSERT_TRUE(complete);
  std::printf("%d graphs came and went beside the play\n", others.load());
  EXPECT_GT(others.load(), 2);
  ExpectSameRecords(alone, graph.Records());
}

}  // namespace
