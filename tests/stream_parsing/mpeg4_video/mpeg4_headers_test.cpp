// The MPEG-4 Part 2 header records against headers written bit by bit from ISO/IEC 14496-2, 6.2, and against
// every layer and plane of FFmpeg's streams.
#include <gtest/gtest.h>

#include <map>

#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"
#include "support/media.h"
#include "support/video2_bits.h"
#include "support/video2_media.h"

namespace {

using namespace SPL_MPEG4;
using vqtest::BitWriter;

// video_object_layer() with the choices a test varies; the rest as a plain rectangular layer.
struct Vol {
  // When set, the layer carries its own verid and priority; otherwise the reader has to take the
  // verid from elsewhere.
  bool layerIdentifier = false;
  uint32_t verid = 1;
  uint32_t shape = 0;
  uint32_t resolution = 25;
  bool fixedRate = false;
  uint32_t fixedIncrement = 0;
  uint32_t width = 176, height = 144;
  uint32_t spriteEnable = 0;
  uint32_t intraMatrixEntries = 0;  // 0: no matrix; 64: full; else ended by a 0 entry after so many
  bool markerBeforeResolution = true;
  // The smallest n of at least 1 with 2^n >= resolution: 25 needs 5 bits because 16 is too few and
  // 32 is enough, while 16 needs exactly 4. Resolution 0 is set apart at 10 bits.
  uint32_t timeBits() const {
    uint32_t n = 1;
    while ((1u << n) < resolution) ++n;
    return resolution ? n : 10;
  }

