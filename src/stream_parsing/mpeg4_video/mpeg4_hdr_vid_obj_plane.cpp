/*
 * Decodes the header of one video object plane, either just its coding type or the fields up to
 * the DC threshold. The full parse depends on a valid layer header, which supplies the width of
 * the time increment and decides which optional fields exist, so a layer has to be parsed first.
 * Fields are read strictly in stream order; a wrong marker or missing data makes the result false.
 */
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"

#include <algorithm>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_start_codes.h"

namespace SPL_MPEG4 {
namespace {

constexpr uint32_t kMaxVopIdBits = 15;

}  // namespace

// Without a layer the field widths are unknown, so this form always refuses.
bool MPEG4HdrVidObjPlane::Parse(const uint8_t*, uint32_t) { return false; }

bool MPEG4HdrVidObjPlane::ParseCodingType(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasStartCode(data, size, start_code::kVideoObjectPlane) || size < 5) return false;
  // The coding type is the top two bits of the byte after the start code, so no layer is needed:
  // 0x50 >> 6 is 1.
  vopCodingType = uint8_t(data[4] >> 6);
  vopType = vopCodingType;
  return SetValid(true);
}

// ISO/IEC 14496-2, 6.2.5: video_object_plane() up to intra_dc_vlc_thr.
bool MPEG4HdrVidObjPlane::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& layer) {
  Reset();
  if (!HasStartCode(data, size, start_code::kVideoObjectPlane) || !layer.IsValid()) return false;
  // Both start as not present, since 0 is a value that the stream itself can send.
  vopRoundingType = kNotPresent;
  intraDcVlcThr = kNotPresent;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(32);
  vopCodingType = uint8_t(bits.Read(2));
  vopType = vopCodingType;
  // Counts the 1 bits up to a 0, which the loop also consumes: 110 gives 2, the whole seconds
  // passed. The overrun test ends the loop when the data does.
  moduloTimeBase = 0;
  while (!bits.Overrun() && bits.ReadBit()) ++moduloTimeBase;
  if (!bits.ReadBit()) return false;  // marker_bit
  vopTimeIncrement = layer.timeIncrementBits ? bits.Read(layer.timeIncrementBits) : 0;
  if (!bits.ReadBit()) return false;  // marker_bit
  vopCoded = uint8_t(bits.ReadBit());
  // A plane that is not coded ends here and is still a valid header; its time fields count, but no
  // later field was read.
  if (!vopCoded) return SetValid(!bits.Overrun());

  const auto shape = MPEG4Shape(layer.videoObjectLayerShape);
  const auto type = MPEG4VopType(vopType);
  if (layer.newpredEnable) {
    // Three bits wider than the time increment, up to 15: an increment of 5 bits gives 8, one of
    // 14 gives 15 and not 17.
    const uint32_t idBits = std::min(layer.timeIncrementBits + 3, kMaxVopIdBits);
    vopId = uint16_t(bits.Read(idBits));
    vopIdForPredictionIndication = uint8_t(bits.ReadBit());
    if (vopIdForPredictionIndication) vopIdForPrediction = uint16_t(bits.Read(idBits));
    bits.Skip(1);
  }
  // Rounding matters only where texture is predicted by motion, so other planes keep kNotPresent
  // and consume no bit.
  if (shape != MPEG4Shape::kBinaryOnly &&
      (type == MPEG4VopType::kP ||
       (type == MPEG4VopType::kS && layer.spriteEnable == uint8_t(MPEG4Sprite::kGmc))))
    vopRoundingType = uint8_t(bits.ReadBit());
  if (layer.reducedResolutionVopEnable && shape == MPEG4Shape::kRectangular &&
      (type == MPEG4VopType::kI || type == MPEG4VopType::kP))
    vopReducedResolution = uint8_t(bits.ReadBit());
  if (shape != MPEG4Shape::kRectangular) {
    if (!(layer.spriteEnable == uint8_t(MPEG4Sprite::kStatic) && type == MPEG4VopType::kI)) {
      vopWidth = uint16_t(bits.Read(13));
      bits.Skip(1);
      vopHeight = uint16_t(bits.Read(13));
      bits.Skip(1);
      vopHorizontalMcSpatialRef = uint16_t(bits.Read(13));
      bits.Skip(1);
      vopVerticalMcSpatialRef = uint16_t(bits.Read(13));
      bits.Skip(1);
    }
    if (shape != MPEG4Shape::kBinaryOnly && layer.scalability && layer.enhancementType)
      backgroundComposition = uint8_t(bits.ReadBit());
    changeConvRatioDisable = uint8_t(bits.ReadBit());
    vopConstantAlpha = uint8_t(bits.ReadBit());
    if (vopConstantAlpha) vopConstantAlphaValue = uint8_t(bits.Read(8));
  }
  if (shape != MPEG4Shape::kBinaryOnly) intraDcVlcThr = uint8_t(bits.Read(3));
  return SetValid(!bits.Overrun());
}

}  // namespace SPL_MPEG4
