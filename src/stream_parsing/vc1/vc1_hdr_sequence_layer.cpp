/*
 * Decodes the VC-1 sequence header and derives a frame duration from it. Parse reads the two
 * profile bits, then hands the same bit reader to the helper for the simple/main or the advanced
 * form, and each helper goes on where the last read stopped. Running out of data is checked at the
 * end of Parse, so fields may already be filled when a header is rejected. GetFrameDuration works
 * later from the stored fields alone.
 */
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/vc1/vc1_start_codes.h"

namespace SPL_VC1 {
namespace {

using SPL::BitstreamReader;
using Seq = VC1HdrSequenceLayer;

constexpr uint8_t kMaxLevel = 4;
constexpr uint8_t kColorDiff420 = 1;
constexpr uint8_t kExtendedAspectRatio = 15;
constexpr uint32_t kDefaultFrameDuration = 333'333;
constexpr uint32_t kPalFrameDuration = 400'000;

// FRAMERATENR 1 to 7 (SMPTE 421M, table 8), in frames per second.
constexpr uint64_t kFrameRateNumerator[8] = {0, 24, 25, 30, 50, 60, 48, 72};

// For fields of up to 8 bits; the cast would cut a wider one, so those call Read directly.
uint8_t Bits(BitstreamReader& bits, uint32_t n) { return uint8_t(bits.Read(n)); }

// SMPTE 421M, Annex J.1.
void ReadSimpleMain(BitstreamReader& bits, Seq& s) {
  // These reads take 30 bits, which with the 2 of PROFILE make up the fixed 32-bit form.
  s.profileLowBits = Bits(bits, 2);
  s.FRMRTQ_POSTPROC = Bits(bits, 3);
  s.BITRTQ_POSTPROC = Bits(bits, 5);
  s.LOOPFILTER = Bits(bits, 1);
  s.reserved1 = Bits(bits, 1);
  s.MULTIRES = Bits(bits, 1);
  s.reserved2 = Bits(bits, 1);
  s.FASTUVMC = Bits(bits, 1);
  s.EXTENDED_MV = Bits(bits, 1);
  s.DQUANT = Bits(bits, 2);
  s.VSTRANSFORM = Bits(bits, 1);
  s.reserved3 = Bits(bits, 1);
  s.OVERLAP = Bits(bits, 1);
  s.SYNCMARKER = Bits(bits, 1);
  s.RANGERED = Bits(bits, 1);
  s.MAXBFRAMES = Bits(bits, 3);
  s.QUANTIZER = Bits(bits, 2);
  s.FINTERPFLAG = Bits(bits, 1);
  s.reserved4 = Bits(bits, 1);
}

// SMPTE 421M, 6.1.14: display extension with aspect ratio, frame rate and colour format.
void ReadDisplayExtension(BitstreamReader& bits, Seq& s) {
  s.DISP_HORIZ_SIZE = uint16_t(bits.Read(14));
  s.DISP_VERT_SIZE = uint16_t(bits.Read(14));
  s.ASPECT_RATIO_FLAG = Bits(bits, 1);
  if (s.ASPECT_RATIO_FLAG) {
    s.ASPECT_RATIO = Bits(bits, 4);
    if (s.ASPECT_RATIO == kExtendedAspectRatio) {
      s.ASPECT_HORIZ_SIZE = Bits(bits, 8);
      s.ASPECT_VERT_SIZE = Bits(bits, 8);
    }
  }
  s.FRAMERATE_FLAG = Bits(bits, 1);
  if (s.FRAMERATE_FLAG) {
    s.FRAMERATEIND = Bits(bits, 1);
    if (s.FRAMERATEIND) {
      s.FRAMERATEEXP = uint16_t(bits.Read(16));
    } else {
      s.FRAMERATENR = Bits(bits, 8);
      s.FRAMERATEDR = Bits(bits, 4);
    }
  }
  s.COLOR_FORMAT_FLAG = Bits(bits, 1);
  if (s.COLOR_FORMAT_FLAG) {
    s.COLOR_PRIM = Bits(bits, 8);
    s.TRANSFER_CHAR = Bits(bits, 8);
    s.MATRIX_COEF = Bits(bits, 8);
  }
}

// SMPTE 421M, 6.1.15: hrd_parameters(); 5 bits of bucket count always fit the 32-entry tables.
void ReadHrdParameters(BitstreamReader& bits, Seq& s) {
  s.HRD_NUM_LEAKY_BUCKETS = Bits(bits, 5);
  s.BIT_RATE_EXPONENT = Bits(bits, 4);
  s.BUFFER_SIZE_EXPONENT = Bits(bits, 4);
  // Stops early on truncated data; Parse then rejects the header for the overrun.
  for (uint32_t n = 0; n < s.HRD_NUM_LEAKY_BUCKETS && !bits.Overrun(); ++n) {
    s.HRD_RATE[n] = uint16_t(bits.Read(16));
    s.HRD_BUFFER[n] = uint16_t(bits.Read(16));
  }
}

// SMPTE 421M, 6.1: sequence_header() of the advanced profile.
bool ReadAdvanced(BitstreamReader& bits, Seq& s) {
  s.LEVEL = Bits(bits, 3);
  if (s.LEVEL > kMaxLevel) return false;
  s.COLORDIFF_FORMAT = Bits(bits, 2);
  if (s.COLORDIFF_FORMAT != kColorDiff420) return false;
  s.FRMRTQ_POSTPROC = Bits(bits, 3);
  s.BITRTQ_POSTPROC = Bits(bits, 5);
  s.POSTPROCFLAG = Bits(bits, 1);
  // Sizes stay as coded, in units of two less one: 1080 lines are stored as 539.
  s.MAX_CODED_WIDTH = uint16_t(bits.Read(12));
  s.MAX_CODED_HEIGHT = uint16_t(bits.Read(12));
  s.PULLDOWN = Bits(bits, 1);
  s.INTERLACE = Bits(bits, 1);
  s.TFCNTRFLAG = Bits(bits, 1);
  s.FINTERPFLAG = Bits(bits, 1);
  bits.Skip(1);  // reserved
  s.PSF = Bits(bits, 1);
  s.DISPLAY_EXT = Bits(bits, 1);
  if (s.DISPLAY_EXT) ReadDisplayExtension(bits, s);
  s.HRD_PARAM_FLAG = Bits(bits, 1);
  if (s.HRD_PARAM_FLAG) ReadHrdParameters(bits, s);
  return true;
}

}  // namespace

// Has to run before the form's reader, since it also zeroes FRMRTQ_POSTPROC, BITRTQ_POSTPROC and
// FINTERPFLAG, which both forms read. The other fields are not in the advanced header and so stay
// zero there.
void VC1HdrSequenceLayer::ClearSimpleMainFields() {
  profileLowBits = FRMRTQ_POSTPROC = BITRTQ_POSTPROC = 0;
  LOOPFILTER = reserved1 = MULTIRES = reserved2 = FASTUVMC = EXTENDED_MV = 0;
  VSTRANSFORM = reserved3 = OVERLAP = SYNCMARKER = RANGERED = 0;
  DQUANT = MAXBFRAMES = QUANTIZER = FINTERPFLAG = reserved4 = 0;
}

bool VC1HdrSequenceLayer::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasStartCode(data, size, start_code::kSequence)) return false;
  BitstreamReader bits(false);
  // The start-code check must come first: size is unsigned, so size - 4 would wrap for fewer than
  // 4 bytes.
  bits.Init(data + 4, size - 4);
  PROFILE = Bits(bits, 2);
  ClearSimpleMainFields();
  bool ok = false;
  switch (VC1Profile(PROFILE)) {
    case VC1Profile::kSimple:
    case VC1Profile::kMain:
      ReadSimpleMain(bits, *this);
      ok = true;
      break;
    case VC1Profile::kReserved:
      return false;
    case VC1Profile::kAdvanced:
      ok = ReadAdvanced(bits, *this);
      break;
  }
  return SetValid(ok && !bits.Overrun());
}

