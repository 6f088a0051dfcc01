// The video object layer header of MPEG-4 Part 2 video (ISO/IEC 14496-2, 6.2.3), which every plane is parsed
// against. A plain value, copied member by member: the header stage keeps the last good one, and the probe,
// the picture cutter, the registry and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_MPEG4 {

class MPEG4HdrVisObjStart;

// video_object_layer_shape (table 6-14).
enum class MPEG4Shape : uint8_t { kRectangular = 0, kBinary = 1, kBinaryOnly = 2, kGrayscale = 3 };
// sprite_enable (table 6-15).
enum class MPEG4Sprite : uint8_t { kNone = 0, kStatic = 1, kGmc = 2 };

// Holds the decoded fields almost as they stand in the stream. Many are present only under a
// condition set by an earlier flag, so test that flag before relying on the value, and test
// validity before either. The plane parser refuses a layer that is not valid, and takes its field
// widths and branches from this record.
class MPEG4HdrVidObjLayer : public SPL::BaseHeaderSimple {
 public:
  // visualObject gives the verid when the layer has none of its own; it may be null.
  virtual bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject);
  // data must hold at least four bytes.
  static bool IsStartCode(const uint8_t* data);

  uint8_t randomAccessibleVol = 0;
  uint8_t videoObjectTypeIndication = 0;
  uint8_t isObjectLayerIdentifier = 0;
  // Selects the syntax: 1 leaves out the later tools and narrows sprite_enable to one bit. The
  // initial 1 matches the fallback in Parse.
  uint8_t videoObjectLayerVerid = 1;
  uint8_t videoObjectLayerPriority = 0;
  uint8_t aspectRatioInfo = 0;
  // Read only when aspectRatioInfo is 15, the extended ratio; parHeight likewise.
  uint8_t parWidth = 0;
  uint8_t parHeight = 0;
  uint8_t volControlParameters = 0;
  uint8_t chromaFormat = 0;
  uint8_t lowDelay = 0;
  uint8_t vbvParameters = 0;
  uint8_t videoObjectLayerShape = 0;
  // Ticks per second of the layer's clock. Planes give their time as whole seconds plus a count of
  // these ticks.
  uint16_t vopTimeIncrementResolution = 0;
  uint8_t fixedVopRate = 0;
  // Derived, not read: the bits needed for 0 to vopTimeIncrementResolution - 1, such as 15 for
  // 30,000.
  uint32_t timeIncrementBits = 0;
  uint32_t fixedVopTimeIncrement = 0;
  // Width and height are sent for rectangular layers and fine granularity layers; other shapes
  // carry a size in each plane.
  uint32_t videoObjectLayerWidth = 0;
  uint32_t videoObjectLayerHeight = 0;
  uint8_t interlaced = 0;
  uint8_t obmcDisable = 0;
  uint8_t spriteEnable = 0;
  uint8_t sadctDisable = 0;
  uint8_t not8Bit = 0;
  // quantPrecision and bitsPerPixel are read only when not8Bit is set.
  uint8_t quantPrecision = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t noGrayQuantUpdate = 0;
  uint8_t compositionMethod = 0;
  uint8_t linearComposition = 0;
  uint8_t quantType = 0;
  uint8_t quarterSample = 0;
  uint8_t complexityEstimationDisable = 0;
  uint8_t resyncMarkerDisable = 0;
  uint8_t dataPartitioned = 0;
  uint8_t reversibleVlc = 0;
  // When set, each coded plane carries a VOP id and perhaps a second one for prediction.
  uint8_t newpredEnable = 0;
  uint8_t scalability = 0;
  // Fine granularity scalable layer (video_object_type_indication 18).
  uint8_t fgsLayerType = 0;
  // Raw bits without a known meaning here, kept as read; the fgs members after it are the same.
  uint8_t fgsField3 = 0;
  uint8_t fgsField4 = 0;
  uint8_t fgsFlagA = 0;
  uint8_t fgsFlagA2 = 0;
  uint8_t fgsFlagB = 0;
  uint8_t fgsFlagB2 = 0;
  uint8_t fgsFlagC = 0;
  // vbv_parameters()
  uint16_t firstHalfBitRate = 0;
  // Low 15 bits of the bit rate; firstHalfBitRate holds the bits above them.
  uint16_t latterHalfBitRate = 0;
  uint16_t firstHalfVbvBufferSize = 0;
  // Low 3 bits of the buffer size, below the 15 of the first half.
  uint8_t latterHalfVbvBufferSize = 0;
  uint16_t firstHalfVbvOccupancy = 0;
  uint16_t latterHalfVbvOccupancy = 0;
  // Read only for grayscale layers whose verid is not 1; it gives the number of auxiliary
  // components.
  uint8_t videoObjectLayerShapeExtension = 0;
  // Static sprites
  uint16_t spriteWidth = 0;
  uint16_t spriteHeight = 0;
  uint16_t spriteLeftCoordinate = 0;
  uint16_t spriteTopCoordinate = 0;
  uint8_t noOfSpriteWarpingPoints = 0;
  uint8_t spriteWarpingAccuracy = 0;
  uint8_t spriteBrightnessChange = 0;
  uint8_t lowLatencySpriteEnable = 0;
  uint8_t loadIntraQuantMat = 0;
  uint8_t loadNonintraQuantMat = 0;
  uint8_t requestedUpstreamMessageType = 0;
  uint8_t newpredSegmentType = 0;
  uint8_t reducedResolutionVopEnable = 0;
  // define_vop_complexity_estimation_header()
  uint8_t estimationMethod = 0;
  // 0 means that the flags of the group follow, 1 that they are absent; the other Disable members
  // of this block work alike.
  uint8_t shapeComplexityEstimationDisable = 0;
  uint8_t opaque = 0;
  uint8_t transparent = 0;
  uint8_t intraCae = 0;
  uint8_t interCae = 0;
  uint8_t noUpdate = 0;
  uint8_t upsampling = 0;
  uint8_t textureComplexityEstimationSet1Disable = 0;
  uint8_t intraBlocks = 0;
  uint8_t interBlocks = 0;
  uint8_t inter4vBlocks = 0;
  uint8_t notCodedBlocks = 0;
  uint8_t textureComplexityEstimationSet2Disable = 0;
  uint8_t dctCoefs = 0;
  uint8_t dctLines = 0;
  uint8_t vlcSymbols = 0;
  uint8_t vlcBits = 0;
  uint8_t motionCompensationComplexityDisable = 0;
  uint8_t apm = 0;
  uint8_t npm = 0;
  uint8_t interpolateMcQ = 0;
  uint8_t forwBackMcQ = 0;
  uint8_t halfpel2 = 0;
  uint8_t halfpel4 = 0;
  uint8_t version2ComplexityEstimationDisable = 0;
  uint8_t sadct = 0;
  uint8_t quarterpel = 0;
  // Scalability
  uint8_t hierarchyType = 0;
  // Also read for a scalable binary-only layer, which has no hierarchyType or enhancementType.
  uint8_t refLayerId = 0;
  uint8_t refLayerSamplingDirec = 0;
  uint8_t horSamplingFactorN = 0;
  uint8_t horSamplingFactorM = 0;
  uint8_t vertSamplingFactorN = 0;
  uint8_t vertSamplingFactorM = 0;
  uint8_t enhancementType = 0;
  uint8_t useRefShape = 0;
  uint8_t useRefTexture = 0;
  // Read for a scalable binary-only layer, or for a binary one with hierarchyType 0.
  uint8_t shapeHorSamplingFactorN = 0;
  uint8_t shapeHorSamplingFactorM = 0;
  uint8_t shapeVertSamplingFactorN = 0;
  uint8_t shapeVertSamplingFactorM = 0;
};

}  // namespace SPL_MPEG4
