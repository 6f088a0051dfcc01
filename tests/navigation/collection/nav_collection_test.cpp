// Searches over a header collection: runs, gaps, markers, replacement at a key, and the edges of the map.
#include "navigation/collection/nav_collection.h"

#include <gtest/gtest.h>

#include "navigation/collection/nav_collection_visitor.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;
constexpr SPL::Result kFound = SPL::rc::kOk;
constexpr SPL::Result kNotFound = SPL::rc::kFalse;

// Builds a collection from (key, kind, time, contiguous) rows.
struct Row {
  int64_t key;
  uint32_t kind;
  int64_t time;
  bool contiguous;
};
class Collection : public NavCollection {
 public:
  explicit Collection(std::initializer_list<Row> rows) {
    for (const Row& r : rows) AddUnit(r.key, new NavCollectionUnit(r.key, r.kind, r.time), r.contiguous);
  }
  ~Collection() override { Clear(); }
  NavCollectionIterator At(int64_t key) { return find(key); }
};

TEST(NavCollection, EmptyCollection) {
  Collection c({});
  NavCollectionIterator out;
  for (bool advance : {false, true}) {
    EXPECT_EQ(c.FindNextOfKind(c.end(), &out, kUnitMpegPicture, advance), kNotFound);
    EXPECT_EQ(out, c.end());
    EXPECT_EQ(c.FindPrevOfKind(c.end(), &out, kUnitMpegPicture, advance), kNotFound);
    EXPECT_EQ(c.PrevDataUnit(c.end(), &out, advance), kNotFound);
    EXPECT_EQ(c.NextTimedUnit(c.end(), &out, advance), kNotFound);
  }
  bool contiguous = true;
  EXPECT_EQ(c.UnitAfter(5, &contiguous), c.end());
  EXPECT_FALSE(contiguous);
}

// Two runs: [10 marker, 20 picture, 30 GOP] and, after a gap, [40 picture (starts a run), 50 slice].
class Runs : public ::testing::Test {
 protected:
  Collection c{{10, kUnitScanMarker, TIME_NONE, false},
               {20, kUnitMpegPicture, 400, true},
               {30, kUnitMpegGop, TIME_NONE, true},
               {40, kUnitMpegPicture, 800, false},
               {50, kUnitH264Slice, 900, true}};
  NavCollectionIterator out;
};

TEST_F(Runs, ForwardSearchesStopAtTheGap) {
  // A run's first unit is examined without its flag when the search starts on it.
  EXPECT_EQ(c.FindNextOfKind(c.At(40), &out, kUnitMpegPicture, false), kFound);
  EXPECT_EQ(out->first, 40);
  // Moving, the search never steps onto a unit whose flag is clear: it stops on the unit before it.
  EXPECT_EQ(c.FindNextOfKind(c.At(20), &out, kUnitMpegPicture, true), kNotFound);
  EXPECT_EQ(out->first, 30);
  EXPECT_EQ(c.NextDataUnit(c.At(10), &out, false), kFound);
  EXPECT_EQ(out->first, 20);
  // Kind 2 is any picture.
  EXPECT_EQ(c.FindNextOfKind(c.At(40), &out, kUnitAnyPicture, true), kFound);
  EXPECT_EQ(out->first, 50);
  EXPECT_EQ(c.FindNextOfKind(c.At(10), &out, kUnitAnyPicture, false), kFound);
  EXPECT_EQ(out->first, 20);
  EXPECT_EQ(c.NextTimedUnit(c.At(20), &out, true), kNotFound);
  EXPECT_EQ(out->first, 30);
}

TEST_F(Runs, BackwardSearches) {
  // From the second unit of a run whose first is a marker.
  EXPECT_EQ(c.PrevDataUnit(c.At(20), &out, true), kNotFound);
  EXPECT_EQ(out->first, 10);
  EXPECT_EQ(c.FindPrevOfKind(c.At(20), &out, kUnitScanMarker, true), kFound);
  EXPECT_EQ(out->first, 10);
  // The kind search steps back out of a run's first unit without looking; the data search refuses.
  EXPECT_EQ(c.FindPrevOfKind(c.At(40), &out, kUnitMpegGop, true), kFound);
  EXPECT_EQ(out->first, 30);
  EXPECT_EQ(c.PrevDataUnit(c.At(40), &out, true), kNotFound);
  EXPECT_EQ(out->first, 40);
  // From the end with advance the search starts at the last unit.
  EXPECT_EQ(c.PrevTimedUnit(c.end(), &out, true), kFound);
  EXPECT_EQ(out->first, 50);
  EXPECT_EQ(c.FindPrevOfKind(c.begin(), &out, kUnitScanMarker, true), kNotFound);
}

TEST_F(Runs, ContiguityAndUnitAfter) {
  EXPECT_TRUE(c.IsContiguous(c.At(20), c.At(20)));
  EXPECT_TRUE(c.IsContiguous(c.At(20), c.At(40)));
  EXPECT_FALSE(c.IsContiguous(c.At(10), c.At(30)));
  EXPECT_FALSE(c.IsContiguous(c.At(30), c.end()));
  bool contiguous = false;
  EXPECT_EQ(c.UnitAfter(35, &contiguous)->first, 40);
  EXPECT_FALSE(contiguous);
  EXPECT_EQ(c.UnitAfter(20, &contiguous)->first, 30);
  EXPECT_TRUE(contiguous);
  EXPECT_EQ(c.UnitAfter(50, &contiguous), c.end());
  EXPECT_FALSE(contiguous);
}

TEST_F(Runs, ReplacementKeepsASetFlag) {
  c.AddUnit(30, new NavCollectionUnit(30, kUnitMpegSequence, TIME_NONE), false);
  EXPECT_TRUE(c.At(30)->second->contiguous);
  EXPECT_EQ(c.At(30)->second->kind, kUnitMpegSequence);
  c.AddUnit(40, new NavCollectionUnit(40, kUnitMpegPicture, 800), true);
  EXPECT_TRUE(c.At(40)->second->contiguous);
  EXPECT_EQ(c.size(), 5u);
}

// A typed unit reaches the visitor operation of its header; an untyped one VisitUnit.
struct FakeHeader {
  int value = 7;
};
struct Recorder : NavCollectionVisitor {
  void VisitUnit(int64_t key, NavCollectionUnit*) override { visited.push_back(key); }
  std::vector<int64_t> visited;
};

TEST(NavCollection, AcceptDispatchesByHeaderType) {
  Recorder recorder;
  NavCollectionUnit plain(1, kUnitPesPacket, 5);
  NavCollectionUnitTemplate<FakeHeader> typed(2, kUnitMpegAudio, TIME_NONE, FakeHeader{});
  plain.Accept(1, &recorder);
  typed.Accept(2, &recorder);
  EXPECT_EQ(recorder.visited, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(typed.header.value, 7);
}

}  // namespace
