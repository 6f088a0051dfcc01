// VC-1 advanced-profile units written bit by bit from SMPTE 421M (sequence header 6.1, entry point 6.2,
// frame 7.1) and encapsulated as Annex E asks: the fixtures of every VC-1 test, since nothing here encodes
// VC-1.
#pragma once

#include <cstdint>
#include <vector>

namespace vqtest::vc1 {

struct SequenceHeader {
  uint32_t profile = 3;
  uint32_t level = 2;
  uint32_t colordiffFormat = 1;
  uint32_t maxCodedWidth = 359;   // (width / 2) - 1: 720
  uint32_t maxCodedHeight = 287;  // 576 lines
  bool interlace = false;
  bool displayExt = false;
  bool framerateFlag = false;
  bool framerateInd = false;
  uint32_t framerateNr = 0, framerateDr = 0, framerateExp = 0;
  uint32_t hrdBuckets = 0;  // 0: no HRD parameters
  std::vector<uint8_t> Build() const;
};

struct EntryPoint {
  bool extendedMv = false;
  bool codedSize = false;
  uint32_t codedWidth = 0, codedHeight = 0;
  bool rangeMapY = false, rangeMapUv = false;
  uint32_t rangeMapYValue = 0, rangeMapUvValue = 0;
  uint32_t hrdBuckets = 0;  // as many HRD_FULL bytes as the sequence header has buckets
  std::vector<uint8_t> Build() const;
};

enum class Ptype { kP, kB, kI, kBI, kSkipped };

// A frame: frame coding mode (when interlace: 0 progressive, 2 frame-interlaced), PTYPE, then payload bytes
// that contain runs of zeros, so that encapsulation inserts emulation-prevention bytes.
std::vector<uint8_t> Frame(Ptype type, bool interlace = false, uint32_t fcm = 0, uint32_t payload = 40);

std::vector<uint8_t> UserData(uint8_t code = 0x1F);
std::vector<uint8_t> EndOfSequence();

}  // namespace vqtest::vc1