uint32_t VC1HdrSequenceLayer::GetFrameDuration() const {
  // The explicit rate wins: FRAMERATEEXP 799 means 800 / 32 = 25 frames per second, or 320,000,000
  // / 800 = 400,000 units.
  if (IsValid() && FRAMERATE_FLAG) {
    // FRAMERATEEXP codes (FRAMERATEEXP + 1) / 32 frames per second (6.1.14.4.4).
    if (FRAMERATEIND) return uint32_t(320'000'000.0 / (double(FRAMERATEEXP) + 1.0));
    if (FRAMERATENR >= 1 && FRAMERATENR <= 7 && (FRAMERATEDR == 1 || FRAMERATEDR == 2)) {
      const uint64_t d = FRAMERATEDR == 1 ? 1000 : 1001;
      // The first division truncates before the scaling: 24 with divisor code 2 gives 416,666,
      // then 417,082.
      return uint32_t(uint64_t(10'000'000) / kFrameRateNumerator[FRAMERATENR] * d / 1000);
    }
    // A rate code outside the table gets the default, without the guess from the picture height
    // below.
    return kDefaultFrameDuration;
  }
  // Without frame-rate information: 25 Hz for 576- and 288-line pictures, else 30 Hz.
  const uint32_t lines = 2u * MAX_CODED_HEIGHT + 2;
  // A coded height of 287 gives 576 lines and 143 gives 288. Invalid headers end up here too.
  return lines == 576 || lines == 288 ? kPalFrameDuration : kDefaultFrameDuration;
}

}  // namespace SPL_VC1
