// The outside index as navigation reads it: duration and last number, the stream key, the interpolation
// searches, the neighbourhood walks and the groups of pictures it delimits.
#include "navigation/index/nav_index.h"

#include <gtest/gtest.h>

#include <memory>

#include "navigation/support/table_index_source.h"

namespace {

using namespace DMX;
using vqtest::TableIndexSource;

constexpr int64_t kFrame = 400'000;
constexpr int64_t kBytes = 10'000;

std::unique_ptr<TableIndexSource> Source(std::vector<TableIndexSource::Entry> entries) {
  return std::make_unique<TableIndexSource>(std::move(entries));
}

TEST(NavIndex, DurationAndLastNumberComeFromTheHighestOfTheLastTen) {
  auto entries = TableIndexSource::Pattern("IPPP", 100, kFrame, kBytes);
  // The last three carry the numbers 98, 100, 99 in index order.
  entries[97].number = 98;
  entries[98].number = 100;
  entries[99].number = 99;
  NavIndex index;
  ASSERT_TRUE(index.SetIndex(Source(entries)));
  EXPECT_EQ(index.GetLastNumber(), 100u);
  EXPECT_EQ(index.GetDuration(), entries[98].time);
  EXPECT_EQ(index.GetCount(), 100u);
  EXPECT_EQ(index.GetKey().stream_id, 0xE0);
  EXPECT_EQ(index.GetKey().byPid, 0);
}

TEST(NavIndex, StreamKeyAndRefusals) {
  auto source = Source(TableIndexSource::Pattern("IPPP", 8, kFrame, kBytes));
  source->hasPid = true;
  source->pid = 0x101;
  source->hasProgram = true;
  source->program = 3;
  source->hasStreamId = false;
  NavIndex index;
  ASSERT_TRUE(index.SetIndex(std::move(source)));
  EXPECT_EQ(index.GetKey().byPid, 1);
  EXPECT_EQ(index.GetKey().PID, 0x101u);
  EXPECT_EQ(index.GetKey().program, 3u);

  auto failing = Source(TableIndexSource::Pattern("IPPP", 8, kFrame, kBytes));
  failing->failKeyQueries = true;
  EXPECT_FALSE(index.SetIndex(std::move(failing)));
  EXPECT_EQ(index.GetKey().PID, 0x101u);  // the key stays as it was
  EXPECT_FALSE(index.HasIndex());         // and the refused object is not held

  // No entries: installed, duration 0, every search empty.
  ASSERT_TRUE(index.SetIndex(Source({})));
  EXPECT_TRUE(index.HasIndex());
  EXPECT_EQ(index.GetDuration(), 0);
  EXPECT_FALSE(index.FindByTime(0).present);
  EXPECT_FALSE(index.FindByNumber(5).present);
  ASSERT_TRUE(index.SetIndex(nullptr));
  EXPECT_FALSE(index.HasIndex());
}

TEST(NavIndex, FrameTypesIgnoreCase) {
  EXPECT_EQ(ParseIndexFrameType("I"), kIndexFrameI);
  EXPECT_EQ(ParseIndexFrameType("p"), kIndexFrameP);
  EXPECT_EQ(ParseIndexFrameType("b"), kIndexFrameB);
  EXPECT_EQ(ParseIndexFrameType("idr"), kIndexFrameIDR);
  EXPECT_EQ(ParseIndexFrameType(""), kIndexFrameOther);
  EXPECT_EQ(ParseIndexFrameType("IB"), kIndexFrameOther);
}

// Searching every picture's time and number, then settling on it in the collected neighbourhood, finds
// that picture and trims the list to the key picture that opens its group.
TEST(NavIndex, EveryPictureIsFoundAndItsGroupOpensTheList) {
  struct Case {
    const char* key;
    uint32_t keyType;
  };
  for (const Case c : {Case{"I", kIndexFrameI}, Case{"IDR", kIndexFrameIDR}}) {
    const auto entries = TableIndexSource::Pattern("IBBPBBPBBPBB", 60, kFrame, kBytes, c.key);
    NavIndex index;
    ASSERT_TRUE(index.SetIndex(Source(entries)));
    for (const auto& e : entries) {
      for (bool byNumber : {false, true}) {
        NavIndexEntryList list;
        const NavIndexEntry found = byNumber ? index.FindByNumber(e.number) : index.FindByTime(e.time);
        index.CollectNearby(found, &list, c.keyType);
        const auto r = byNumber ? list.FindAtOrBeforeNumber(e.number) : list.FindAtOrBeforeTime(e.time);
        ASSERT_TRUE(r) << e.number;
        EXPECT_EQ(r->number, e.number) << c.key << " " << byNumber;
        EXPECT_EQ(r->position, e.position);
        list.TrimToKey(*r, c.keyType);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().number, (e.number - 1) / 12 * 12 + 1) << e.number;
        EXPECT_EQ(list.front().frameType, c.keyType);
      }
    }
    // Between two pictures, the earlier one holds the time.
    NavIndexEntryList list;
    index.CollectNearby(index.FindByTime(5 * kFrame + 1), &list, c.keyType);
    EXPECT_EQ(list.FindAtOrBeforeTime(5 * kFrame + 1)->number, 6u);
  }
}

