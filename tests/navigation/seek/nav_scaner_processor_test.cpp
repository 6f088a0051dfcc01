// The seek scan loop over a real input: the engine detects it, navigation's parser reads the ranges that
// scripted calculators propose, and the streams' real scanners collect the headers. What the loop must do
// is checked from the calculators' side: which ranges it reads, where it seeks, which stream leads, what
// the followers are given, and that every search ends.
#include "navigation/seek/nav_scaner_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/scanners/nav_scaners.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;
using vqtest::EngineDriver;
using vqtest::Media;
using vqtest::MemoryByteSource;
using vqtest::ReadFile;

// Answers from a script: each call hands the script the call number and the stream's collection.
class ScriptedCalculator : public NavScanerCalculator {
 public:
  struct Answer {
    SPL::Result result;
    int64_t start = TIME_NONE;
    int64_t stop = TIME_NONE;
  };
  using Script = std::function<Answer(int call, const NavCollection& collection)>;

  ScriptedCalculator(SRStream* owner, NavCollection* collection) : owner_(owner), collection_(collection) {}

  void Init(const NavSeekPosition& request) override {
    ++inits;
    lastRequest = request;
  }
  void Reset() override { ++resets; }
  SPL::Result Calculate(int64_t* start, int64_t* stop) override { return Ask(script, start, stop); }
  SPL::Result CalculateFrom(int64_t* start, int64_t* stop, int64_t anchorPosition,
                            SPL::RefTime anchorTime) override {
    anchors.push_back({anchorPosition, anchorTime});
    return Ask(followScript, start, stop);
  }

  Script script = [](int, const NavCollection&) { return Answer{kCalcFinished}; };
  Script followScript = [](int, const NavCollection&) { return Answer{kCalcFinished}; };
  std::function<void(SRStream*)> onFinish;
  int calls = 0;
  int inits = 0;
  int resets = 0;
  NavSeekPosition lastRequest;
  std::vector<std::pair<int64_t, SPL::RefTime>> anchors;

 private:
  SPL::Result Ask(const Script& s, int64_t* start, int64_t* stop) {
    EXPECT_EQ(*start, TIME_NONE);
    EXPECT_EQ(*stop, 0);
    const Answer a = s(calls++, *collection_);
    if (a.result == kCalcScanRange) {
      *start = a.start;
      *stop = a.stop;
    }
    if (a.result == kCalcFinished && onFinish) onFinish(owner_);
    return a.result;
  }
  SRStream* owner_;
  NavCollection* collection_;
};

// Counts the parser's repositionings through the scanner's reset.
template <class Scanner>
class CountingScanner : public Scanner {
 public:
  using Scanner::Scanner;
  void Reset() override {
    ++resets;
    Scanner::Reset();
  }
  int resets = 0;
};

class TestNavigation : public SRNavigation {
 public:
  explicit TestNavigation(SRStream& owner) : calculator(&owner, &collection) {
    if (owner.GetEntryClass() == SREntryClass::kVES) {
      scanner = std::make_unique<CountingScanner<NavScanerVES>>(&owner.GetKey(), &collection);
    } else if (owner.GetEntryClass() == SREntryClass::kH264) {
      scanner = std::make_unique<CountingScanner<NavScanerH264>>(&owner.GetKey(), &collection);
    } else {
      scanner = std::make_unique<CountingScanner<NavScanerPES>>(&owner.GetKey(), &collection);
    }
  }
  ~TestNavigation() override { collection.Clear(); }
  NavCollection* GetCollection() override { return &collection; }
  NavAnalyzeBase* GetAnalyze() override { return nullptr; }
  NavScanerBase* GetScaner() override { return scanner.get(); }
  NavScanerCalculator* GetCalculator(bool) override { return &calculator; }
  IDXStreamBase* GetIndexStream() override { return nullptr; }
  void VisitUnitTimes(SRUnitTimeVisitor&) const override {}
  void ClearCollection() override { collection.Clear(); }
  int Resets() const {
    if (auto* s = dynamic_cast<CountingScanner<NavScanerVES>*>(scanner.get())) return s->resets;
    if (auto* s = dynamic_cast<CountingScanner<NavScanerH264>*>(scanner.get())) return s->resets;
    return static_cast<CountingScanner<NavScanerPES>*>(scanner.get())->resets;
  }

