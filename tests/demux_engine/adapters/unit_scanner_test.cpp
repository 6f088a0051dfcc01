// The H.264 adapter's unit scan over payloads of every length around the widths its fast test reads at
// once: a start code at any offset is found, once and where it begins, and two zero bytes that begin none
// make no unit, in coded-looking bytes with lone zeros everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demux_engine/adapters/unit_scanner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes without two zeros in a row, but with a lone zero every few bytes, as coded slice data has.
Bytes Filler(uint32_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i)
    bytes[i] = (i + seed) % 5 == 0 ? 0x00 : static_cast<uint8_t>(0x41 + (i * 7 + seed) % 90);
  return bytes;
}

// The positions of the units a scanner finds in the payloads given, one after another in the input. The
// adapter's way (PassOver first, Scan for what it leaves) must find what Scan alone finds.
std::vector<int64_t> UnitsIn(const std::vector<Bytes>& payloads) {
  DMX::UnitScanner alone;
  DMX::UnitScanner passing;
  std::vector<int64_t> units;
  std::vector<int64_t> passed;
  int64_t position = 0;
  for (const Bytes& payload : payloads) {
    const auto size = static_cast<uint32_t>(payload.size());
    alone.Scan(position, payload.data(), size, [&](int64_t at, const uint8_t*, uint32_t) {
      units.push_back(at);
      return true;
    });
    if (!passing.PassOver(position, payload.data(), size)) {
      passing.Scan(position, payload.data(), size, [&](int64_t at, const uint8_t*, uint32_t) {
        passed.push_back(at);
        return true;
      });
    }
    position += static_cast<int64_t>(size);
  }
  EXPECT_EQ(units, passed);
  return units;
}

TEST(UnitScannerTest, FindsAStartCodeAtEveryOffsetOfEveryLength) {
  for (const uint32_t len :
       {3u, 4u, 16u, 17u, 18u, 31u, 32u, 33u, 63u, 64u, 65u, 66u, 100u, 127u, 128u, 129u, 184u, 200u, 300u}) {
    for (uint32_t at = 0; at + 3 <= len; ++at) {
      SCOPED_TRACE(testing::Message() << "length " << len << ", prefix at " << at);
      Bytes payload = Filler(len, at);
      const Bytes tail = Filler(40, at + 1);
      // A byte before the prefix that is not zero: the unit begins at the prefix, not one byte earlier.
      if (at > 0) payload[at - 1] = 0x5A;
      payload[at] = 0x00;
      if (at + 1 < len) payload[at + 1] = 0x00;
      if (at + 2 < len) payload[at + 2] = 0x01;
      if (at + 3 < len) payload[at + 3] = 0x09;
      Bytes next = tail;
      next[0] = at + 3 < len ? 0x5A : 0x09;  // completes a prefix that the payload's end cuts
      EXPECT_EQ(UnitsIn({payload, next}), std::vector<int64_t>{at});
    }
  }
}

// The held last bytes of a payload with the next one's first: a prefix that the boundary cuts after its
// first or second zero is found where it begins, also behind a payload with no other zero pair.
TEST(UnitScannerTest, FindsAPrefixThatTheBoundaryCuts) {
  static constexpr uint8_t kPrefix[] = {0x00, 0x00, 0x01, 0x09};
  for (const uint32_t len : {3u, 17u, 65u, 184u}) {
    for (const uint32_t cut : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "length " << len << ", cut after " << cut);
      Bytes payload = Filler(len, cut);
      Bytes next = Filler(40, cut + 1);
      if (len > cut) payload[len - cut - 1] = 0x5A;
      for (uint32_t i = 0; i < 4; ++i) (i < cut ? payload[len - cut + i] : next[i - cut]) = kPrefix[i];
      EXPECT_EQ(UnitsIn({Filler(184, 7), payload, next}), std::vector<int64_t>{184 + len - cut});
    }
  }
}

TEST(UnitScannerTest, TwoZerosThatBeginNoStartCodeMakeNoUnit) {
  for (const uint32_t len : {17u, 65u, 184u}) {
    for (uint32_t at = 0; at + 3 <= len; ++at) {
      SCOPED_TRACE(testing::Message() << "length " << len << ", zeros at " << at);
      Bytes payload = Filler(len, at);
      if (at > 0) payload[at - 1] = 0x5A;
      payload[at] = 0x00;
      payload[at + 1] = 0x00;
      payload[at + 2] = 0x03;  // an escape (ISO/IEC 14496-10, 7.4.1)
      EXPECT_TRUE(UnitsIn({payload, Filler(40, at + 1)}).empty());
    }
  }
}

}  // namespace
