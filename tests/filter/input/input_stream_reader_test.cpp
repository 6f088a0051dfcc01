// The synchronous reader that detection and navigation use: positions, reads bounded by the buffer, end of
// input counted exactly, and failures that change nothing.
#include "filter/input/input_stream_reader.h"

#include <gtest/gtest.h>

#include <numeric>

#include "filter/support/memory_reader.h"

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{1});
  return v;
}

TEST(InputStreamReader, ReadsAndCountsTheEndExactly) {
  vqtest::MemoryReader source(Bytes(10'000));
  DMX::InputStreamReader reader(&source);
  SPL::BufferSequential buffer(16'384);
  EXPECT_EQ(reader.GetLength(), 10'000);
  EXPECT_EQ(reader.GetAvailable(), 10'000);

  uint32_t count = 99;
  EXPECT_EQ(reader.Read(&buffer, 0, &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(source.Reads(), 0);

  EXPECT_EQ(reader.Read(&buffer, 8192, &count), S_OK);
  EXPECT_EQ(count, 8192u);
  EXPECT_EQ(reader.Read(&buffer, 4096, &count), S_FALSE);
  EXPECT_EQ(count, 1808u);
  EXPECT_EQ(reader.GetPosition(), 10'000);
  EXPECT_EQ(buffer.GetDataSize(), 10'000u);
  EXPECT_EQ(buffer.GetReadPtr()[9'999], static_cast<uint8_t>(10'000));

  EXPECT_FALSE(reader.SetPosition(INT64_MAX));
  EXPECT_EQ(reader.GetPosition(), 10'000);
  EXPECT_TRUE(reader.SetPosition(0));
  auto copy = reader.Clone();
  EXPECT_EQ(copy->GetPosition(), 0);
}

// A source still being written announces more than it has: a short read counts the bytes it has, not the
// zeros that stand for the rest of the announced length.
TEST(InputStreamReader, AShortReadOfAGrowingSourceCountsWhatIsThere) {
  vqtest::MemoryReader source(Bytes(10'000));
  source.SetVisible(6'000);
  source.StopReadsAtVisible();
  DMX::InputStreamReader reader(&source);
  SPL::BufferSequential buffer(16'384);
  EXPECT_EQ(reader.GetLength(), 10'000);
  EXPECT_EQ(reader.GetAvailable(), 6'000);
  uint32_t count = 0;
  EXPECT_EQ(reader.Read(&buffer, 8192, &count), S_FALSE);
  EXPECT_EQ(count, 6'000u);
  EXPECT_EQ(reader.GetPosition(), 6'000);
  EXPECT_EQ(buffer.GetDataSize(), 6'000u);
  // It grows: the next read goes on where the last one ended.
  source.SetVisible(10'000);
  EXPECT_EQ(reader.Read(&buffer, 4000, &count), S_OK);
  EXPECT_EQ(count, 4'000u);
  EXPECT_EQ(buffer.GetReadPtr()[6'000], static_cast<uint8_t>(6'001));
}

TEST(InputStreamReader, BoundedByTheBufferAndUnchangedByFailures) {
  vqtest::MemoryReader source(Bytes(10'000));
  DMX::InputStreamReader reader(&source);
  SPL::BufferSequential buffer(1000);
  uint32_t count = 0;
  EXPECT_EQ(reader.Read(&buffer, 5000, &count), S_OK);
  EXPECT_EQ(count, 1000u);

  source.FailReadAt(2000, E_ACCESSDENIED);
  buffer.Clear();
  reader.SetPosition(1500);
  EXPECT_EQ(reader.Read(&buffer, 1000, &count), E_ACCESSDENIED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer.GetDataSize(), 0u);
  EXPECT_EQ(reader.GetPosition(), 1500);
}

}  // namespace
