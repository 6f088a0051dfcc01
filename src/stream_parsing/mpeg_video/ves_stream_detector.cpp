#include "stream_parsing/mpeg_video/ves_stream_detector.h"

#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/sequence_display_extension.h"
#include "stream_parsing/mpeg_video/start_code_scan.h"
#include "stream_parsing/mpeg_video/user_data.h"

namespace SPL_VES {
namespace {

// Steps from unit to unit over the probed bytes as the scanner does: a unit is a start code with more
// than kMinRemaining bytes behind it.
class UnitWalk {
 public:
  UnitWalk(const uint8_t* data, uint32_t size) : next_(data), end_(data + size) {}

  const uint8_t* Next() {
    const uint8_t* unit = FindStartCodePrefix(next_, end_, kMinRemaining);
    next_ = unit ? unit + kStartCodeLength : end_;
    return unit;
  }
  uint32_t SizeFrom(const uint8_t* unit) const { return static_cast<uint32_t>(end_ - unit); }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
};

constexpr uint32_t kResumeTail = 100;

// Steps over the sequence-level units that may stand between a sequence header and its first picture
// (repeated sequence headers and extensions, GOP headers, user data, sequence display extensions), in
// passes until one matches nothing. Returns the unit then in hand, or null when the data ran out.
const uint8_t* PassSequenceLevelUnits(UnitWalk& walk, const uint8_t* unit) {
  VESSeqHdr header;
  VESSeqExt extension;
  VESGop gop;
  VESHdrUserData userData;
  VESHdrSeqDisplayExt display;
  for (bool matched = true; matched;) {
    matched = false;
    // After a match the next unit is fetched and the following kinds are tried on it.
    auto step = [&](bool parsed) {
      if (!parsed) return true;
      matched = true;
      unit = walk.Next();
      return unit != nullptr;
    };
    if (!step(header.Parse(unit, walk.SizeFrom(unit), true)) ||
        !step(extension.Parse(unit, walk.SizeFrom(unit), true)) ||
        !step(gop.Parse(unit, walk.SizeFrom(unit), false)) ||
        !step(userData.Parse(unit, walk.SizeFrom(unit))) ||
        !step(display.Parse(unit, walk.SizeFrom(unit), true))) {
      return nullptr;
    }
  }
  return unit;
}

bool IsIOrP(const VESPictureHdr& picture) {
  return picture.pictureType == static_cast<uint32_t>(PictureType::kI) ||
         picture.pictureType == static_cast<uint32_t>(PictureType::kP);
}

}  // namespace

VESStreamDetector::VESStreamDetector(const VESStreamDetector& other) : BaseStreamDetector() { *this = other; }

VESStreamDetector& VESStreamDetector::operator=(const VESStreamDetector& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  sequenceHeader = other.sequenceHeader;
  sequenceExtension = other.sequenceExtension;
  pictureHeader = other.pictureHeader;
  pictureCodingExtension = other.pictureCodingExtension;
  return *this;
}

bool VESStreamDetector::Detect(const uint8_t* data, uint32_t size) {
  resumePosition = size > kResumeTail ? data + size - kResumeTail : data;
  sequenceHeader.Reset();
  sequenceExtension.Reset();
  UnitWalk walk(data, size);
  const uint8_t* unit = walk.Next();
  for (;;) {
    // A sequence header (strict), with its extension when one follows.
    while (unit && !sequenceHeader.Parse(unit, walk.SizeFrom(unit), true)) unit = walk.Next();
    if (!unit) return false;
    resumePosition = unit;
    const uint8_t* sequenceStart = unit;
    if (!(unit = walk.Next())) return false;
    if (sequenceExtension.Parse(unit, walk.SizeFrom(unit), true)) {
      if (!(unit = walk.Next())) return false;
      sequenceHeader.ApplyExtension(sequenceExtension);
    }
    SetHeaderBytes(sequenceStart, static_cast<uint32_t>(unit - sequenceStart));

    if (!(unit = PassSequenceLevelUnits(walk, unit))) return false;

    // The first picture must be one that decodes on its own or from what precedes: I or P.
    const bool picture = pictureHeader.Parse(unit, walk.SizeFrom(unit));
    unit = walk.Next();
    if (picture && IsIOrP(pictureHeader)) break;
  }

  SetDetected(true);
  for (; unit; unit = walk.Next()) {
    if (pictureCodingExtension.Parse(unit, walk.SizeFrom(unit))) break;
  }
  return true;
}

}  // namespace SPL_VES
