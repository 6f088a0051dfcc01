/*
 * Decodes the video object layer header, the record that plane headers are later parsed against.
 * Parse checks the start code, then takes one of three routes: the fine granularity layout, the
 * short tail of a binary-only shape, or the full list of coding tools. The helpers share one bit
 * reader and fill the layer as they go, so each must consume exactly its own fields, even those it
 * does not keep, or everything after it shifts. Wrong markers in the time and size fields stop
 * parsing at once, while running out of data is judged at the end.
 */
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"
#include "stream_parsing/mpeg4_video/mpeg4_start_codes.h"

namespace SPL_MPEG4 {
namespace {

using Layer = MPEG4HdrVidObjLayer;
using SPL::BitstreamReader;

constexpr uint8_t kFineGranularityScalable = 18;
constexpr uint8_t kExtendedPar = 15;
constexpr uint32_t kQuantMatrixEntries = 64;

// Number of auxiliary components by video_object_layer_shape_extension (table V2-1).
constexpr uint8_t kAuxComponents[16] = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 0, 0, 0};

uint8_t Bit(BitstreamReader& bits) { return uint8_t(bits.ReadBit()); }

// The width of vop_time_increment: enough bits for 0 .. resolution - 1, at least 1 (6.3.3).
uint32_t TimeIncrementBits(uint16_t resolution) {
  // No width can be derived from a resolution of 0, so a fixed one stands in.
  if (resolution == 0) return 10;
  // Resolution 30 gives 5, as 16 is too few values and 32 is enough; 32 also gives 5, for 0 to 31;
  // 1 gives 1. A 16-bit resolution ends the loop at 16 at the latest, so the shift stays in range.
  uint32_t n = 1;
  while ((1u << n) < resolution) ++n;
  return n;
}

// A quantiser matrix in zigzag order, ended early by a 0 entry (6.3.3); passed over.
void SkipQuantMatrix(BitstreamReader& bits) {
  // The ending 0 is consumed too: entries 8, 17, 0 take 24 bits. A full matrix of 64 nonzero
  // entries has no ending 0, so the count has to stop the loop, or the next field would be taken
  // for an entry.
  for (uint32_t i = 0; i < kQuantMatrixEntries && !bits.Overrun(); ++i)
    if (bits.Read(8) == 0) break;
}

// A run of bits ended by its first 0 bit; stops when the data ends.
void SkipOnes(BitstreamReader& bits) {
  while (!bits.Overrun() && bits.ReadBit()) {
  }
}

void ReadAspectRatio(BitstreamReader& bits, Layer& l) {
  l.aspectRatioInfo = uint8_t(bits.Read(4));
  // Only the extended code carries an explicit ratio. For other codes parWidth and parHeight are
  // not read, and the ratio has to come from aspectRatioInfo.
  if (l.aspectRatioInfo == kExtendedPar) {
    l.parWidth = uint8_t(bits.Read(8));
    l.parHeight = uint8_t(bits.Read(8));
  }
}

// Takes 79 bits, markers included. Each quantity is split in two so that markers can break up long
// runs of zeros; the halves are kept apart here. To join them, shift the first by the width of the
// second: buffer size halves 5 and 2 give 5 * 8 + 2 = 42, while bit rate and occupancy shift by
// 15.
void ReadVbvParameters(BitstreamReader& bits, Layer& l) {
  l.firstHalfBitRate = uint16_t(bits.Read(15));
  bits.Skip(1);
  l.latterHalfBitRate = uint16_t(bits.Read(15));
  bits.Skip(1);
  l.firstHalfVbvBufferSize = uint16_t(bits.Read(15));
  bits.Skip(1);
  l.latterHalfVbvBufferSize = uint8_t(bits.Read(3));
  l.firstHalfVbvOccupancy = uint16_t(bits.Read(11));
  bits.Skip(1);
  l.latterHalfVbvOccupancy = uint16_t(bits.Read(15));
  bits.Skip(1);
}

void ReadVolControlParameters(BitstreamReader& bits, Layer& l) {
  l.volControlParameters = Bit(bits);
  if (!l.volControlParameters) return;
  l.chromaFormat = uint8_t(bits.Read(2));
  l.lowDelay = Bit(bits);
  l.vbvParameters = Bit(bits);
  if (l.vbvParameters) ReadVbvParameters(bits, l);
}

// marker, vop_time_increment_resolution, marker, fixed_vop_rate.
bool ReadTimeResolution(BitstreamReader& bits, Layer& l) {
  // A 0 marker means that the reader is out of step or the data damaged, so the header is given up
  // before a wrong width is derived.
  if (!bits.ReadBit()) return false;
  l.vopTimeIncrementResolution = uint16_t(bits.Read(16));
  if (!bits.ReadBit()) return false;
  // Must be set before fixed_vop_time_increment is read, and the plane header uses the same width
  // for each vop_time_increment.
  l.timeIncrementBits = TimeIncrementBits(l.vopTimeIncrementResolution);
  l.fixedVopRate = Bit(bits);
  return true;
}

// marker, width, marker, height, marker: every marker must be 1.
bool ReadLayerSize(BitstreamReader& bits, Layer& l) {
  if (!bits.ReadBit()) return false;
  l.videoObjectLayerWidth = bits.Read(13);
  if (!bits.ReadBit()) return false;
  l.videoObjectLayerHeight = bits.Read(13);
  return bits.ReadBit() != 0;
}

// Global motion compensation has no sprite picture, so size, position and the low latency flag are
// absent and 9 bits are read. A static sprite takes 66 bits, with a marker after each 13-bit
// value.
void ReadSprite(BitstreamReader& bits, Layer& l) {
  const bool gmc = l.spriteEnable == uint8_t(MPEG4Sprite::kGmc);
  if (!gmc) {
    l.spriteWidth = uint16_t(bits.Read(13));
    bits.Skip(1);
    l.spriteHeight = uint16_t(bits.Read(13));
    bits.Skip(1);
    l.spriteLeftCoordinate = uint16_t(bits.Read(13));
    bits.Skip(1);
    l.spriteTopCoordinate = uint16_t(bits.Read(13));
    bits.Skip(1);
  }
  l.noOfSpriteWarpingPoints = uint8_t(bits.Read(6));
  l.spriteWarpingAccuracy = uint8_t(bits.Read(2));
  l.spriteBrightnessChange = Bit(bits);
  if (!gmc) l.lowLatencySpriteEnable = Bit(bits);
}

void ReadQuantMatrices(BitstreamReader& bits, Layer& l) {
  // quantType 0 ends the block after a single bit, with no load flags. The matrices themselves are
  // not stored; only the flags tell that the stream brought its own.
  l.quantType = Bit(bits);
  if (!l.quantType) return;
  l.loadIntraQuantMat = Bit(bits);
  if (l.loadIntraQuantMat) SkipQuantMatrix(bits);
  l.loadNonintraQuantMat = Bit(bits);
  if (l.loadNonintraQuantMat) SkipQuantMatrix(bits);
  if (l.videoObjectLayerShape != uint8_t(MPEG4Shape::kGrayscale)) return;
  // Each auxiliary component has its own pair of load flags, so a wrong count would shift every
  // later field. Extension 4 gives 3 components and up to 6 matrices. The mask keeps the index
  // within the 16 entries.
  const uint8_t components = kAuxComponents[l.videoObjectLayerShapeExtension & 0x0F];
  for (uint8_t i = 0; i < components; ++i) {
    if (bits.ReadBit()) SkipQuantMatrix(bits);  // load_intra_quant_mat_grayscale
    if (bits.ReadBit()) SkipQuantMatrix(bits);  // load_nonintra_quant_mat_grayscale
  }
}

// define_vop_complexity_estimation_header() (6.2.3).
void ReadComplexityEstimation(BitstreamReader& bits, Layer& l) {
  l.estimationMethod = uint8_t(bits.Read(2));
  // Methods 0 and 1 have a layout known here; for the others no further bits of this block are
  // read.
  if (l.estimationMethod > 1) return;
  l.shapeComplexityEstimationDisable = Bit(bits);
  // The disable flags work in reverse: 0 means that the group's flags follow. The same holds for
  // the groups below.
  if (!l.shapeComplexityEstimationDisable) {
    l.opaque = Bit(bits);
    l.transparent = Bit(bits);
    l.intraCae = Bit(bits);
    l.interCae = Bit(bits);
    l.noUpdate = Bit(bits);
    l.upsampling = Bit(bits);
  }
  l.textureComplexityEstimationSet1Disable = Bit(bits);
  if (!l.textureComplexityEstimationSet1Disable) {
    l.intraBlocks = Bit(bits);
    l.interBlocks = Bit(bits);
    l.inter4vBlocks = Bit(bits);
    l.notCodedBlocks = Bit(bits);
  }
  bits.Skip(1);
  l.textureComplexityEstimationSet2Disable = Bit(bits);
  if (!l.textureComplexityEstimationSet2Disable) {
    l.dctCoefs = Bit(bits);
    l.dctLines = Bit(bits);
    l.vlcSymbols = Bit(bits);
    l.vlcBits = Bit(bits);
  }
  l.motionCompensationComplexityDisable = Bit(bits);
  if (!l.motionCompensationComplexityDisable) {
    l.apm = Bit(bits);
    l.npm = Bit(bits);
    l.interpolateMcQ = Bit(bits);
    l.forwBackMcQ = Bit(bits);
    l.halfpel2 = Bit(bits);
    l.halfpel4 = Bit(bits);
  }
  bits.Skip(1);
  // Only method 1 carries the version 2 group.
  if (l.estimationMethod == 1) {
    l.version2ComplexityEstimationDisable = Bit(bits);
    if (!l.version2ComplexityEstimationDisable) {
      l.sadct = Bit(bits);
      l.quarterpel = Bit(bits);
    }
  }
}

void ReadShapeSamplingFactors(BitstreamReader& bits, Layer& l) {
  l.shapeHorSamplingFactorN = uint8_t(bits.Read(5));
  l.shapeHorSamplingFactorM = uint8_t(bits.Read(5));
  l.shapeVertSamplingFactorN = uint8_t(bits.Read(5));
  l.shapeVertSamplingFactorM = uint8_t(bits.Read(5));
}

void ReadScalability(BitstreamReader& bits, Layer& l) {
  l.scalability = Bit(bits);
  if (!l.scalability) return;
  l.hierarchyType = Bit(bits);
  l.refLayerId = uint8_t(bits.Read(4));
  l.refLayerSamplingDirec = Bit(bits);
  l.horSamplingFactorN = uint8_t(bits.Read(5));
  l.horSamplingFactorM = uint8_t(bits.Read(5));
  l.vertSamplingFactorN = uint8_t(bits.Read(5));
  l.vertSamplingFactorM = uint8_t(bits.Read(5));
  l.enhancementType = Bit(bits);
  // These extra fields belong to a binary shape with hierarchyType 0 alone. They must be tested
  // after both values are known.
  if (l.videoObjectLayerShape == uint8_t(MPEG4Shape::kBinary) && l.hierarchyType == 0) {
    l.useRefShape = Bit(bits);
    l.useRefTexture = Bit(bits);
    ReadShapeSamplingFactors(bits, l);
  }
}

// The part of video_object_layer() after the shape and the time resolution, for every shape but binary only.
bool ReadCodingTools(BitstreamReader& bits, Layer& l) {
  // Version 1 streams lack several fields, and their sprite field is one bit wide, so it can say
  // none or static but not GMC. A wrong verid therefore misplaces the rest of the header.
  const bool verid1 = l.videoObjectLayerVerid == 1;
  const bool rectangular = l.videoObjectLayerShape == uint8_t(MPEG4Shape::kRectangular);
  // Other shapes have no layer size here; each coded plane brings its own width and height.
  if (rectangular && !ReadLayerSize(bits, l)) return false;
  l.interlaced = Bit(bits);
  l.obmcDisable = Bit(bits);
  l.spriteEnable = uint8_t(bits.Read(verid1 ? 1 : 2));
  if (l.spriteEnable == uint8_t(MPEG4Sprite::kStatic) || l.spriteEnable == uint8_t(MPEG4Sprite::kGmc))
    ReadSprite(bits, l);
  if (!verid1 && !rectangular) l.sadctDisable = Bit(bits);
  l.not8Bit = Bit(bits);
  if (l.not8Bit) {
    // Present only with not8Bit set; otherwise the stream means ordinary 8-bit video and sends
    // neither value.
    l.quantPrecision = uint8_t(bits.Read(4));
    l.bitsPerPixel = uint8_t(bits.Read(4));
  }
  if (l.videoObjectLayerShape == uint8_t(MPEG4Shape::kGrayscale)) {
    l.noGrayQuantUpdate = Bit(bits);
    l.compositionMethod = Bit(bits);
    l.linearComposition = Bit(bits);
  }
  ReadQuantMatrices(bits, l);
  if (!verid1) l.quarterSample = Bit(bits);
  l.complexityEstimationDisable = Bit(bits);
  if (!l.complexityEstimationDisable) ReadComplexityEstimation(bits, l);
  l.resyncMarkerDisable = Bit(bits);
  l.dataPartitioned = Bit(bits);
  if (l.dataPartitioned) l.reversibleVlc = Bit(bits);
  // Version 1 has no such field, and the plane parser reads its VOP ids by this flag, so it is
  // cleared explicitly.
  l.newpredEnable = 0;
  if (!verid1) {
    l.newpredEnable = Bit(bits);
    if (l.newpredEnable) {
      l.requestedUpstreamMessageType = uint8_t(bits.Read(2));
      l.newpredSegmentType = Bit(bits);
    }
    l.reducedResolutionVopEnable = Bit(bits);
  }
  ReadScalability(bits, l);
  return true;
}

// A binary-only layer has no texture, hence no size, sprite or quantiser fields. There are no
// markers to check, so it always returns true, and the caller's overrun test decides.
bool ReadBinaryOnlyTools(BitstreamReader& bits, Layer& l) {
  if (l.videoObjectLayerVerid != 1) {
    l.scalability = Bit(bits);
    if (l.scalability) {
      l.refLayerId = uint8_t(bits.Read(4));
      ReadShapeSamplingFactors(bits, l);
    }
  }
  l.resyncMarkerDisable = Bit(bits);
  return true;
}

// Fine granularity scalable layer (ISO/IEC 14496-2 Amd. 2, fgs_vol).
bool ReadFineGranularityScalable(BitstreamReader& bits, Layer& l) {
  // This layout has no verid, priority or shape field, so it cannot share the general route beyond
  // the helpers used below.
  l.fgsLayerType = uint8_t(bits.Read(2));
  l.fgsField3 = uint8_t(bits.Read(3));
  ReadAspectRatio(bits, l);
  l.volControlParameters = Bit(bits);
  if (l.volControlParameters) {
    l.chromaFormat = uint8_t(bits.Read(2));
    l.lowDelay = Bit(bits);
  }
  if (!ReadTimeResolution(bits, l)) return false;
  if (l.fixedVopRate) l.fixedVopTimeIncrement = l.timeIncrementBits;
  if (!ReadLayerSize(bits, l)) return false;
  l.interlaced = Bit(bits);
  // Type 3 counts as both A and B and so reads both groups, A first; type 0 reads neither.
  const bool typeA = l.fgsLayerType == 1 || l.fgsLayerType == 3;
  const bool typeB = l.fgsLayerType == 2 || l.fgsLayerType == 3;
  if (typeB) l.fgsField4 = uint8_t(bits.Read(4));
  // Each flag is read only if the one before it was 1. With both set, three runs follow, whose
  // lengths are dropped: bits 110 0 10 are runs of 2, 0 and 1.
  auto flagged_runs = [&bits](uint8_t& flag, uint8_t& flag2) {
    flag = Bit(bits);
    if (!flag) return;
    flag2 = Bit(bits);
    if (!flag2) return;
    for (int run = 0; run < 3; ++run) SkipOnes(bits);
  };
  if (typeA) flagged_runs(l.fgsFlagA, l.fgsFlagA2);
  if (typeB) flagged_runs(l.fgsFlagB, l.fgsFlagB2);
  l.quarterSample = Bit(bits);
  l.fgsFlagC = Bit(bits);
  return true;
}

}  // namespace

