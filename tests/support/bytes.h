// The byte vector that every test builder returns, and joining several of them into one stream.
#pragma once

#include <cstdint>
#include <vector>

namespace vqtest {

using Bytes = std::vector<uint8_t>;

// The parts, one after the other.
Bytes Concat(const std::vector<Bytes>& parts);

}  // namespace vqtest
