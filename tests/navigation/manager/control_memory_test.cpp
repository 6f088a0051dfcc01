// Running out of memory in the controls that an application may call at any moment: a seek with a stop, a
// rate change, a reverse-play step and a duration query on a growing input. Every allocation of each in
// turn is the first to fail. Nothing escapes; a refused control leaves the seeking state as it was; the same
// control with the heap back gives what a filter that never ran short gives; and every block comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "navigation/support/nav_driver.h"
#include "support/allocation_counter.h"
#include "support/media.h"

namespace {

using vqtest::MemoryByteSource;
using vqtest::NavDriver;

constexpr int64_t kSecond = 10'000'000;
constexpr int64_t kFrom = kSecond / 2;
constexpr int64_t kTo = 16 * kSecond / 10;
constexpr int64_t kStop = 24 * kSecond / 10;

// What a seek shows downstream: the passes it played and every output's timed ranges.
struct Outcome {
  std::vector<std::pair<int64_t, int64_t>> passes;
  std::vector<std::vector<std::pair<int64_t, int64_t>>> timed;  // (input position, time) per output
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "passes";
  for (const auto& [start, stop] : o.passes) *os << " [" << start << ", " << stop << ")";
  for (const auto& ranges : o.timed) {
    *os << "; " << ranges.size() << " timed";
    if (!ranges.empty()) *os << " from " << ranges.front().first << " at " << ranges.front().second;
  }
}

Outcome OutcomeOf(NavDriver& driver) {
  Outcome out;
  for (const NavDriver::Pass& p : driver.Passes()) out.passes.emplace_back(p.start, p.stop);
  for (auto& output : driver.Engine().Outputs()) {
    auto& ranges = out.timed.emplace_back();
    for (const vqtest::RecordedRange& r : output->sink.Ranges()) {
      if (r.time != SPL::TIME_NONE) ranges.emplace_back(r.position, r.time);
    }
  }
  return out;
}

// A connected filter over the clip; `growing`: navigation sees only its first third at first.
struct Filter {
  explicit Filter(const vqtest::Bytes& bytes, bool growing = false)
      : source(bytes), visible(bytes, {.available = growing ? static_cast<int64_t>(bytes.size() / 3) : -1}) {
    EXPECT_EQ(driver.Connect(source, {}, &visible), SPL::rc::kOk);
  }
  // Seeks the seeking state; the pass it asks for is left to the caller.
  SPL::Result Seek(int64_t start, int64_t stop = SPL::TIME_NONE) {
    int64_t s = start;
    int64_t e = stop;
    return driver.Seeking().SetPositions(
        &s, DMX::seeking::kAbsolutePositioning, &e,
        stop == SPL::TIME_NONE ? DMX::seeking::kNoPositioning : DMX::seeking::kAbsolutePositioning);
  }
  std::pair<int64_t, int64_t> Positions() {
    std::pair<int64_t, int64_t> p;
    driver.Seeking().GetPositions(&p.first, &p.second);
    return p;
  }

  MemoryByteSource source;
  MemoryByteSource visible;
  NavDriver driver;
};

// The allocations that call makes.
template <class Call>
long AllocationsOf(Call call) {
  vqtest::StartCountingAllocations();
  call();
  vqtest::StopCountingAllocations();
  return vqtest::AllocationsCounted();
}

// The call with every allocation after the first `allowed` failing; an exception that escapes fails the test.
template <class Call>
SPL::Result Starved(long allowed, Call call) {
  SPL::Result r = SPL::rc::kOk;
  vqtest::FailAllocationsAfter(allowed);
  try {
    r = call();
  } catch (...) {
    vqtest::StopFailingAllocations();
    ADD_FAILURE() << "an exception escaped when allocation " << allowed << " failed";
    return SPL::rc::kUnexpected;
  }
  vqtest::StopFailingAllocations();
  return r;
}

class ControlOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = vqtest::ReadFile(vqtest::Media("navseek_ps_open.mpg"));
    ASSERT_FALSE(bytes.empty());
    // The test framework keeps the room of its trace stack once made: made here, it is no leak later.
    SCOPED_TRACE(0);
    SCOPED_TRACE(0);
  }

  // What control() does from 0.5 s on a filter that never runs short: its allocations and what it plays.
  std::pair<long, Outcome> Truth(const std::function<SPL::Result(Filter&)>& control) {
    Filter truth(bytes);
    truth.driver.Start();
    EXPECT_EQ(truth.Seek(kFrom), SPL::rc::kOk);
    truth.driver.DropPending();
    truth.driver.ClearPasses();
    const long needed = AllocationsOf([&] { return control(truth); });
    truth.driver.RunPending();
    return {needed, OutcomeOf(truth.driver)};
  }

  vqtest::Bytes bytes;
};

TEST_F(ControlOutOfMemory, ASeekWithAStop) {
  const auto [needed, want] = Truth([](Filter& f) { return f.Seek(kTo, kStop); });
  ASSERT_GT(needed, 0);
  // Whatever fails, the starved filter gives every block back. Counted from the end of the run that never
  // ran short, which has made what the program makes only once.
  const long live = vqtest::LiveBlocks();
  ASSERT_FALSE(want.timed.at(0).empty());

  {
    Filter filter(bytes);
    filter.driver.Start();
    for (long allowed = 0; allowed < needed; ++allowed) {
      SCOPED_TRACE(allowed);
      ASSERT_EQ(filter.Seek(kFrom), SPL::rc::kOk);
      filter.driver.DropPending();
      filter.driver.ClearPasses();
      const auto before = filter.Positions();
      const SPL::Result r = Starved(allowed, [&] { return filter.Seek(kTo, kStop); });
      SCOPED_TRACE(r);
      if (SPL::Failed(r)) {
        EXPECT_EQ(r, SPL::rc::kOutOfMemory);
        EXPECT_EQ(filter.Positions(), before);  // taken back, as a refused seek is
        EXPECT_EQ(filter.driver.Pending(), nullptr);
        EXPECT_EQ(filter.driver.Registry().TimeSource, DMX::NTS_PTS);
        ASSERT_EQ(filter.Seek(kTo, kStop), SPL::rc::kOk);
      }
      filter.driver.RunPending();
      ASSERT_EQ(OutcomeOf(filter.driver), want);
    }
  }
  EXPECT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked";
}

