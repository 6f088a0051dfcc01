#include "stream_parsing/vc1/vc1_stream_descriptor.h"

#include "stream_parsing/core/base_parser.h"

namespace SPL_VC1 {
namespace {

constexpr uint32_t kResumeTail = 100;

// Steps over the probed bytes unit by unit as the MPEG video scanner cuts them: a unit is a 00 00 01 with
// more than 10 bytes behind it, and the scan resumes one byte after it.
class UnitWalk {
 public:
  static constexpr uint32_t kMinRemaining = 10;

  UnitWalk(const uint8_t* data, uint32_t size) : next_(data), end_(data + size) {}

  const uint8_t* Next() {
    for (const uint8_t* p = SPL::BaseParser::FindStartCodePrefix(next_, end_); p;
         p = SPL::BaseParser::FindStartCodePrefix(p + 1, end_)) {
      if (uint32_t(end_ - p) <= kMinRemaining) break;
      next_ = p + 1;
      return p;
    }
    next_ = end_;
    return nullptr;
  }
  uint32_t SizeFrom(const uint8_t* unit) const { return uint32_t(end_ - unit); }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
};

}  // namespace

VC1StreamDescriptor::VC1StreamDescriptor(const VC1StreamDescriptor& other) : BaseStreamDetector() {
  *this = other;
}

VC1StreamDescriptor& VC1StreamDescriptor::operator=(const VC1StreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  sequenceLayer = other.sequenceLayer;
  entryPoint = other.entryPoint;
  pictureLayer = other.pictureLayer;
  return *this;
}

bool VC1StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  resumePosition = size > kResumeTail ? data + size - kResumeTail : data;
  sequenceLayer.Reset();
  entryPoint.Reset();
  pictureLayer.Reset();
  UnitWalk walk(data, size);

  const uint8_t* sequenceStart = walk.Next();
  while (sequenceStart && !sequenceLayer.Parse(sequenceStart, walk.SizeFrom(sequenceStart)))
    sequenceStart = walk.Next();
  if (!sequenceStart) return false;
  resumePosition = sequenceStart;

  const uint8_t* unit = walk.Next();
  while (unit && !entryPoint.Parse(unit, walk.SizeFrom(unit), sequenceLayer)) unit = walk.Next();
  if (!unit) return false;

  // The header bytes run from the sequence layer to the unit after the entry point.
  unit = walk.Next();
  if (!unit) return false;
  SetHeaderBytes(sequenceStart, uint32_t(unit - sequenceStart));

  // A coded frame; skipped frames fail the parse and are passed over.
  while (unit && !pictureLayer.Parse(unit, walk.SizeFrom(unit), sequenceLayer)) unit = walk.Next();
  if (!unit) return false;
  SetDetected(true);
  return true;
}

}  // namespace SPL_VC1
