// Drives a processor over an input as the engine's data parser and the navigation parser do: chunks of
// given sizes are appended to a window, the processed bytes dropped, carried-over bytes skipped, and the
// rest presented to the final pass at the end. Used by the container tests to cut inputs every which way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream_parsing/core/parser_processor.h"

namespace vqtest {

// Returns the size of the next chunk (at least 1).
using ChunkSizer = std::function<uint32_t()>;

struct ChunkPlan {
  std::string name;
  ChunkSizer sizer;
};

ChunkSizer FixedChunks(uint32_t size);
// Sizes from 1 to max, from a fixed seed, so that a failure repeats.
ChunkSizer RandomChunks(uint32_t max, uint32_t seed);
// A table of plans: whole input, single bytes (when small enough to be quick), odd sizes and random ones.
std::vector<ChunkPlan> StandardChunkPlans(bool withSingleBytes);

void FeedInChunks(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                  const ChunkSizer& sizer);

}  // namespace vqtest
