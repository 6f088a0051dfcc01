/*
 * Reads the five short headers that surround the video layers and planes. Each Parse calls Reset,
 * then tests the start code, and marks the header valid through SetValid only at the end, so a
 * return of false means the fields must not be used. Where fields are read, the reader starts at
 * the start code itself and skips its 32 bits, and one Overrun test after the last read covers
 * truncated units.
 */
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_video/mpeg4_start_codes.h"

namespace SPL_MPEG4 {

// ISO/IEC 14496-2, 6.2.2.
bool MPEG4HdrVisObjSeqStart::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasStartCode(data, size, start_code::kVisualObjectSequence)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(32);
  profileAndLevelIndication = bits.Read(8);
  return SetValid(!bits.Overrun());
}

// ISO/IEC 14496-2, 6.2.2: visual_object() up to video_signal_type().
bool MPEG4HdrVisObjStart::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasStartCode(data, size, start_code::kVisualObject)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(32);
  isVisualObjectIdentifier = uint8_t(bits.ReadBit());
  // Reset belongs to the base class, so the default is put back here: with the identifier flag at
  // 0 no verid is read, and one from an earlier parse would otherwise stay.
  visualObjectVerid = 1;
  if (isVisualObjectIdentifier) {
    visualObjectVerid = uint8_t(bits.Read(4));
    visualObjectPriority = uint8_t(bits.Read(3));
  }
  visualObjectType = uint8_t(bits.Read(4));
  if (visualObjectType == uint8_t(MPEG4VisualObjectType::kVideo) ||
      visualObjectType == uint8_t(MPEG4VisualObjectType::kStillTexture)) {
    videoSignalType = uint8_t(bits.ReadBit());
    if (videoSignalType) {
      videoFormat = uint8_t(bits.Read(3));
      videoRange = uint8_t(bits.ReadBit());
      colourDescription = uint8_t(bits.ReadBit());
      if (colourDescription) {
        colourPrimaries = uint8_t(bits.Read(8));
        transferCharacteristics = uint8_t(bits.Read(8));
        matrixCoefficients = uint8_t(bits.Read(8));
      }
    }
  }
  return SetValid(!bits.Overrun());
}

bool MPEG4HdrVidObj::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // The start code is the whole header: 00 00 01 05 is accepted, while 00 00 01 20 is already a
  // layer and is refused.
  return SetValid(HasStartCode(data, size, start_code::kVideoObjectFirst, start_code::kVideoObjectLast));
}

// ISO/IEC 14496-2, 6.2.4.
bool MPEG4HdrGOV::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasStartCode(data, size, start_code::kGroupOfVop)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(32);
  // The fields take 5 + 6 + 1 + 6 + 1 + 1 = 20 bits after the 32 of the start code, so a valid
  // unit has at least seven bytes.
  timeCodeHours = uint8_t(bits.Read(5));
  timeCodeMinutes = uint8_t(bits.Read(6));
  if (!bits.ReadBit()) return false;  // marker_bit
  timeCodeSeconds = uint8_t(bits.Read(6));
  closedGov = uint8_t(bits.ReadBit());
  brokenLink = uint8_t(bits.ReadBit());
  return SetValid(!bits.Overrun());
}

bool MPEG4HdrUD::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  return SetValid(HasStartCode(data, size, start_code::kUserData));
}

}  // namespace SPL_MPEG4
