/*
 * Reads the clock reference and mux rate of an MPEG-2 pack header bit by bit, giving up at the
 * first tested marker that is wrong.
 */
#include "stream_parsing/ps/ps_pack_header.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

namespace {
constexpr uint32_t kPackHeaderLength = 14;  // up to pack_stuffing_length
}

// ISO/IEC 13818-1, 2.5.3.3 (pack_header()).
bool PSPackHeader::Parse(const uint8_t* data, uint32_t size) {
  // Clears only the base part: after a failed parse the fields may still hold an earlier pack's
  // values, so check validity first.
  Reset();
  if (size < kPackHeaderLength || !IsMpeg2PackStart(data)) return false;
  SPL::BitstreamReader bits(data + 4, kPackHeaderLength - 4);
  if (bits.Read(2) != 1) return false;
  // The 33 bits come as 3, 15 and 15, each group followed by a marker bit.
  uint64_t scr = uint64_t(bits.Read(3)) << 30;
  if (!bits.ReadBit()) return false;
  scr |= uint64_t(bits.Read(15)) << 15;
  if (!bits.ReadBit()) return false;
  scr |= bits.Read(15);
  bits.ReadBit();  // marker_bit, not tested: some muxers leave it clear
  scrExtension = static_cast<uint16_t>(bits.Read(9));
  if (!bits.ReadBit()) return false;
  programMuxRate = bits.Read(22);
  if (bits.Read(2) != 3) return false;
  scrBase = scr;
  return SetValid(!bits.Overrun());
}

}  // namespace SPL_PS
