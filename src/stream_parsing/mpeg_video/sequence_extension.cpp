#include "stream_parsing/mpeg_video/sequence_extension.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {
namespace {

// profile_and_level_indication (13818-2, 8.2): the upper four bits, escape bit included, name the
// profile, the lower four the level.
Mpeg2Profile ProfileFor(uint8_t code) {
  switch (code) {
    case 1:
      return Mpeg2Profile::kHigh;
    case 2:
      return Mpeg2Profile::kSpatial;
    case 3:
      return Mpeg2Profile::kSnr;
    case 4:
      return Mpeg2Profile::kMain;
    case 5:
      return Mpeg2Profile::kSimple;
    case 8:
      return Mpeg2Profile::kEscape;
    default:
      return Mpeg2Profile::kNone;
  }
}

Mpeg2Level LevelFor(uint8_t code) {
  switch (code) {
    case 4:
      return Mpeg2Level::kHigh;
    case 6:
      return Mpeg2Level::kHigh1440;
    case 8:
      return Mpeg2Level::kMain;
    case 10:
      return Mpeg2Level::kLow;
    case 5:
      return Mpeg2Level::kEscape;
    default:
      return Mpeg2Level::kNone;
  }
}

}  // namespace

// ISO/IEC 13818-2, 6.2.2.3.
bool VESSeqExt::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (!HasExtensionStart(data, size, ExtensionId::kSequence)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  bits.Skip(4);  // extension_start_code_identifier
  profile_and_level_indication = static_cast<uint8_t>(bits.Read(8));
  progressive_sequence = static_cast<uint8_t>(bits.ReadBit());
  chroma_format = static_cast<uint8_t>(bits.Read(2));
  horizontal_size_extension = static_cast<uint8_t>(bits.Read(2));
  vertical_size_extension = static_cast<uint8_t>(bits.Read(2));
  bit_rate_extension = static_cast<uint16_t>(bits.Read(12));
  marker_bit = static_cast<uint8_t>(bits.ReadBit());
  if (strict && !marker_bit) return false;
  vbv_buffer_size_extension = static_cast<uint8_t>(bits.Read(8));
  low_delay = static_cast<uint8_t>(bits.ReadBit());
  frame_rate_extension_n = static_cast<uint8_t>(bits.Read(2));
  frame_rate_extension_d = static_cast<uint8_t>(bits.Read(5));
  if (bits.Overrun()) return false;

  profile = static_cast<uint32_t>(ProfileFor(profile_and_level_indication >> 4));
  const Mpeg2Level lvl = LevelFor(profile_and_level_indication & 0x0F);
  level = static_cast<uint32_t>(lvl);
  if (lvl == Mpeg2Level::kEscape) profile = static_cast<uint32_t>(Mpeg2Profile::kMain);
  if (chroma_format != 0) chromaFormat = chroma_format;
  return SetValid(true);
}

}  // namespace SPL_VES