// Reads four bytes without a size, so the caller must make sure that they exist.
bool MPEG4HdrVidObjLayer::IsStartCode(const uint8_t* data) {
  return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= start_code::kVideoObjectLayerFirst &&
         data[3] <= start_code::kVideoObjectLayerLast;
}

// ISO/IEC 14496-2, 6.2.3: video_object_layer() up to the scalability fields.
bool MPEG4HdrVidObjLayer::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject) {
  Reset();
  // The size test has to stand first, as IsStartCode reads four bytes.
  if (size < 4 || !IsStartCode(data)) return false;
  BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(32);
  randomAccessibleVol = Bit(bits);
  videoObjectTypeIndication = uint8_t(bits.Read(8));
  // Decided before any further bit is read, because the two layouts part right after the type.
  if (videoObjectTypeIndication == kFineGranularityScalable)
    return SetValid(ReadFineGranularityScalable(bits, *this) && !bits.Overrun());

  isObjectLayerIdentifier = Bit(bits);
  if (isObjectLayerIdentifier) {
    videoObjectLayerVerid = uint8_t(bits.Read(4));
    videoObjectLayerPriority = uint8_t(bits.Read(3));
  } else {
    // Falls back to the verid of the enclosing visual object, and to 1 without one.
    videoObjectLayerVerid = visualObject ? visualObject->visualObjectVerid : 1;
  }
  ReadAspectRatio(bits, *this);
  ReadVolControlParameters(bits, *this);
  videoObjectLayerShape = uint8_t(bits.Read(2));
  // kAuxComponents is indexed by this value later, so it has to be read before the quantiser
  // matrices.
  if (videoObjectLayerShape == uint8_t(MPEG4Shape::kGrayscale) && videoObjectLayerVerid != 1)
    videoObjectLayerShapeExtension = uint8_t(bits.Read(4));
  if (!ReadTimeResolution(bits, *this)) return false;
  if (fixedVopRate) fixedVopTimeIncrement = bits.Read(timeIncrementBits);

  const bool ok = videoObjectLayerShape == uint8_t(MPEG4Shape::kBinaryOnly) ? ReadBinaryOnlyTools(bits, *this)
                                                                            : ReadCodingTools(bits, *this);
  // Overrun is tested once, after all reads, so a truncated header ends up invalid even though
  // members were filled. Check validity before using any of them.
  return SetValid(ok && !bits.Overrun());
}

}  // namespace SPL_MPEG4
