#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"

#include "stream_parsing/mpeg_audio/frame_sync_scan.h"

namespace SPL_AES {
namespace {

constexpr uint32_t kFramesAfterFirst = 6;  // seven frames in a row
// Without strict, at most this many sync words that hold no header are passed over in one run, so that a
// hostile buffer costs linear time.
constexpr uint32_t kMaxSkippedSyncs = 16;

enum class Run { kAgreed, kBroken, kOutOfData, kNoSync };

// Follows the frames from the candidate at first (its header parsed into firstHeader).
Run FollowFrames(const uint8_t* first, const AESHdr& firstHeader, const uint8_t* end, bool strict) {
  AESHdr previousHeader = firstHeader;
  AESHdr next;
  uint32_t count = 0;
  uint32_t skipped = 0;
  const uint8_t* from = first;  // one previous frame's size on from here the next frame is looked for
  for (;;) {
    if (end - (from + kSyncLength) < static_cast<int64_t>(previousHeader.frameSize)) return Run::kOutOfData;
    const uint8_t* expected = from + previousHeader.frameSize;
    // Strict runs look only where the next frame must begin: no search, so each candidate costs at most
    // seven header parses.
    const bool room = end - expected > int64_t{kMinRemaining};
    const uint8_t* unit = !strict                         ? FindFrameSync(expected, end, kMinRemaining)
                          : room && IsFrameSync(expected) ? expected
                                                          : nullptr;
    if (!unit) return strict && room ? Run::kBroken : Run::kNoSync;
    if (!next.Parse(unit, static_cast<uint32_t>(end - unit))) {
      if (strict || ++skipped > kMaxSkippedSyncs) return Run::kBroken;
      from = unit;  // go on one frame size past the unit, with the same previous frame
      continue;
    }
    if (next.Differs(previousHeader)) return Run::kBroken;
    if (++count >= kFramesAfterFirst) return Run::kAgreed;
    previousHeader = next;
    from = unit;
  }
}

}  // namespace

AESStreamDescriptor::AESStreamDescriptor(const AESStreamDescriptor& other) : BaseStreamDetector() {
  *this = other;
}

AESStreamDescriptor& AESStreamDescriptor::operator=(const AESStreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  header = other.header;
  return *this;
}

bool AESStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  resumePosition = nullptr;
  header.Reset();
  const uint8_t* end = data + size;
  bool firstCandidate = true;
  for (const uint8_t* candidate = FindFrameSync(data, end, kMinRemaining); candidate;
       candidate = FindFrameSync(candidate + kSyncLength, end, kMinRemaining)) {
    AESHdr first;
    if (!first.Parse(candidate, static_cast<uint32_t>(end - candidate))) continue;
    header = first;
    resumePosition = candidate;
    switch (FollowFrames(candidate, first, end, strict)) {
      case Run::kAgreed:
        SetDetected(true);
        return true;
      case Run::kOutOfData:
        return false;
      case Run::kNoSync:
        if (firstCandidate) resumePosition = data;
        return false;
      case Run::kBroken:
        break;
    }
    firstCandidate = false;
  }
  if (!header.IsValid()) resumePosition = nullptr;
  return false;
}

}  // namespace SPL_AES
