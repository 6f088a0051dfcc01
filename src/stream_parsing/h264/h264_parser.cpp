#include "stream_parsing/h264/h264_parser.h"

#include <algorithm>

namespace SPL_H264 {

const uint8_t* H264Parser::FindNext() {
  const uint32_t margin = ScanMargin();
  const uint32_t size = GetSize();
  const uint32_t position = GetPosition();
  if (size <= margin || position >= size - margin) return nullptr;
  const uint8_t* const data = GetData();
  const uint8_t* const from = data + position;
  const uint8_t* const limit = data + (size - margin);  // a unit may begin only before this
  // The 01 of a prefix that begins before limit lies before limit + 3 (and inside the data).
  const uint8_t* const searchEnd = std::min(data + size, limit + 3);
  if (const uint8_t* prefix = FindStartCodePrefix(from, searchEnd)) {
    const uint8_t* unit = prefix > from && prefix[-1] == 0 ? prefix - 1 : prefix;
    if (unit < limit) {
      SetPosition(uint32_t(unit - data) + kStartCodeLength);
      return unit;
    }
  }
  SetPosition(size - margin);
  return nullptr;
}

}  // namespace SPL_H264
