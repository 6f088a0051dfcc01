/*
 * Decodes a VC-1 entry-point header bit by bit against a sequence layer that must already be
 * valid, each read starting where the last one ended, so that the order of the reads is the format
 * itself.
 */
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/vc1/vc1_start_codes.h"

namespace SPL_VC1 {

bool VC1HdrEntryPoint::Parse(const uint8_t*, uint32_t) { return false; }

// SMPTE 421M, 6.2: entrypoint_header().
bool VC1HdrEntryPoint::Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence) {
  Reset();
  if (!HasStartCode(data, size, start_code::kEntryPoint) || !sequence.IsValid()) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + 4, size - 4);
  auto bit = [&bits] { return uint8_t(bits.ReadBit()); };
  BROKEN_LINK = bit();
  CLOSED_ENTRY = bit();
  PANSCAN_FLAG = bit();
  REFDIST_FLAG = bit();
  LOOPFILTER = bit();
  FASTUVMC = bit();
  EXTENDED_MV = bit();
  DQUANT = uint8_t(bits.Read(2));
  VSTRANSFORM = bit();
  OVERLAP = bit();
  QUANTIZER = uint8_t(bits.Read(2));
  // The fullness bytes carry no count of their own here: it comes from the sequence header. With
  // the wrong sequence layer, everything from CODED_SIZE_FLAG on would be read from shifted bits.
  if (sequence.HRD_PARAM_FLAG) {
    for (uint32_t n = 0; n < sequence.HRD_NUM_LEAKY_BUCKETS && n < VC1HdrSequenceLayer::kMaxLeakyBuckets; ++n)
      HRD_FULL[n] = uint8_t(bits.Read(8));
  }
  CODED_SIZE_FLAG = bit();
  if (CODED_SIZE_FLAG) {
    CODED_WIDTH = uint16_t(bits.Read(12));
    CODED_HEIGHT = uint16_t(bits.Read(12));
  }
  if (EXTENDED_MV) EXTENDED_DMV = bit();
  RANGE_MAPY_FLAG = bit();
  if (RANGE_MAPY_FLAG) RANGE_MAPY = uint8_t(bits.Read(3));
  RANGE_MAPUV_FLAG = bit();
  if (RANGE_MAPUV_FLAG) RANGE_MAPUV = uint8_t(bits.Read(3));
  return SetValid(!bits.Overrun());
}

}  // namespace SPL_VC1
