/*
 * Writes VC-1 units field by field, so the order of the calls is the bitstream syntax. Headers and
 * frames are completed to whole bytes before encapsulation, which works on bytes and so has to
 * come last.
 */
#include "support/video2_vc1.h"

#include "support/video2_bits.h"

namespace vqtest::vc1 {

using video2::Encapsulate;
using vqtest::BitWriter;

std::vector<uint8_t> SequenceHeader::Build() const {
  BitWriter b;
  b.StartCode(0x0F).Put(profile, 2).Put(level, 3).Put(colordiffFormat, 2);
  b.Put(3, 3).Put(31, 5).Bit(false);  // FRMRTQ_POSTPROC, BITRTQ_POSTPROC, POSTPROCFLAG
  b.Put(maxCodedWidth, 12).Put(maxCodedHeight, 12);
  b.Bit(false).Bit(interlace).Bit(false).Bit(false).Bit(true).Bit(false);  // ..., reserved, PSF
  b.Bit(displayExt);
  if (displayExt) {
    // Sizes are stored minus one, here 720 by 576; aspect ratio code 15 announces the two explicit
    // 8-bit values after it.
    b.Put(719, 14).Put(575, 14).Bit(true).Put(15, 4).Put(16, 8).Put(11, 8);  // extended aspect ratio
    b.Bit(framerateFlag);
    if (framerateFlag) {
      // This bit picks the form of the frame rate: one 16-bit value, or an 8-bit and a 4-bit code.
      b.Bit(framerateInd);
      if (framerateInd)
        b.Put(framerateExp, 16);
      else
        b.Put(framerateNr, 8).Put(framerateDr, 4);
    }
    b.Bit(true).Put(1, 8).Put(1, 8).Put(1, 8);
  }
  b.Bit(hrdBuckets != 0);
  if (hrdBuckets) {
    // The bucket count has 5 bits, so at most 31 buckets fit.
    b.Put(hrdBuckets, 5).Put(4, 4).Put(6, 4);
    for (uint32_t n = 0; n < hrdBuckets; ++n) b.Put(0x1000 + n, 16).Put(0x2000 + n, 16);
  }
  b.Stuffing();
  return Encapsulate(b.Take());
}

std::vector<uint8_t> EntryPoint::Build() const {
  BitWriter b;
  b.StartCode(0x0E).Bit(false).Bit(true).Bit(false).Bit(true).Bit(true).Bit(false).Bit(extendedMv);
  b.Put(0, 2).Bit(true).Bit(false).Put(1, 2);  // DQUANT, VSTRANSFORM, OVERLAP, QUANTIZER
  // No count is written here: a reader takes it from the sequence header, and a mismatch would
  // shift every later field.
  for (uint32_t n = 0; n < hrdBuckets; ++n) b.Put(0x40 + n, 8);
  b.Bit(codedSize);
  if (codedSize) b.Put(codedWidth, 12).Put(codedHeight, 12);
  if (extendedMv) b.Bit(true);
  b.Bit(rangeMapY);
  if (rangeMapY) b.Put(rangeMapYValue, 3);
  b.Bit(rangeMapUv);
  if (rangeMapUv) b.Put(rangeMapUvValue, 3);
  b.Stuffing();
  return Encapsulate(b.Take());
}

std::vector<uint8_t> Frame(Ptype type, bool interlace, uint32_t fcm, uint32_t payload) {
  BitWriter b;
  b.StartCode(0x0D);
  if (interlace) {
    if (fcm == 0) b.Bit(false);
    if (fcm == 2) b.Put(0b10, 2);
    if (fcm == 3) b.Put(0b11, 2);
  }
  // The picture types are prefix codes of one to four bits, so each needs its own width.
  switch (type) {
    case Ptype::kP:
      b.Put(0b0, 1);
      break;
    case Ptype::kB:
      b.Put(0b10, 2);
      break;
    case Ptype::kI:
      b.Put(0b110, 3);
      break;
    case Ptype::kBI:
      b.Put(0b1110, 4);
      break;
    case Ptype::kSkipped:
      b.Put(0b1111, 4);
      break;
  }
  b.Put(0x5, 5).Align();
  // Each group 00 00 00 00 01 becomes 00 00 03 00 00 03 01, so the default 40 bytes gain 16.
  for (uint32_t i = 0; i < payload; ++i) b.Put(i % 5 == 4 ? 0x01 : 0x00, 8);
  // Ends the unit on a nonzero byte, since a payload size that is not a multiple of five ends in
  // zeros that would run into the next start code.
  b.Put(0x80, 8);
  return Encapsulate(b.Take());
}

std::vector<uint8_t> UserData(uint8_t code) {
  // These bytes hold no zeros, so the unit needs no encapsulation.
  return BitWriter().StartCode(code).Raw({'v', 'q', 0x80}).Take();
}

std::vector<uint8_t> EndOfSequence() { return BitWriter().StartCode(0x0A).Take(); }

}  // namespace vqtest::vc1