  NavCollection collection;
  std::unique_ptr<NavScanerBase> scanner;
  ScriptedCalculator calculator;
};

class TestFactory : public SRNavigationFactory {
 public:
  std::unique_ptr<SRNavigation> Create(SRStream& owner) override {
    return std::make_unique<TestNavigation>(owner);
  }
};

class ScanLoopTest : public ::testing::Test {
 protected:
  void Open(const char* name) {
    source = std::make_unique<MemoryByteSource>(ReadFile(Media(name)));
    engine.Host().GetSRRoot()->SetNavigationFactory(&factory);
    ASSERT_EQ(engine.Connect(*source), SPL::rc::kOk);
    auto processor = engine.Dispatcher().GetParser()->CreateNavProcessor(&parser);
    ASSERT_TRUE(processor);
    ASSERT_EQ(parser.Init(*source, std::move(processor)), SPL::rc::kOk);
    streams = Root().GetStreams();
    ASSERT_FALSE(streams.empty());
  }
  SRRoot& Root() { return *engine.Host().GetSRRoot(); }
  TestNavigation& Nav(SRStream* s) { return *static_cast<TestNavigation*>(s->GetNavigation()); }
  ScriptedCalculator& Calc(SRStream* s) { return Nav(s).calculator; }
  SRStream* Video() {
    for (SRStream* s : streams) {
      if (NavScanerProcessor::IsVideo(s)) return s;
    }
    return nullptr;
  }
  SRStream* Audio() {
    for (SRStream* s : streams) {
      if (!NavScanerProcessor::IsVideo(s)) return s;
    }
    return nullptr;
  }
  SPL::Result Search() {
    NavSeekPosition target;
    target.Set(kSeekByTime, 10'000'000);
    NavScanerProcessor scan(&Root(), &parser);
    return scan.Search(target);
  }

  TestFactory factory;
  EngineDriver engine;
  std::unique_ptr<MemoryByteSource> source;
  NavParser parser;
  std::vector<SRStream*> streams;
};

using Answer = ScriptedCalculator::Answer;