  // Writes the fields in bitstream order. effectiveVerid is the verid the reader will settle on,
  // which may come from the visual object instead of this layer. It must match, because it changes
  // the width of sprite_enable and the presence of later fields, and a mismatch shifts all that
  // follows.
  std::vector<uint8_t> Build(uint32_t effectiveVerid) const {
    BitWriter b;
    b.StartCode(0x20).Bit(false).Put(1, 8);
    b.Bit(layerIdentifier);
    if (layerIdentifier) b.Put(verid, 4).Put(1, 3);
    b.Put(1, 4).Bit(false);  // aspect ratio 1:1, no vol_control_parameters
    b.Put(shape, 2);
    // A marker bit has to be 1; clearing this one produces a layer that the reader must refuse.
    b.Bit(markerBeforeResolution).Put(resolution, 16).Bit(true).Bit(fixedRate);
    // Written in timeBits() bits, so the reader must derive the same width from the resolution
    // before it can reach the size fields.
    if (fixedRate) b.Put(fixedIncrement, timeBits());
    // Width and height are coded for the rectangular shape alone, with a marker before, between
    // and after them.
    if (shape == 0) b.Bit(true).Put(width, 13).Bit(true).Put(height, 13).Bit(true);
    b.Bit(false).Bit(true);  // interlaced, obmc_disable
    // One bit for verid 1, two for the others; the value 2 therefore cannot be written under verid
    // 1.
    b.Put(spriteEnable, effectiveVerid == 1 ? 1 : 2);
    if (spriteEnable == 2) b.Put(3, 6).Put(1, 2).Bit(false);  // GMC: warping points, accuracy, brightness
    b.Bit(false);                                             // not_8_bit
    b.Bit(intraMatrixEntries != 0);                           // quant_type
    if (intraMatrixEntries) {
      b.Bit(true);
      // The values run from 16 to at most 79 and so are never 0, which would end the matrix early.
      for (uint32_t i = 0; i < intraMatrixEntries && i < 64; ++i) b.Put(16 + i, 8);
      // A full matrix has no terminator: a reader expecting one after 64 entries would swallow the
      // next eight bits.
      if (intraMatrixEntries < 64) b.Put(0, 8);
      b.Bit(false);  // load_nonintra_quant_mat
    }
    if (effectiveVerid != 1) b.Bit(true);              // quarter_sample
    b.Bit(true);                                       // complexity_estimation_disable
    b.Bit(true).Bit(false);                            // resync_marker_disable, data_partitioned
    if (effectiveVerid != 1) b.Bit(false).Bit(false);  // newpred_enable, reduced_resolution_vop_enable
    b.Bit(false);                                      // scalability
    return b.Stuffing().Take();
  }
};

// A visual object of type 1 that carries its own verid, priority 1 and no video signal
// description.
std::vector<uint8_t> VisualObject(uint32_t verid) {
  return BitWriter().StartCode(0xB5).Bit(true).Put(verid, 4).Put(1, 3).Put(1, 4).Bit(false).Stuffing().Take();
}

// vop_coding_type, modulo_time_base, time increment, vop_coded and, for P, the rounding type.
std::vector<uint8_t> Plane(uint32_t type, uint32_t seconds, uint32_t increment, uint32_t bits, bool coded) {
  BitWriter b;
  b.StartCode(0xB6).Put(type, 2);
  // One 1 bit for each elapsed second, closed by a 0: two seconds are written 110.
  for (uint32_t i = 0; i < seconds; ++i) b.Bit(true);
  b.Bit(false).Bit(true).Put(increment, bits).Bit(true).Bit(coded);
  if (coded) {
    if (type == 1) b.Bit(true);
    b.Put(0b101, 3);
  }
  // Two bytes after the stuffing take the place of picture data.
  return b.Stuffing().Raw({0x12, 0x34}).Take();
}

TEST(MPEG4HdrVidObjLayer, TimeIncrementWidthFollowsTheResolution) {
  // The values surround the powers of two: 16 fits in 4 bits, 25 needs 5, 30000 needs 15 since
  // 2^15 is 32768, and 65535 needs 16. The values 0 and 1 are the edge cases.
  const std::map<uint32_t, uint32_t> widths = {{30000, 15}, {25, 5}, {16, 4}, {1, 1}, {0, 10}, {65535, 16}};
  for (const auto& [resolution, width] : widths) {
    // The fixed rate is on so that the increment is really coded; a wrong width would also spoil
    // the picture size that comes after it.
    Vol vol{.resolution = resolution, .fixedRate = true, .fixedIncrement = 1};
    const auto data = vol.Build(1);
    MPEG4HdrVidObjLayer l;
    ASSERT_TRUE(l.Parse(data.data(), uint32_t(data.size()), nullptr)) << resolution;
    EXPECT_EQ(l.timeIncrementBits, width) << resolution;
    EXPECT_EQ(l.fixedVopTimeIncrement, 1u);
    EXPECT_EQ(l.videoObjectLayerWidth, 176u);
    EXPECT_EQ(l.videoObjectLayerHeight, 144u);
    EXPECT_EQ(l.videoObjectLayerVerid, 1);
  }
}

// The fields after a quantiser matrix are read from the right place, whether it has 64 entries or fewer.
TEST(MPEG4HdrVidObjLayer, QuantiserMatricesArePassedOver) {
  // A full matrix without a terminator, a shortened one, and the shortest with a single entry.
  for (uint32_t entries : {64u, 10u, 1u}) {
    const auto data = Vol{.intraMatrixEntries = entries}.Build(1);
    MPEG4HdrVidObjLayer l;
    ASSERT_TRUE(l.Parse(data.data(), uint32_t(data.size()), nullptr)) << entries;
    EXPECT_EQ(l.quantType, 1);
    EXPECT_EQ(l.loadIntraQuantMat, 1);
    EXPECT_EQ(l.loadNonintraQuantMat, 0);
    EXPECT_EQ(l.complexityEstimationDisable, 1) << entries;
    // The bits behind the matrix alternate between values, so being off by a bit or a byte would
    // show in one of these three checks.
    EXPECT_EQ(l.resyncMarkerDisable, 1) << entries;
    EXPECT_EQ(l.dataPartitioned, 0) << entries;
  }
}

TEST(MPEG4HdrVidObjLayer, VeridComesFromTheVisualObjectWhenTheLayerHasNone) {
  const auto voData = VisualObject(2);
  MPEG4HdrVisObjStart vo;
  // Has to be parsed before the layer, which is handed a pointer to it.
  ASSERT_TRUE(vo.Parse(voData.data(), uint32_t(voData.size())));
  EXPECT_EQ(vo.visualObjectVerid, 2);
  EXPECT_EQ(vo.visualObjectType, 1);

  const auto data = Vol{.spriteEnable = 2}.Build(2);  // GMC needs the 2-bit sprite_enable of verid 2
  MPEG4HdrVidObjLayer l;
  ASSERT_TRUE(l.Parse(data.data(), uint32_t(data.size()), &vo));
  // The layer reports the verid it was read under even though it carries none itself.
  EXPECT_EQ(l.videoObjectLayerVerid, 2);
  EXPECT_EQ(l.spriteEnable, 2);
  EXPECT_EQ(l.noOfSpriteWarpingPoints, 3);
  EXPECT_EQ(l.spriteWarpingAccuracy, 1);
  EXPECT_EQ(l.quarterSample, 1);

  // Now the layer has its own verid and there is no visual object to fall back on, hence the null
  // pointer.
  const auto own = Vol{.layerIdentifier = true, .verid = 2}.Build(2);
  ASSERT_TRUE(l.Parse(own.data(), uint32_t(own.size()), nullptr));
  EXPECT_EQ(l.videoObjectLayerVerid, 2);
  EXPECT_EQ(l.quarterSample, 1);
}

// A fine granularity scalable layer (type 18) of both kinds A and B, with its three runs of bits.
TEST(MPEG4HdrVidObjLayer, FineGranularityScalableLayer) {
  BitWriter b;
  b.StartCode(0x21).Bit(false).Put(18, 8).Put(3, 2).Put(5, 3).Put(1, 4).Bit(false);
  b.Bit(true).Put(30, 16).Bit(true).Bit(true);                           // resolution 30, fixed rate
  b.Bit(true).Put(352, 13).Bit(true).Put(288, 13).Bit(true).Bit(false);  // size, progressive
  b.Put(9, 4);                                                           // fgsField4
  // A run is a series of ones closed by a 0, so 110, 0 and 10 hold two, none and one.
  b.Bit(true).Bit(true).Put(0b110, 3).Bit(false).Put(0b10, 2);           // flag A, A2, three runs
  b.Bit(false);                                                          // flag B
  b.Bit(true).Bit(true);                                                 // quarter_sample, fgsFlagC
  const auto data = b.Stuffing().Take();
  MPEG4HdrVidObjLayer l;
  ASSERT_TRUE(l.Parse(data.data(), uint32_t(data.size()), nullptr));
  EXPECT_EQ(l.fgsLayerType, 3);
  EXPECT_EQ(l.fgsField3, 5);
  EXPECT_EQ(l.fgsField4, 9);
  EXPECT_EQ(l.timeIncrementBits, 5u);
  EXPECT_EQ(l.fixedVopTimeIncrement, 5u);
  EXPECT_EQ(l.videoObjectLayerWidth, 352u);
  EXPECT_EQ(l.videoObjectLayerHeight, 288u);
  EXPECT_EQ(l.fgsFlagA2, 1);
  EXPECT_EQ(l.fgsFlagB, 0);
  EXPECT_EQ(l.quarterSample, 1);
  EXPECT_EQ(l.fgsFlagC, 1);
  // A run of ones to the end of the data ends the parse, not the loop; the same layer with its runs ended
  // parses.
  auto typeA = [](bool endless) {
    BitWriter b;
    b.StartCode(0x20).Bit(false).Put(18, 8).Put(1, 2).Put(0, 3).Put(1, 4).Bit(false);
    b.Bit(true).Put(30, 16).Bit(true).Bit(false);                        // resolution 30, no fixed rate
    b.Bit(true).Put(16, 13).Bit(true).Put(16, 13).Bit(true).Bit(false);  // size, progressive
    b.Bit(true).Bit(true);                                               // flag A, flag A2
    if (endless) return b.Put(0xFFFFFFFF, 32).Put(0xFFFFFFFF, 32).Take();
    // Three runs of one, none and none, then quarter_sample and fgsFlagC.
    return b.Put(0b10, 2).Bit(false).Bit(false).Bit(true).Bit(true).Stuffing().Take();
  };
  const auto ended = typeA(false), endless = typeA(true);
  EXPECT_TRUE(l.Parse(ended.data(), uint32_t(ended.size()), nullptr));
  EXPECT_FALSE(l.Parse(endless.data(), uint32_t(endless.size()), nullptr));
}

TEST(MPEG4HdrVidObjLayer, RefusesMarkersStartCodesAndTruncation) {
  MPEG4HdrVidObjLayer l;
  auto data = Vol{.markerBeforeResolution = false}.Build(1);
  EXPECT_FALSE(l.Parse(data.data(), uint32_t(data.size()), nullptr));
  data = Vol{}.Build(1);
  // Truncated lengths from zero upwards, covering a cut inside the start code as well as inside
  // the fields.
  for (uint32_t size = 0; size + 1 < data.size(); ++size)
    EXPECT_FALSE(l.Parse(data.data(), size, nullptr)) << size;
  // Layer start codes run from 0x20 to 0x2F. The rest of the data stays correct, so the outcome
  // depends on this byte alone: 0x30 is just outside, 0x2F the last one accepted.
  data[3] = 0x30;
  EXPECT_FALSE(l.Parse(data.data(), uint32_t(data.size()), nullptr));
  data[3] = 0x2F;
  EXPECT_TRUE(l.Parse(data.data(), uint32_t(data.size()), nullptr));
}

TEST(MPEG4HdrVidObjPlane, ReadsTimesAndTheFieldsItsTypeHas) {
  // Resolution 30000 gives the 15-bit increment that the planes below are written with.
  const auto volData = Vol{.resolution = 30000}.Build(1);
  MPEG4HdrVidObjLayer l;
  ASSERT_TRUE(l.Parse(volData.data(), uint32_t(volData.size()), nullptr));

  MPEG4HdrVidObjPlane p;
  // A P plane at two seconds and 1001 ticks of 30000, with both optional fields present.
  auto data = Plane(1, 2, 1001, 15, true);
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size()), l));
  EXPECT_EQ(p.vopType, 1u);
  EXPECT_EQ(p.moduloTimeBase, 2u);
  EXPECT_EQ(p.vopTimeIncrement, 1001u);
  EXPECT_EQ(p.vopRoundingType, 1);
  EXPECT_EQ(p.intraDcVlcThr, 0b101);

  data = Plane(0, 0, 5, 15, false);
  ASSERT_TRUE(p.Parse(data.data(), uint32_t(data.size()), l));
  EXPECT_EQ(p.vopCoded, 0);
  // The P plane parsed before left values in this object; an uncoded plane must replace them with
  // kNotPresent instead of keeping them.
  EXPECT_EQ(p.vopRoundingType, MPEG4HdrVidObjPlane::kNotPresent);
  EXPECT_EQ(p.intraDcVlcThr, MPEG4HdrVidObjPlane::kNotPresent);

  EXPECT_FALSE(p.Parse(data.data(), uint32_t(data.size())));
  MPEG4HdrVidObjLayer invalid;
  // A layer that was never parsed is refused too, as it gives no usable width for the time
  // increment.
  EXPECT_FALSE(p.Parse(data.data(), uint32_t(data.size()), invalid));
  // Ones to the end of the data: modulo_time_base stops there.
  std::vector<uint8_t> ones = {0, 0, 1, 0xB6, 0x7F, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(p.Parse(ones.data(), uint32_t(ones.size()), l));
  // The coding type needs just the two bits after the start code and no layer, so it can be had
  // where the full header cannot.
  EXPECT_TRUE(p.ParseCodingType(ones.data(), uint32_t(ones.size())));
  EXPECT_EQ(p.vopType, 1u);
}

