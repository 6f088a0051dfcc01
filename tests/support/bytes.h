// The byte vector that every test builder returns, appending to one and joining several into one stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vqtest {

using Bytes = std::vector<uint8_t>;

// Append byte by byte: inserting the range of a brace list into a vector trips a false overflow warning of
// GCC at -O3.
void Append(Bytes& out, std::initializer_list<uint8_t> bytes);
void Append(Bytes& out, const Bytes& bytes);

// The parts, one after the other.
Bytes Concat(const std::vector<Bytes>& parts);

}  // namespace vqtest