// An index whose times and numbers begin above the target (times counted from the stream's first
// timestamp, pictures numbered from 10): the target is the first entry's, not one groups of pictures on.
TEST(NavIndex, ATargetBeforeEveryEntryIsTheFirstEntrys) {
  auto entries = TableIndexSource::Pattern("IPPPPP", 24, kFrame, kBytes);
  for (auto& e : entries) {
    e.time += 3 * kFrame;
    e.number += 9;
  }
  NavIndex index;
  ASSERT_TRUE(index.SetIndex(Source(entries)));
  NavIndexEntryList list;
  index.CollectNearby(index.FindByTime(0), &list, kIndexFrameI);
  ASSERT_GT(list.size(), 1u);
  ASSERT_TRUE(list.FindAtOrBeforeTime(0));
  EXPECT_EQ(list.FindAtOrBeforeTime(0)->number, 10u);
  EXPECT_EQ(list.FindAtOrBeforeTime(0)->position, 0);
  EXPECT_EQ(list.FindAtOrBeforeNumber(1)->number, 10u);
}

TEST(NavIndex, SearchesEndOnIndexesThatDoNotGrowWithTheirPlace) {
  // Numbers far beyond the count, times running backwards.
  std::vector<TableIndexSource::Entry> entries;
  for (uint32_t i = 0; i < 50; ++i) {
    entries.push_back({int64_t{50 - i} * kFrame, 1000 + i * 7919 % 5000, int64_t{i} * kBytes, "I"});
  }
  NavIndex index;
  ASSERT_TRUE(index.SetIndex(Source(entries)));
  for (int64_t t : {int64_t{-5}, int64_t{0}, 7 * kFrame, INT64_MAX, INT64_MIN}) index.FindByTime(t);
  for (uint64_t n : {uint64_t{0}, uint64_t{1003}, UINT64_MAX}) index.FindByNumber(n);
  // Interpolation stays within its bounds whatever the keys.
  EXPECT_EQ(NavIndex::Interpolate(5, 5, 3, 5, 9), 3u);
  EXPECT_EQ(NavIndex::Interpolate(50, 0, 0, 100, 10), 5u);
}

TEST(NavIndex, GroupPairsEndAtTheNextKeyAndTheLastEntryMarksTheEnd) {
  const auto entries = TableIndexSource::Pattern("IPPP", 10, kFrame, kBytes);  // I at 0, 4, 8
  NavIndex index;
  ASSERT_TRUE(index.SetIndex(Source(entries)));
  NavIndexEntryList gop;
  NavIndexEntryList next;
  ASSERT_TRUE(index.CollectGopPair(index.GetEntry(5), &gop, &next, kIndexFrameI));
  ASSERT_EQ(gop.size(), 4u);
  EXPECT_EQ(gop.front().index, 4u);
  // Without a later key the last entry (index 9) only ends the next group.
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next.front().index, 8u);

  gop.clear();
  next.clear();
  ASSERT_TRUE(index.CollectGopPair(index.GetEntry(1), &gop, &next, kIndexFrameI));
  EXPECT_EQ(gop.size(), 4u);
  EXPECT_EQ(next.size(), 4u);
  EXPECT_EQ(next.front().index, 4u);
}

}  // namespace
