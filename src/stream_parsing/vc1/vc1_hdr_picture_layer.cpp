#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

#include "stream_parsing/vc1/vc1_rbdu_reader.h"
#include "stream_parsing/vc1/vc1_start_codes.h"

namespace SPL_VC1 {
namespace {

// The variable-length PTYPE of the advanced profile (SMPTE 421M, table 35): 0 P, 10 B, 110 I, 1110 BI,
// 1111 skipped.
constexpr VC1PictureType kPtypeByLeadingOnes[5] = {VC1PictureType::kP, VC1PictureType::kB, VC1PictureType::kI,
                                                   VC1PictureType::kBI, VC1PictureType::kSkipped};

// Frame coding mode, when INTERLACE is set (table 34): 0 progressive, 10 frame-interlaced, 11
// field-interlaced. A field-interlaced frame carries FPTYPE instead of PTYPE; reading runs on through its 1
// bits, so such a frame takes its type from the bits of FPTYPE and what follows.
void SkipFrameCodingMode(VC1RbduReader& bits) {
  if (!bits.Read(1)) return;
  while (!bits.Overrun() && bits.Read(1)) {
  }
}

VC1PictureType ReadPtype(VC1RbduReader& bits) {
  uint32_t ones = 0;
  while (ones < 4 && bits.Read(1)) ++ones;
  return kPtypeByLeadingOnes[ones];
}

}  // namespace

bool VC1HdrPictureLayer::Parse(const uint8_t*, uint32_t) { return false; }

bool VC1HdrPictureLayer::Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence) {
  Reset();
  if (!HasStartCode(data, size, start_code::kFrame) || !sequence.IsValid()) return false;
  VC1RbduReader bits;
  bits.Init(data + 4, size - 4);
  pictureType = VC1PictureType::kUnknown;
  if (sequence.PROFILE == uint8_t(VC1Profile::kAdvanced)) {
    if (sequence.INTERLACE) SkipFrameCodingMode(bits);
    pictureType = ReadPtype(bits);
    if (pictureType == VC1PictureType::kSkipped) return false;
  } else {
    // SMPTE 421M, 7.1.1.1 and 7.1.1.2.
    if (sequence.FINTERPFLAG) INTERPFRM = uint8_t(bits.Read(1));
    FRMCNT = uint8_t(bits.Read(2));
  }
  return SetValid(!bits.Overrun());
}

bool VC1HdrPictureLayer::IsReference(const VC1HdrPictureLayer* picture) {
  return picture->pictureType == VC1PictureType::kI || picture->pictureType == VC1PictureType::kP ||
         picture->pictureType == VC1PictureType::kSkipped;
}

}  // namespace SPL_VC1
