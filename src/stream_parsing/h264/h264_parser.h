// The start-code scanner of H.264 byte streams (Annex B): a unit begins at 00 00 01, or at the leading
// zero of 00 00 00 01. Embedded by value in every H.264 processor and in the probe.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_H264 {

class H264Parser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 4;
  static constexpr uint32_t kMinRemaining = 8;
  // Every unit begins with a zero byte; the scanner keeps no state beyond its range and reads nothing
  // before the scan position, so that a reassembling processor scans chunks in place.
  static constexpr uint8_t kUnitLeadByte = 0x00;
  // The prefix search for coded H.264, in which 00 00 occurs only at a start code or an escape, and the
  // test that passes over a range without one.
  static const uint8_t* FindPrefix(const uint8_t* from, const uint8_t* end) {
    return FindStartCodePrefixSparse(from, end);
  }
  static const uint8_t* FindCandidate(const uint8_t* from, const uint8_t* end) {
    return FindSparseCandidate(from, end);
  }

  H264Parser() : BaseParserSimple(kStartCodeLength, kMinRemaining, kNoSyncByte, 0, 4) {}

  // The search for each prefix, then one step back over a fourth zero. Inline: it runs once per chunk,
  // which in a transport stream is 184 bytes.
  const uint8_t* FindNext() override {
    const uint32_t margin = ScanMargin();
    const uint32_t size = GetSize();
    const uint32_t position = GetPosition();
    if (size <= margin || position >= size - margin) return nullptr;
    const uint8_t* const data = GetData();
    const uint8_t* const from = data + position;
    const uint8_t* const limit = data + (size - margin);  // a unit may begin only before this
    // The 01 of a prefix that begins before limit lies before limit + 3 (and inside the data).
    const uint8_t* const searchEnd = data + size < limit + 3 ? data + size : limit + 3;
    if (const uint8_t* prefix = FindPrefix(from, searchEnd)) {
      const uint8_t* unit = prefix > from && prefix[-1] == 0 ? prefix - 1 : prefix;
      if (unit < limit) {
        SetPosition(uint32_t(unit - data) + kStartCodeLength);
        return unit;
      }
    }
    SetPosition(size - margin);
    return nullptr;
  }
  bool IsStartCode(const uint8_t* p) const override {
    return p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1));
  }
};

}  // namespace SPL_H264
