// The sequential window, the blocked buffer's position records, and the clock-reference pair.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "stream_parsing/core/buffer_blocked.h"
#include "stream_parsing/core/buffer_sequential.h"
#include "stream_parsing/core/pair_time_position.h"

namespace SPL {
namespace {

// Writes n bytes counting up from first straight into the write area, then commits them so that
// they become readable. The free space is not checked here, so n must fit.
void Put(BufferSequential& b, uint32_t n, uint8_t first = 0) {
  for (uint32_t i = 0; i < n; ++i) b.GetWritePtr()[i] = static_cast<uint8_t>(first + i);
  b.Commit(n);
}

// Asking for 64 again leaves the 7 unread bytes and the read position alone. Any content is lost
// on the change to 32, and a capacity of 0 leaves no block, so the read pointer is null.
TEST(BufferSequential, AllocateKeepsContentOnlyForTheSameCapacity) {
  BufferSequential b(64);
  Put(b, 10);
  b.Skip(3);
  EXPECT_TRUE(b.Allocate(64));
  EXPECT_EQ(b.GetDataSize(), 7u);
  EXPECT_EQ(b.GetReadPtr()[0], 3);
  EXPECT_TRUE(b.Allocate(32));
  EXPECT_EQ(b.GetDataSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 32u);
  EXPECT_TRUE(b.Allocate(0));
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_EQ(b.GetReadPtr(), nullptr);
  EXPECT_EQ(b.GetFreeSpace(), 0u);
}

TEST(BufferSequential, SkipCommitAndCompactStayInsideTheBlock) {
  BufferSequential b(64);
  Put(b, 10);
  b.Skip(4);
  // Skipped bytes still take up room: 64 - 10 leaves 54 free. Compact moves the 6 unread bytes to
  // the front and so wins back the 4 skipped ones.
  EXPECT_EQ(b.GetFreeSpace(), 54u);
  b.Compact();
  EXPECT_EQ(b.GetFreeSpace(), 58u);
  EXPECT_EQ(b.GetReadPtr()[0], 4);
  // A skip beyond the data stops at its end rather than passing the write position.
  b.Skip(100);
  EXPECT_EQ(b.GetDataSize(), 0u);
  // A negative skip steps back over bytes already read. The block now holds 4 to 9, so three steps
  // back from the end uncover 7, 8 and 9.
  b.Skip(-3);
  EXPECT_EQ(b.GetDataSize(), 3u);
  EXPECT_EQ(b.GetReadPtr()[0], 7);
  // Going back stops at the start of the block. All 6 bytes return, but the 4 dropped by Compact
  // do not.
  b.Skip(-10);
  EXPECT_EQ(b.GetDataSize(), 6u);
  // Only the 58 free bytes can be committed, which fills the block to 64.
  b.Commit(1000);
  EXPECT_EQ(b.GetFreeSpace(), 0u);
  EXPECT_EQ(b.GetDataSize(), 64u);
  b.Clear();
  EXPECT_EQ(b.GetDataSize(), 0u);
  EXPECT_EQ(b.GetFreeSpace(), 64u);
}

TEST(BufferBlocked, MapsOffsetsToStreamPositions) {
  BufferBlocked b(1024);
  std::vector<uint8_t> bytes(150, 0xAB);
  b.Append(1000, bytes.data(), 100);
  b.Append(5000, bytes.data(), 50);
  EXPECT_EQ(b.GetStreamPosition(0), 1000);
  EXPECT_EQ(b.GetStreamPosition(99), 1099);
  EXPECT_EQ(b.GetStreamPosition(100), 5000);
  EXPECT_EQ(b.GetStreamPosition(149), 5049);
  // An offset equal to the data size belongs to no chunk and gives 0, the same value as a real
  // position 0, so callers must check offsets against the size.
  EXPECT_EQ(b.GetStreamPosition(150), 0);
  b.Consume(0);
  EXPECT_EQ(b.GetBlockCount(), 2u);
  // This takes the first chunk whole and 20 bytes of the second, so its record has to move on from
  // 5000 to 5020.
  b.Consume(120);
  EXPECT_EQ(b.GetBlockCount(), 1u);
  EXPECT_EQ(b.GetStreamPosition(0), 5020);
  EXPECT_EQ(b.GetDataSize(), 30u);
  b.Consume(30);
  EXPECT_EQ(b.GetBlockCount(), 0u);
}

TEST(BufferBlocked, ConsumingExactlyOneChunkRemovesItsRecord) {
  BufferBlocked b(1024);
  uint8_t bytes[8] = {};
  b.Append(10, bytes, 8);
  b.Append(100, bytes, 8);
  // The boundary case: a first record left behind with no bytes could still answer for offset 0,
  // which now belongs to position 100.
  b.Consume(8);
  EXPECT_EQ(b.GetBlockCount(), 1u);
  EXPECT_EQ(b.GetStreamPosition(0), 100);
}

TEST(BufferBlocked, AppendCompactsAndDropsWhatStillDoesNotFit) {
  BufferBlocked b(16);
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i);
  b.Append(0, bytes, 12);
  b.Consume(8);
  // Position 12 follows directly on the 12 bytes from position 0, so the existing record grows
  // instead of a second one being added.
  b.Append(12, bytes + 12, 4);  // a continuation: one record
  EXPECT_EQ(b.GetBlockCount(), 1u);
  // The block is filled to its end with 8 unread bytes at the back. Moving them to the front makes
  // room for exactly 8 more, and the records must still match: offset 7 is position 15, offset 8
  // is 100.
  b.Append(100, bytes, 8);  // needs the front: compacted
  EXPECT_EQ(b.GetDataSize(), 16u);
  EXPECT_EQ(b.GetReadPtr()[0], 8);
  EXPECT_EQ(b.GetStreamPosition(7), 15);
  EXPECT_EQ(b.GetStreamPosition(8), 100);
  b.Append(200, bytes, 1);  // no room at all: dropped, records consistent
  EXPECT_EQ(b.GetDataSize(), 16u);
  EXPECT_EQ(b.GetStreamPosition(16), 0);
  b.Reset();
  EXPECT_EQ(b.GetDataSize(), 0u);
  EXPECT_EQ(b.GetBlockCount(), 0u);
}

TEST(BufferBlocked, ManySmallChunksKeepTheirPositions) {
  BufferBlocked b(4096);
  uint8_t bytes[184] = {};
  for (int round = 0; round < 200; ++round) {
    b.Append(int64_t{round} * 188, bytes, 184);
    // 1000 is five chunks of 184 and 80 bytes, so consuming often cuts a record in the middle.
    if (b.GetDataSize() > 2000) b.Consume(1000);
  }
  // Every byte still maps back to packet p at offset o: position 188 p + 4 + o - 4.
  uint32_t size = b.GetDataSize();
  int64_t last = b.GetStreamPosition(static_cast<int32_t>(size - 1));
  EXPECT_EQ(last, 199 * 188 + 183);
  for (uint32_t i = 1; i < size; ++i) {
    const int64_t p0 = b.GetStreamPosition(static_cast<int32_t>(i - 1));
    const int64_t p1 = b.GetStreamPosition(static_cast<int32_t>(i));
    // Neighbouring bytes are one position apart, or they step from the last byte of one chunk, 183
    // past a multiple of 188, to the start of the next.
    EXPECT_TRUE(p1 == p0 + 1 || (p1 % 188 == 0 && p0 % 188 == 183)) << i;
  }
}

TEST(PairTimePosition, ValidOnlyWithBothValues) {
  PairTimePosition p;
  EXPECT_FALSE(p.IsValid());
  p.position = 100;
  EXPECT_FALSE(p.IsValid());
  // A time of 0 is a real value, so unset cannot be represented by 0.
  p.time = 0;
  EXPECT_TRUE(p.IsValid());
  p.Reset();
  EXPECT_FALSE(p.IsValid());
}

}  // namespace
}  // namespace SPL