TEST(MPEG4SmallHeaders, ParseAndRefuse) {
  auto data = BitWriter()
                  .StartCode(0xB3)
                  .Put(1, 5)
                  .Put(2, 6)
                  .Bit(true)
                  .Put(3, 6)
                  .Bit(true)
                  .Bit(false)
                  .Stuffing()
                  .Take();
  MPEG4HdrGOV gov;
  ASSERT_TRUE(gov.Parse(data.data(), uint32_t(data.size())));
  EXPECT_EQ(gov.timeCodeHours, 1);
  EXPECT_EQ(gov.timeCodeMinutes, 2);
  EXPECT_EQ(gov.timeCodeSeconds, 3);
  EXPECT_EQ(gov.closedGov, 1);
  // The marker between minutes and seconds is 0, which is enough to refuse the header.
  data = BitWriter().StartCode(0xB3).Put(1, 5).Put(2, 6).Bit(false).Put(3, 6).Stuffing().Take();
  EXPECT_FALSE(gov.Parse(data.data(), uint32_t(data.size())));

  data = BitWriter()
             .StartCode(0xB5)
             .Bit(false)
             .Put(1, 4)
             .Bit(true)
             .Put(5, 3)
             .Bit(true)
             .Bit(true)
             .Put(0x010203, 24)  // colour_primaries 1, transfer_characteristics 2, matrix_coefficients 3
             .Stuffing()
             .Take();
  MPEG4HdrVisObjStart vo;
  ASSERT_TRUE(vo.Parse(data.data(), uint32_t(data.size())));
  // No identifier was written, so the verid falls back to 1.
  EXPECT_EQ(vo.visualObjectVerid, 1);
  EXPECT_EQ(vo.videoFormat, 5);
  EXPECT_EQ(vo.colourPrimaries, 1);
  EXPECT_EQ(vo.matrixCoefficients, 3);

  const uint8_t seq[] = {0, 0, 1, 0xB0, 0xF5};
  MPEG4HdrVisObjSeqStart vos;
  ASSERT_TRUE(vos.Parse(seq, sizeof seq));
  EXPECT_EQ(vos.profileAndLevelIndication, 0xF5u);
  // Four bytes are the start code without its profile byte.
  EXPECT_FALSE(vos.Parse(seq, 4));

  MPEG4HdrVidObj vobj;
  MPEG4HdrUD ud;
  // Video object codes end at 0x1F; 0x20 already belongs to a layer.
  const uint8_t obj[] = {0, 0, 1, 0x1F}, notObj[] = {0, 0, 1, 0x20}, user[] = {0, 0, 1, 0xB2};
  EXPECT_TRUE(vobj.Parse(obj, 4));
  EXPECT_FALSE(vobj.Parse(notObj, 4));
  EXPECT_TRUE(ud.Parse(user, 4));
  EXPECT_FALSE(ud.Parse(user, 3));
}

