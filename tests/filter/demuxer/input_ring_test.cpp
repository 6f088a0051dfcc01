#include "filter/demuxer/input_ring.h"

#include <gtest/gtest.h>

namespace {

TEST(InputRing, HoldsTheInitDataOrTwoSecondsOfTheStreamAndNeverFewerThanItsFloor) {
  struct Case {
    uint32_t initDataLength;
    uint32_t bitrate;
    int32_t buffers;
  };
  for (const Case& c : {
           Case{4'194'304, 6'000'000, 64},     // the init data is more than two seconds
           Case{4'194'304, 160'000'000, 305},  // two seconds, counted at ten megabytes a second
           Case{65'536, 0, 8},                 // no rate known: the floor, not one buffer
           Case{0, 96'000, 8},                 // a low-rate stream: the floor, not none
           Case{0xFFFFFFFF, 0, 65'535},        // the largest setting does not overflow
       }) {
    EXPECT_EQ(DMX::InputBufferCount(c.initDataLength, c.bitrate), c.buffers)
        << c.initDataLength << " " << c.bitrate;
  }
}

TEST(InputRing, AWindowAtItsBoundStillLeavesTheBuffersAWrapNeeds) {
  // A window of at most the bound, plus the buffer appended next, reaches the ring's end in at most half the
  // ring: moving it to the start needs no more buffers than lie before it.
  for (uint32_t count : {8u, 9u, 64u, 305u}) {
    const uint32_t size = 65'536;
    const uint32_t tail = DMX::MaxPendingWindow(count, size) + size;
    const uint32_t needed = (tail + size - 1) / size;
    const uint32_t before = count - needed;
    EXPECT_LE(needed, before) << count;
  }
}

}  // namespace
