// The ID3v2 tag that many .mp3 and .aac files carry in front of their first frame. It holds text and
// pictures, never audio, and its header says how long it is, so a raw audio input is read from the byte
// after it. A plain function over the caller's bytes.
#pragma once

#include <cstdint>

namespace SPL {

// The tag header (ID3v2.4.0 structure, 3.1): "ID3", a version whose two bytes are below FF, the flags and
// a 28-bit syncsafe size of what follows the header; a footer (flag bit 4, 3.4) repeats the header after
// the tag.
inline constexpr uint32_t kId3v2HeaderSize = 10;

// The whole tag's length in bytes, header and footer included, when data (size bytes) opens with an
// ID3v2 tag header; 0 otherwise.
constexpr uint32_t Id3v2TagSize(const uint8_t* data, uint32_t size) {
  if (size < kId3v2HeaderSize || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
  if (data[3] == 0xFF || data[4] == 0xFF) return 0;
  uint32_t length = 0;
  for (uint32_t i = 6; i < kId3v2HeaderSize; ++i) {
    if (data[i] & 0x80) return 0;  // a syncsafe byte keeps its top bit clear
    length = length << 7 | data[i];
  }
  constexpr uint8_t kFooterPresent = 0x10;
  return kId3v2HeaderSize + length + ((data[5] & kFooterPresent) ? kId3v2HeaderSize : 0);
}

}  // namespace SPL