// Every layer and every plane of FFmpeg's streams parses; the planes count and time the pictures as ffprobe
// does.
TEST(MPEG4HdrVidObjPlane, FfmpegStreamsAgreeWithFfprobe) {
  for (const char* name : {"video2_qcif.m4v", "video2_qpel.m4v"}) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    const auto facts = vqtest::video2::ReadVideoFacts(vqtest::Media(std::string(name) + ".probe.csv"));
    // These three live outside the loop because the headers depend on one another: a layer is read
    // with the latest visual object and a plane with the latest layer.
    MPEG4HdrVisObjStart vo;
    MPEG4HdrVidObjLayer layer;
    MPEG4HdrVidObjPlane plane;
    uint32_t layers = 0, planes = 0;
    // UINT64_MAX stands for no step found yet and is checked before the value is used.
    uint64_t smallestStep = UINT64_MAX, last = 0;
    for (const auto& u : vqtest::video2::SplitAtStartCodes(data)) {
      const uint8_t* at = &data[u.offset];
      const uint8_t code = at[3];
      if (code == 0xB5) {
        ASSERT_TRUE(vo.Parse(at, uint32_t(u.size)));
      }
      if (code >= 0x20 && code <= 0x2F) {
        ASSERT_TRUE(layer.Parse(at, uint32_t(u.size), &vo)) << name;
        EXPECT_EQ(layer.videoObjectLayerWidth, facts.width);
        EXPECT_EQ(layer.videoObjectLayerHeight, facts.height);
        ++layers;
      }
      if (code == 0xB6) {
        ASSERT_TRUE(plane.Parse(at, uint32_t(u.size), layer)) << name << " at " << u.offset;
        ++planes;
        // Time in ticks of the layer's clock, within its second (seconds from modulo_time_base are relative
        // to the previous I or P plane, so only steps inside one second are compared).
        const uint64_t now = plane.vopTimeIncrement;
        // Steps backwards are left out; they occur when the second wraps and where coding order
        // differs from display order. The smallest remaining step is taken as one picture, since a
        // reference plane coded ahead of its B planes jumps further.
        if (planes > 1 && now > last && now - last < smallestStep) smallestStep = now - last;
        last = now;
      }
    }
    EXPECT_GE(layers, 1u);
    EXPECT_EQ(planes, facts.pictures) << name;
    ASSERT_NE(smallestStep, UINT64_MAX);
    // Converts ticks to units of 100 ns: one tick at resolution 25 gives 10,000,000 / 25 =
    // 400,000.
    EXPECT_EQ(uint32_t(10'000'000 * smallestStep / layer.vopTimeIncrementResolution), facts.frameDuration)
        << name;
  }
}

}  // namespace
