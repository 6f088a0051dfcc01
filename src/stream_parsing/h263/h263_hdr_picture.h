// The picture header of an H.263 picture (ITU-T H.263, 5.1), with the extended picture type (PLUSPTYPE) of
// version 2 and later, and the picture size and frame duration that follow from it. A plain value: the header
// stage owns one, the probe another, and registry and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_H263 {

// Source format of PTYPE bits 6-8 and of OPPTYPE bits 1-3 (ITU-T H.263, table 6 and 5.1.4.1).
enum class H263SourceFormat : uint8_t {
  kForbidden = 0,
  kSubQcif = 1,
  kQcif = 2,
  kCif = 3,
  k4Cif = 4,
  k16Cif = 5,
  kCustom = 6,    // OPPTYPE only; reserved in PTYPE
  kExtended = 7,  // PTYPE only: PLUSPTYPE follows
};

enum class H263PictureType : uint32_t {
  kUnknown = 0,
  kI = 1,
  kP = 2,
  kImprovedPB = 3,
  kB = 4,
  kEI = 5,
  kEP = 6,
};

class H263HdrPicture : public SPL::BaseHeaderSimple {
 public:
  // True when p (4 bytes readable) starts with the 22-bit picture start code 0000 0000 0000 0000 1000 00.
  static bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; }

  virtual bool Parse(const uint8_t* data, uint32_t size);

  // Luminance size in pixels; 0 when the header does not tell it.
  uint32_t GetWidth() const;
  uint32_t GetHeight() const;
  // 100-ns units per picture: from the custom picture clock when one is in force, else 29.97 Hz.
  uint32_t GetFrameDuration() const;

  uint8_t TR = 0;
  // PTYPE
  uint8_t splitScreenIndicator = 0;
  uint8_t documentCameraIndicator = 0;
  uint8_t fullPictureFreezeRelease = 0;
  uint8_t sourceFormat = 0;
  uint8_t pictureCodingType = 0;
  uint8_t unrestrictedMotionVector = 0;
  uint8_t syntaxBasedArithmeticCoding = 0;
  uint8_t advancedPrediction = 0;
  uint8_t pbFrames = 0;
  // PLUSPTYPE
  uint8_t UFEP = 0;
  uint8_t opptypeSourceFormat = 0;
  uint8_t customPCF = 0;
  uint8_t opptypeUnrestrictedMotionVector = 0;
  uint8_t opptypeSyntaxBasedArithmeticCoding = 0;
  uint8_t opptypeAdvancedPrediction = 0;
  uint8_t advancedIntraCoding = 0;
  uint8_t deblockingFilter = 0;
  uint8_t sliceStructured = 0;
  uint8_t referencePictureSelection = 0;
  uint8_t independentSegmentDecoding = 0;
  uint8_t alternativeInterVLC = 0;
  uint8_t modifiedQuantization = 0;
  uint8_t mpptypePictureTypeCode = 0;
  uint8_t referencePictureResampling = 0;
  uint8_t reducedResolutionUpdate = 0;
  uint8_t roundingType = 0;
  // CPFMT, EPAR
  uint8_t parCode = 0;
  uint16_t PWI = 0;
  uint16_t PHI = 0;
  uint8_t parWidth = 0;
  uint8_t parHeight = 0;
  // CPCFC
  uint8_t clockConversionCode = 0;
  uint8_t clockDivisor = 0;
  H263PictureType pictureType = H263PictureType::kUnknown;

 private:
  // The size and clock that OPPTYPE set, which stay in force for pictures with UFEP 0 (5.1.4.1).
  bool HasOpptype() const;
};

}  // namespace SPL_H263
