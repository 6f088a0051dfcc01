/*
 * Feeds a byte vector to a processor piecewise, with piece sizes drawn from interchangeable
 * sizers. The unprocessed tail of each call stays in a window and is presented again in front of
 * the next chunk, while bytes to skip are dropped before they reach the window. Whatever remains
 * at the end gets one final pass.
 */
#include "support/ps_feed.h"

#include <algorithm>
#include <memory>
#include <random>

namespace vqtest {

ChunkSizer FixedChunks(uint32_t size) {
  return [size] { return size; };
}

ChunkSizer RandomChunks(uint32_t max, uint32_t seed) {
  // Copies of the returned function share this engine, so they continue one sequence instead of
  // each restarting it.
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine, max] { return std::uniform_int_distribution<uint32_t>(1, max)(*engine); };
}

std::vector<ChunkPlan> StandardChunkPlans(bool withSingleBytes) {
  std::vector<ChunkPlan> plans = {
      {"whole", FixedChunks(UINT32_MAX)},    {"3 bytes", FixedChunks(3)},
      {"35 bytes", FixedChunks(35)},         {"187 bytes", FixedChunks(187)},
      {"2049 bytes", FixedChunks(2049)},     {"65536 bytes", FixedChunks(65536)},
      {"random to 64", RandomChunks(64, 1)}, {"random to 5000", RandomChunks(5000, 2)},
  };
  if (withSingleBytes) plans.push_back({"1 byte", FixedChunks(1)});
  return plans;
}

void FeedInChunks(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                  const ChunkSizer& sizer) {
  std::vector<uint8_t> window;
  size_t next = 0;
  uint64_t skip = 0;
  while (next < input.size()) {
    size_t n = std::min<size_t>(sizer(), input.size() - next);
    if (skip) {
      // With a skip of 50 and chunks of 35, the first chunk vanishes whole; the second loses 15
      // bytes and adds 20 to the window.
      const size_t skipped = std::min<uint64_t>(skip, n);
      next += skipped;
      n -= skipped;
      skip -= skipped;
      if (n == 0) continue;
    }
    window.insert(window.end(), input.begin() + static_cast<ptrdiff_t>(next),
                  input.begin() + static_cast<ptrdiff_t>(next + n));
    next += n;
    const int64_t position = static_cast<int64_t>(next - window.size());
    processor.Process(position, window.data(), static_cast<uint32_t>(window.size()), 0, 0);
    const uint32_t done = std::min<uint32_t>(processor.GetProcessed(), static_cast<uint32_t>(window.size()));
    window.erase(window.begin(), window.begin() + done);
    skip = processor.GetCarrySkip();
  }
  // Also true for an empty window with no skip, so no final pass runs without bytes.
  if (skip >= window.size()) return;
  processor.ProcessFinal(static_cast<int64_t>(next - window.size()), window.data(),
                         static_cast<uint32_t>(window.size()), 0);
}

}  // namespace vqtest
