/*
 * Appends to and joins byte vectors by copying in the order given; joining no parts gives an empty
 * vector.
 */
#include "support/bytes.h"

namespace vqtest {

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

void Append(Bytes& out, const Bytes& bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vqtest
