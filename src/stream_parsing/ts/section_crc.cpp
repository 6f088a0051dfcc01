/*
 * Computes the section CRC one byte at a time through a 256-entry table built at compile time.
 */
#include "stream_parsing/ts/section_crc.h"

#include <array>

namespace SPL_TS {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t SectionCRC(const uint8_t* data, uint32_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  // The register's top byte xored with the data byte picks the entry; zero size returns the
  // initial value.
  for (uint32_t i = 0; i < size; ++i) crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[i]];
  return crc;
}

}  // namespace SPL_TS
