// Graphs built and torn down one after the other, in the ways an application does it (played to the end,
// stopped in the middle, seeked while running, torn down while still running, the stream parser, an input
// refused), leave nothing behind: no object of the module (DllCanUnloadNow), no thread of the process
// (a Toolhelp snapshot) and no handle (GetProcessHandleCount). VELQUARD_GRAPHS sets how many graphs (a short
// run by default).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which defines its types.
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>

#include "support/graph_player.h"
#include "support/graph_watchdog.h"
#include "support/media.h"

namespace {

using namespace vqtest;

struct Census {
  HRESULT canUnload = E_FAIL;  // S_OK: no object of the module is alive
  int threads = 0;
  DWORD handles = 0;
};

int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry = {sizeof(entry)};
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    entry.dwSize = sizeof(entry);
  }
  CloseHandle(snapshot);
  return count;
}

// The process's open handles. Wine does not count them (GetProcessHandleCount gives 0), so then every handle
// value of the process's table is tried in turn: a kernel handle is a multiple of 4, given out from the
// lowest free slot, so the values past the highest ever open are all free.
DWORD HandlesOfThisProcess() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  for (uintptr_t value = 4; value < 4 * 4096; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

Census Take() {
  Census c;
  HMODULE module = GetModuleHandleW(L"velquard.ax");
  auto canUnload =
      module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllCanUnloadNow"))
             : nullptr;
  c.canUnload = canUnload ? canUnload() : E_FAIL;
  c.threads = ThreadsOfThisProcess();
  c.handles = HandlesOfThisProcess();
  return c;
}

// A thread that the module ended may still be leaving the process: the census is taken again for up to ten
// seconds until it is back where it began.
Census Settled(const Census& before, DWORD handleSlack) {
  Census now = Take();
  for (int i = 0; i < 100; ++i) {
    if (now.canUnload == S_OK && now.threads <= before.threads && now.handles <= before.handles + handleSlack)
      break;
    Sleep(100);
    now = Take();
  }
  return now;
}

// One graph in the way of its number: ten ways in turn.
void BuildPlayAndTearDown(int n, const Bytes& ts, const Bytes& audio) {
  const int way = n % 10;
  const bool parser = way == 4;
  Graph graph;
  ASSERT_TRUE(
      graph.AddSplitter(parser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer, false));
  if (way == 9) {
    // An input that the demultiplexer refuses leaves nothing behind either.
    EXPECT_TRUE(FAILED(graph.ConnectBytes(audio)));
    return;
  }
  ASSERT_EQ(graph.ConnectBytes(parser ? audio : ts), S_OK);
  graph.ConnectSinks();
  ASSERT_FALSE(graph.Outputs().empty());
  auto* sink = graph.Outputs()[0].sink;
  ASSERT_NE(sink, nullptr);
  switch (way) {
    case 0:
    case 4:
    case 8:
      ASSERT_TRUE(graph.RunToCompletion());
      break;
    case 1:  // stopped in the middle
    case 5:  // torn down while running: the graph stops itself as it goes
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
      for (int i = 0; i < 400 && sink->SampleCount() < 20; ++i) Sleep(5);
      if (way == 1) {
        ASSERT_EQ(graph.Control()->Stop(), S_OK);
      }
      break;
    case 2: {  // a seek while running
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
      for (int i = 0; i < 400 && sink->SampleCount() < 20; ++i) Sleep(5);
      LONGLONG start = 10'000'000;
      SeekingOf(graph.Outputs()[0].pin.Get())
          ->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      ASSERT_TRUE(WaitForEvent(graph.Events(), EC_COMPLETE, kPlayTimeoutMs));
      break;
    }
    case 3:  // paused only
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
      break;
    case 6: {  // backwards from the end
      auto seeking = SeekingOf(graph.Outputs()[0].pin.Get());
      LONGLONG duration = 0;
      seeking->GetDuration(&duration);
      LONGLONG start = duration - 5'000'000;
      seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      ASSERT_EQ(seeking->SetRate(-1.0), S_OK);
      ASSERT_TRUE(graph.RunToCompletion());
      break;
    }
    case 7:  // connected, its rate changed, and never played
      EXPECT_EQ(SeekingOf(graph.Outputs()[0].pin.Get())->SetRate(2.0), S_OK);
      break;
  }
}

class GraphLifetime : public ModuleGraphTest {};

TEST_F(GraphLifetime, GraphsBuiltAndTornDownLeaveNoObjectThreadOrHandleBehind) {
  const int graphs = CountFromEnvironment("VELQUARD_GRAPHS", 20);
  Watchdog guard(std::to_string(graphs) + " graphs built and torn down",
                 std::chrono::seconds(120 + graphs * 5));
  // 2 s of MPEG-2 video and MPEG audio in a transport stream, and raw MPEG audio.
  const Bytes ts = ReadFile(Media("ts_mpeg2_mp2.ts"));
  const Bytes audio = ReadFile(Media("es_mp2.mp2"));
  // The first graph of each way loads what the platform keeps for the process (its DLLs, their worker
  // threads, COM's tables), and the first trace of this thread starts GoogleTest's watcher of it (a thread
  // and a handle): the census begins after them.
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    BuildPlayAndTearDown(n, ts, audio);
  }
  ASSERT_FALSE(HasFatalFailure());
  const Census before = Settled(Take(), 0);
  ASSERT_EQ(before.canUnload, S_OK) << "an object of the module outlived its graph";
  ASSERT_GT(before.threads, 0);
  ASSERT_GT(before.handles, 0u);

  // Wine's filter graph manager keeps a handle of every instance for the life of the process: what a bare
  // graph created and released leaves is allowed for each graph, and nothing more.
  constexpr int kBareGraphs = 10;
  for (int n = 0; n < kBareGraphs; ++n) Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
  const DWORD bare = HandlesOfThisProcess() - before.handles;
  const DWORD platformHandlesPerGraph = (bare + kBareGraphs - 1) / kBareGraphs;
  const DWORD from = before.handles + bare;

  const auto began = std::chrono::steady_clock::now();
  int peakThreads = 0;
  for (int n = 0; n < graphs; ++n) {
    SCOPED_TRACE(n);
    BuildPlayAndTearDown(n, ts, audio);
    if (HasFatalFailure()) return;
    peakThreads = std::max(peakThreads, ThreadsOfThisProcess());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const DWORD handleSlack = platformHandlesPerGraph * static_cast<DWORD>(graphs);
  Census start = before;
  start.handles = from;
  const Census after = Settled(start, handleSlack);
  std::printf(
      "%d graphs in %.2f s; module objects alive: %s before, %s after; threads %d before, %d after (%d at "
      "most between graphs); handles %lu before, %lu after (the platform's graph manager keeps %lu a "
      "graph)\n",
      graphs, seconds, before.canUnload == S_OK ? "none" : "some", after.canUnload == S_OK ? "none" : "some",
      before.threads, after.threads, peakThreads, static_cast<unsigned long>(from),
      static_cast<unsigned long>(after.handles), static_cast<unsigned long>(platformHandlesPerGraph));
  EXPECT_EQ(after.canUnload, S_OK) << "an object of the module outlived its graph";
  EXPECT_LE(after.threads, before.threads);
  EXPECT_LE(after.handles, from + handleSlack);
}

}  // namespace