TEST_F(ControlOutOfMemory, ARateChange) {
  const auto [needed, want] = Truth([](Filter& f) { return f.driver.Seeking().SetRate(2.0); });
  ASSERT_GT(needed, 0);
  const long live = vqtest::LiveBlocks();

  {
    Filter filter(bytes);
    filter.driver.Start();
    ASSERT_EQ(filter.Seek(kFrom), SPL::rc::kOk);
    for (long allowed = 0; allowed < needed; ++allowed) {
      SCOPED_TRACE(allowed);
      filter.driver.DropPending();
      filter.driver.ClearPasses();
      const SPL::Result r = Starved(allowed, [&] { return filter.driver.Seeking().SetRate(2.0); });
      if (SPL::Failed(r)) {
        EXPECT_EQ(r, SPL::rc::kOutOfMemory);
        // The rate is taken back, for the seeking state, the data path and the outputs.
        EXPECT_EQ(filter.driver.Seeking().GetSeekingRate(), 1.0);
        EXPECT_EQ(filter.driver.Seeking().GetRate(), 1.0);
        EXPECT_EQ(filter.driver.Engine().Host().rate, 1.0f);
        ASSERT_EQ(filter.driver.Seeking().SetRate(2.0), SPL::rc::kOk);
      }
      filter.driver.RunPending();
      ASSERT_EQ(OutcomeOf(filter.driver), want);
      ASSERT_EQ(filter.driver.Seeking().SetRate(1.0), SPL::rc::kOk);
    }
  }
  EXPECT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked";
}

TEST_F(ControlOutOfMemory, AReverseStep) {
  // Reverse play from 1.6 s: each try seeks there afresh, then the step at the end of the first pass. That
  // pass is opened (its segment committed, so that its end is the current seek's) and not played.
  const auto seekBackwards = [](Filter& f) {
    ASSERT_EQ(f.Seek(kTo), SPL::rc::kOk);
    f.driver.DropPending();
    f.driver.Manager().CommitSegment();
  };
  NavDriver::Pass want;
  std::vector<DMX::Naw_SEEK_POSITION> wantTimes;
  long needed = 0;
  {
    Filter truth(bytes);
    ASSERT_EQ(truth.driver.Seeking().SetRate(-1.0), SPL::rc::kOk);
    seekBackwards(truth);
    needed = AllocationsOf([&] { return truth.driver.Manager().EndOfStream(); });
    ASSERT_NE(truth.driver.Pending(), nullptr);
    want = *truth.driver.Pending();
    wantTimes = truth.driver.Registry().GetStreams().at(0)->PictureTimes;
  }
  ASSERT_GT(needed, 0);
  const long live = vqtest::LiveBlocks();

  {
    Filter filter(bytes);
    ASSERT_EQ(filter.driver.Seeking().SetRate(-1.0), SPL::rc::kOk);
    for (long allowed = 0; allowed < needed; ++allowed) {
      SCOPED_TRACE(allowed);
      seekBackwards(filter);
      SPL::Result r = Starved(allowed, [&] { return filter.driver.Manager().EndOfStream(); });
      if (r != SPL::rc::kOk) {
        // A failed step ends the outputs; the application's next seek plays backwards again.
        EXPECT_EQ(r, SPL::rc::kOutOfMemory);
        seekBackwards(filter);
        r = filter.driver.Manager().EndOfStream();
      }
      ASSERT_EQ(r, SPL::rc::kOk);
      ASSERT_NE(filter.driver.Pending(), nullptr);
      EXPECT_EQ(filter.driver.Pending()->start, want.start);
      EXPECT_EQ(filter.driver.Pending()->stop, want.stop);
      const auto& times = filter.driver.Registry().GetStreams().at(0)->PictureTimes;
      ASSERT_EQ(times.size(), wantTimes.size());
      for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i].time, wantTimes[i].time) << i;
        EXPECT_EQ(times[i].position, wantTimes[i].position) << i;
      }
    }
  }
  EXPECT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked";
}

TEST_F(ControlOutOfMemory, ADurationQueryOnAGrowingInput) {
  int64_t want = 0;
  long needed = 0;
  {
    Filter truth(bytes, true);
    truth.visible.GrowTo(static_cast<int64_t>(bytes.size()));
    needed = AllocationsOf([&] { return truth.driver.Seeking().GetDuration(&want); });
  }
  ASSERT_GT(needed, 0);
  ASSERT_GT(want, 2 * kSecond);
  const long live = vqtest::LiveBlocks();
  for (long allowed = 0; allowed < needed; ++allowed) {
    SCOPED_TRACE(allowed);
    {
      Filter filter(bytes, true);
      filter.visible.GrowTo(static_cast<int64_t>(bytes.size()));
      int64_t duration = 0;
      // The query never fails for the heap: the analysis cut short counts as not made.
      EXPECT_EQ(Starved(allowed, [&] { return filter.driver.Seeking().GetDuration(&duration); }),
                SPL::rc::kOk);
      // The next query analyses the new part again.
      ASSERT_EQ(filter.driver.Seeking().GetDuration(&duration), SPL::rc::kOk);
      ASSERT_EQ(duration, want);
    }
    ASSERT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked";
  }
}

}  // namespace
