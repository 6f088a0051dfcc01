/*
 * Decides whether a buffer holds AC-3 by walking from sync frame to sync frame. Detect takes the
 * first sync word whose header parses as reference, then uses each frame's size to find the next
 * and compares the two headers. The public header follows the walk, so it can hold a parsed frame
 * even when Detect returns false.
 */
#include "stream_parsing/ac3/ac3_stream_descriptor.h"

#include "stream_parsing/ac3/sync_word_scan.h"

namespace SPL_AC3 {
namespace {

constexpr uint32_t kFramesAfterFirst = 6;  // seven frames in a row
constexpr uint32_t kResumeTail = 100;
constexpr uint32_t kHeaderBytes = 4;  // the frame is counted from behind its sync word and crc1

}  // namespace

AC3StreamDescriptor::AC3StreamDescriptor(const AC3StreamDescriptor& other) : BaseStreamDetector() {
  *this = other;
}

AC3StreamDescriptor& AC3StreamDescriptor::operator=(const AC3StreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  header = other.header;
  return *this;
}

bool AC3StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  resumePosition = size > kResumeTail ? data + size - kResumeTail : data;
  const uint8_t* end = data + size;
  const uint8_t* previous = FindSyncWord(data, end, kMinRemaining);
  // A chance 0B 77 in other data usually fails the header parse; the search then goes on four
  // bytes further.
  while (previous && !header.Parse(previous, static_cast<uint32_t>(end - previous))) {
    previous = FindSyncWord(previous + kSyncLength, end, kMinRemaining);
  }
  if (!previous) return false;

  uint32_t previousSize = header.frameSize;
  AC3Hdr next;
  for (uint32_t count = 0;;) {
    const uint8_t* expected = previous + previousSize;  // each frame stepped over by its own size
    // Strict runs look only where the next frame must begin.
    const bool room = end - expected > int64_t{kMinRemaining};
    const uint8_t* unit = !strict                        ? FindSyncWord(expected, end, kMinRemaining)
                          : room && IsSyncWord(expected) ? expected
                                                         : nullptr;
    if (!unit) return false;
    if (!next.Parse(unit, static_cast<uint32_t>(end - unit))) return false;
    if (next.Differs(header)) {
      if (strict) return false;
      header = next;
    } else {
      if (++count >= kFramesAfterFirst) break;
      // header is still the preceding frame's here. With 1536-byte frames the walk ends
      // successfully once fewer than 3072 bytes follow the unit's first four.
      if (end - (unit + kHeaderBytes) < 2 * int64_t{header.frameSize}) break;
      header = next;
    }
    previous = unit;
    previousSize = next.frameSize;
  }
  SetDetected(true);
  return true;
}

}  // namespace SPL_AC3
