/*
 * Reads an H.263 picture header bit by bit into the record's fields, then derives picture size and
 * frame duration from them on request. Parse takes one of two layouts, chosen by the source format
 * in PTYPE: the short baseline one, or the extended one with optional OPPTYPE fields. The getters
 * read only stored fields, so their answers belong to the last Parse on the same object, plus
 * whatever OPPTYPE values it left untouched.
 */
#include "stream_parsing/h263/h263_hdr_picture.h"

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_H263 {
namespace {

// Indexed by source format code, so 2 gives 176 x 144; entry 0 only fills the place of the
// forbidden code.
constexpr uint32_t kStandardWidth[] = {0, 128, 176, 352, 704, 1408};
constexpr uint32_t kStandardHeight[] = {0, 96, 144, 288, 576, 1152};
constexpr uint8_t kExtendedPar = 15;
constexpr uint32_t kDefaultFrameDuration = 333'666;  // 30000/1001 Hz

// Guards the table lookups: codes 6 and 7 would index past the six entries.
bool IsStandardFormat(uint8_t format) { return format >= 1 && format <= 5; }

}  // namespace

// ITU-T H.263, 5.1.1 to 5.1.7.
bool H263HdrPicture::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // The size test must come first, because the start code check reads the bytes without knowing
  // their count.
  if (size < 4 || !IsStartCode(data)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(22);
  TR = uint8_t(bits.Read(8));
  if (bits.Read(2) != 0b10) return false;
  splitScreenIndicator = uint8_t(bits.ReadBit());
  documentCameraIndicator = uint8_t(bits.ReadBit());
  fullPictureFreezeRelease = uint8_t(bits.ReadBit());
  sourceFormat = uint8_t(bits.Read(3));
  // After this test the code is 1 to 5 or 7, so whatever is not extended is a standard size.
  if (sourceFormat == uint8_t(H263SourceFormat::kForbidden) ||
      sourceFormat == uint8_t(H263SourceFormat::kCustom))
    return false;

  const bool plus = sourceFormat == uint8_t(H263SourceFormat::kExtended);
  if (!plus) {
    pictureCodingType = uint8_t(bits.ReadBit());
    unrestrictedMotionVector = uint8_t(bits.ReadBit());
    syntaxBasedArithmeticCoding = uint8_t(bits.ReadBit());
    advancedPrediction = uint8_t(bits.ReadBit());
    pbFrames = uint8_t(bits.ReadBit());
    pictureType = pictureCodingType ? H263PictureType::kP : H263PictureType::kI;
    bits.Skip(5);  // PQUANT
  } else {
    UFEP = uint8_t(bits.Read(3));
    if (UFEP == 1) {  // OPPTYPE, 5.1.4.2
      opptypeSourceFormat = uint8_t(bits.Read(3));
      customPCF = uint8_t(bits.ReadBit());
      opptypeUnrestrictedMotionVector = uint8_t(bits.ReadBit());
      opptypeSyntaxBasedArithmeticCoding = uint8_t(bits.ReadBit());
      opptypeAdvancedPrediction = uint8_t(bits.ReadBit());
      advancedIntraCoding = uint8_t(bits.ReadBit());
      deblockingFilter = uint8_t(bits.ReadBit());
      sliceStructured = uint8_t(bits.ReadBit());
      referencePictureSelection = uint8_t(bits.ReadBit());
      independentSegmentDecoding = uint8_t(bits.ReadBit());
      alternativeInterVLC = uint8_t(bits.ReadBit());
      modifiedQuantization = uint8_t(bits.ReadBit());
      if (bits.Read(4) != 0b1000) return false;
    }
    // MPPTYPE, 5.1.4.3
    mpptypePictureTypeCode = uint8_t(bits.Read(3));
    referencePictureResampling = uint8_t(bits.ReadBit());
    reducedResolutionUpdate = uint8_t(bits.ReadBit());
    roundingType = uint8_t(bits.ReadBit());
    // The enum keeps 0 for unknown, hence the shift by one: code 0 becomes kI, 3 becomes kB, and
    // the codes 6 and 7 become kUnknown.
    pictureType =
        mpptypePictureTypeCode <= 5 ? H263PictureType(mpptypePictureTypeCode + 1) : H263PictureType::kUnknown;
    if (bits.Read(3) != 0b001) return false;
  }

  // Both layouts meet here: CPM follows PQUANT in the baseline header and PLUSPTYPE in the
  // extended one.
  if (bits.ReadBit()) bits.Skip(2);  // CPM, PSBI

  if (plus && UFEP == 1) {
    if (opptypeSourceFormat == uint8_t(H263SourceFormat::kCustom)) {  // CPFMT, 5.1.5
      parCode = uint8_t(bits.Read(4));
      PWI = uint16_t(bits.Read(9));
      if (!bits.ReadBit()) return false;
      PHI = uint16_t(bits.Read(9));
      if (parCode == kExtendedPar) {  // EPAR, 5.1.6
        parWidth = uint8_t(bits.Read(8));
        parHeight = uint8_t(bits.Read(8));
      }
    }
    if (customPCF) {  // CPCFC, 5.1.7
      clockConversionCode = uint8_t(bits.ReadBit());
      clockDivisor = uint8_t(bits.Read(7));
    }
  }
  // The reads above are not checked one by one; a header that ran past size is turned down here.
  return SetValid(!bits.Overrun());
}

// OPPTYPE's source format is never 0 once one was read; pictures with UFEP 0 inherit it (and CPFMT and CPCFC)
// from the last picture that carried them, which the record still holds.
bool H263HdrPicture::HasOpptype() const {
  // The first test keeps a baseline picture from using a size or clock left by an earlier extended
  // one.
  return sourceFormat == uint8_t(H263SourceFormat::kExtended) && opptypeSourceFormat != 0;
}

uint32_t H263HdrPicture::GetWidth() const {
  if (IsStandardFormat(sourceFormat)) return kStandardWidth[sourceFormat];
  if (!HasOpptype()) return 0;
  if (IsStandardFormat(opptypeSourceFormat)) return kStandardWidth[opptypeSourceFormat];
  // Width is coded minus one but height is not: PWI 43 gives 176, PHI 36 gives 144.
  if (opptypeSourceFormat == uint8_t(H263SourceFormat::kCustom)) return (uint32_t(PWI) + 1) * 4;
  return 0;
}

uint32_t H263HdrPicture::GetHeight() const {
  if (IsStandardFormat(sourceFormat)) return kStandardHeight[sourceFormat];
  if (!HasOpptype()) return 0;
  if (IsStandardFormat(opptypeSourceFormat)) return kStandardHeight[opptypeSourceFormat];
  if (opptypeSourceFormat == uint8_t(H263SourceFormat::kCustom)) return uint32_t(PHI) * 4;
  return 0;
}

// The custom picture clock is 1.8 MHz / (clock divisor x (1000 or 1001)) (5.1.7); a picture lasts
// divisor x F / 1.8 MHz, computed exactly before the one truncation so that 24000/1001 Hz stays 417,083.
uint32_t H263HdrPicture::GetFrameDuration() const {
  if (!HasOpptype() || !customPCF || clockDivisor == 0) return kDefaultFrameDuration;
  const uint64_t f = clockConversionCode ? 1001 : 1000;
  // Divisor 75 with factor 1001 gives 750,750,000,000 / 1,800,000 = 417,083; the product needs 64
  // bits.
  return uint32_t(uint64_t(10'000'000) * clockDivisor * f / 1'800'000);
}

}  // namespace SPL_H263