TEST_F(ScanLoopTest, RawVideoLeadsAndAProposedRangeIsReadAndMarked) {
  Open("navseek_es.m2v");
  ASSERT_EQ(streams.size(), 1u);
  SRStream* video = streams[0];
  EXPECT_TRUE(NavScanerProcessor::IsVideo(video));  // whatever stream_id its key carries
  EXPECT_EQ(NavScanerProcessor::SelectLeadStream(streams), video);
  const int64_t length = source->GetLength();
  int64_t unitsAfterFirstRange = 0;
  Calc(video).script = [&](int call, const NavCollection& c) {
    if (call == 0) return Answer{kCalcScanRange, -500, 20'000};  // a negative start reads from 0
    if (unitsAfterFirstRange == 0) unitsAfterFirstRange = static_cast<int64_t>(c.size());
    return Answer{kCalcFinished};
  };
  ASSERT_EQ(Search(), SPL::rc::kOk);
  EXPECT_EQ(Calc(video).inits, 1);
  EXPECT_EQ(Calc(video).lastRequest.time, 10'000'000);
  NavCollection& c = Nav(video).collection;
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.begin()->first, 0);  // the range began at 0
  // Headers up to at least the stop were collected, and the range is one uninterrupted run.
  EXPECT_GE(c.rbegin()->first, 20'000);
  EXPECT_LT(c.rbegin()->first, length);
  EXPECT_TRUE(c.IsContiguous(std::next(c.begin()), c.end()));
  EXPECT_GT(unitsAfterFirstRange, 10);
  // Finished after the first chunk, the calculator is not asked again.
  EXPECT_EQ(Calc(video).calls, 2);
  EXPECT_TRUE(parser.GetSinks().empty());  // the scanners are unsubscribed again
}

TEST_F(ScanLoopTest, ARangeThatGoesOnIsReadWithoutASeekAndAnEarlierOneSeeks) {
  Open("nav_mpeg2_8s.m2v");
  SRStream* video = streams[0];
  const int64_t length = source->GetLength();
  // Walk forward through the whole input in steps that each start inside what was read: one seek. Then
  // ask for byte 0 again: a second seek.
  bool walkedToEnd = false;
  int64_t previous = -1;
  Calc(video).script = [&](int, const NavCollection& c) {
    const int64_t reached = c.empty() ? 0 : c.rbegin()->first;
    if (!walkedToEnd && reached > previous) {
      previous = reached;
      return Answer{kCalcScanRange, reached, TIME_NONE};
    }
    if (!walkedToEnd) {
      walkedToEnd = true;
      return Answer{kCalcScanRange, 0, 1000};
    }
    return Answer{kCalcFinished};
  };
  const int before = Nav(video).Resets();
  ASSERT_EQ(Search(), SPL::rc::kOk);
  EXPECT_EQ(Nav(video).Resets() - before, 2);
  EXPECT_GT(previous, length / 2);
}

TEST_F(ScanLoopTest, AVideoLeadHandsItsAnchorToTheAudioFollower) {
  Open("navseek_ps_open.mpg");
  SRStream* video = Video();
  SRStream* audio = Audio();
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(NavScanerProcessor::SelectLeadStream(streams), video);
  Calc(video).script = [&](int call, const NavCollection&) {
    if (call == 0) return Answer{kCalcScanRange, 0, 30'000};
    return Answer{kCalcFinished};
  };
  video->GetProgram()->BaseTime = 1'000'000;
  Calc(video).onFinish = [](SRStream* s) {
    s->AnchorPosition = 12'345;
    s->AnchorTime = 5'000'000;
  };
  int64_t followerStop = 0;
  Calc(audio).followScript = [&](int call, const NavCollection& c) {
    if (call == 0) return Answer{kCalcScanRange, 12'345, 40'000};
    followerStop = c.empty() ? 0 : c.rbegin()->first;
    return Answer{kCalcFinished};
  };
  ASSERT_EQ(Search(), SPL::rc::kOk);
  ASSERT_FALSE(Calc(audio).anchors.empty());
  EXPECT_EQ(Calc(audio).anchors[0].first, 12'345);
  EXPECT_EQ(Calc(audio).anchors[0].second, 4'000'000);  // less its program's base time
  EXPECT_GE(followerStop, 40'000);
  EXPECT_EQ(Calc(audio).calls, 2);
  EXPECT_EQ(Calc(audio).inits, 1);  // every stream is initialised once, at the lead scan
  EXPECT_EQ(Calc(video).anchors.size(), 0u);
}

TEST_F(ScanLoopTest, ARangeThatAddsNothingAndIsProposedAgainEndsTheSearch) {
  Open("navseek_es.m2v");
  SRStream* video = streams[0];
  const int64_t length = source->GetLength();
  // Past the end of the input: nothing can be found there.
  Calc(video).script = [&](int, const NavCollection&) {
    return Answer{kCalcScanRange, length + 10, TIME_NONE};
  };
  EXPECT_EQ(Search(), SPL::rc::kFail);
  EXPECT_LT(Calc(video).calls, 5);

  // Two ranges in turn, both read before: a cycle that adds nothing.
  NavScanerProcessor scan(&Root(), &parser);
  Calc(video).calls = 0;
  Calc(video).script = [&](int call, const NavCollection&) {
    return call % 2 ? Answer{kCalcScanRange, 0, 5'000} : Answer{kCalcScanRange, 5'000, 9'000};
  };
  NavSeekPosition target;
  EXPECT_EQ(scan.Search(target), SPL::rc::kFail);
  EXPECT_LT(Calc(video).calls, 12);
}

TEST_F(ScanLoopTest, AFollowerThatProposesAnEmptyRangeAgainEndsTheSearch) {
  Open("navseek_ps_open.mpg");
  const int64_t length = source->GetLength();
  Calc(Audio()).followScript = [&](int, const NavCollection&) {
    return Answer{kCalcScanRange, length, TIME_NONE};
  };
  EXPECT_EQ(Search(), SPL::rc::kFail);
  EXPECT_LT(Calc(Audio()).calls, 5);
}

TEST_F(ScanLoopTest, ATimestampFallBackLastsOneSearchAndBackwardTimestampsStay) {
  Open("navseek_ps_open.mpg");
  SRStream* video = Video();
  ASSERT_EQ(Root().TimeSource, NTS_PTS);
  // The calculator fails under timestamps: the search starts over by byte positions, and succeeds.
  std::vector<uint32_t> sources;
  Calc(video).script = [&](int, const NavCollection&) {
    sources.push_back(Root().TimeSource);
    return Answer{Root().TimeSource == NTS_PTS ? SPL::rc::kFail : SPL::Result{kCalcFinished}};
  };
  ASSERT_EQ(Search(), SPL::rc::kOk);
  EXPECT_EQ(sources, (std::vector<uint32_t>{NTS_PTS, NTS_NONE}));
  EXPECT_EQ(Calc(video).inits, 2);        // every calculator was initialised again
  EXPECT_EQ(Root().TimeSource, NTS_PTS);  // for this search only

  // No earlier group of pictures is an answer, not a reason to give up timestamps.
  Calc(video).script = [](int, const NavCollection&) { return Answer{kNavNotFound}; };
  NavScanerProcessor scan(&Root(), &parser);
  EXPECT_EQ(scan.PreviousGop(), kNavNotFound);
  EXPECT_EQ(Root().TimeSource, NTS_PTS);
  EXPECT_EQ(Root().PreviousGopMode, 1);

  // A calculator that finds the timestamps running backwards lowers the source itself: that stays.
  Calc(video).script = [&](int call, const NavCollection&) {
    if (call == 0) Root().TimeSource = NTS_NONE;
    return Answer{kCalcFinished};
  };
  Calc(video).calls = 0;
  ASSERT_EQ(Search(), SPL::rc::kOk);
  EXPECT_EQ(Root().TimeSource, NTS_NONE);
  // Unless the setting asks for timestamps at every search of a container.
  Root().NavigateByTimestamps = 1;
  Root().TimestampsUsable = 1;
  Calc(video).script = [](int, const NavCollection&) { return Answer{kCalcFinished}; };
  ASSERT_EQ(Search(), SPL::rc::kOk);
  EXPECT_EQ(Root().TimeSource, NTS_PTS);
  EXPECT_EQ(Root().PreviousGopMode, 0);
}

TEST_F(ScanLoopTest, TheReverseStepScansTheVideoStreamsOnly) {
  Open("navseek_ps_open.mpg");
  SRStream* video = Video();
  SRStream* audio = Audio();
  NavSeekPosition target;
  target.Set(kSeekByTime, 5'000'000);
  NavScanerProcessor scan(&Root(), &parser);
  ASSERT_EQ(scan.SearchReverse(target), SPL::rc::kOk);
  EXPECT_EQ(Calc(video).resets, 1);
  EXPECT_EQ(Calc(audio).resets, 1);
  EXPECT_EQ(Calc(video).calls, 2);            // the search, then the step
  EXPECT_EQ(Calc(audio).anchors.size(), 1u);  // followed in the search, not in the step
}

TEST_F(ScanLoopTest, AStepWithoutVideoFails) {
  Open("nav_ps_audio_8s.mpg");
  NavScanerProcessor scan(&Root(), &parser);
  EXPECT_EQ(scan.PreviousGop(), SPL::rc::kFail);
  EXPECT_EQ(NavScanerProcessor::SelectLeadStream(streams), streams[0]);
}

}  // namespace
