// The collectors on hand-made units: MPEG-2 field repeats and where a picture restarts, GOP time codes,
// H.264 picture timing over a real stream's slices, MPEG-4 seconds told from the increments and the
// durations they give, VC-1 reordering, H.263 across the wrap of its temporal reference, and ranges that
// hold no picture.
#include <gtest/gtest.h>

#include <vector>

#include "navigation/gop/gop_media.h"
#include "navigation/gop/nav_collector_h263.h"
#include "navigation/gop/nav_collector_h264.h"
#include "navigation/gop/nav_collector_mpeg.h"
#include "navigation/gop/nav_collector_mpeg4.h"
#include "navigation/gop/nav_collector_vc1.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;

// Units one after another, every tenth byte; a unit's packet position is its key unless given.
struct Units : vqtest::gops::OwnedCollection {
  template <class H>
  void Add(uint32_t kind, const H& header, int64_t position = -1, SPL::RefTime time = TIME_NONE) {
    next += 10;
    AddUnit(next, new NavCollectionUnitTemplate<H>(position < 0 ? next : position, kind, time, header), true);
  }
  int64_t next = 0;
};

SPL_VES::VESPictureHdr MpegPicture(uint16_t temporalReference, SPL_VES::PictureType type) {
  SPL_VES::VESPictureHdr h;
  h.temporal_reference = temporalReference;
  h.pictureType = static_cast<uint32_t>(type);
  return h;
}

SPL_VES::VESPictureCodingExt Extension(uint8_t progressiveFrame, uint8_t repeatFirstField,
                                       uint8_t topFieldFirst) {
  SPL_VES::VESPictureCodingExt e;
  e.progressive_frame = progressiveFrame;
  e.repeat_first_field = repeatFirstField;
  e.top_field_first = topFieldFirst;
  return e;
}

TEST(NavCollectorMpeg, DurationFollowsTheRepeatFlags) {
  struct Case {
    uint8_t progressiveSequence, progressiveFrame, repeatFirstField, topFieldFirst;
    uint32_t frameDuration;
    int32_t duration;
  };
  for (const Case& c : {Case{1, 1, 1, 1, 333'667, 1'001'001}, Case{1, 1, 1, 0, 333'667, 667'334},
                        Case{1, 1, 0, 1, 333'667, 333'667}, Case{0, 1, 1, 0, 400'000, 600'000},
                        Case{0, 1, 1, 1, 400'000, 600'000}, Case{0, 0, 1, 1, 400'000, 400'000},
                        Case{0, 1, 0, 0, 400'000, 400'000}}) {
    Units units;
    SPL_VES::VESSeqExt ext;
    ext.progressive_sequence = c.progressiveSequence;
    units.Add(kUnitMpegSequenceExt, ext);
    units.Add(kUnitMpegPicture, MpegPicture(0, SPL_VES::PictureType::kI));
    units.Add(kUnitMpegPictureExt, Extension(c.progressiveFrame, c.repeatFirstField, c.topFieldFirst));
    units.Add(kUnitMpegPicture, MpegPicture(1, SPL_VES::PictureType::kP));
    NavGopMpeg gop;
    NavCollectorMpeg(&gop, c.frameDuration).Collect(units);
    ASSERT_EQ(gop.GetCount(), 2);
    EXPECT_EQ(gop.At(0)->duration, c.duration) << int(c.progressiveSequence) << int(c.progressiveFrame)
                                               << int(c.repeatFirstField) << int(c.topFieldFirst);
    // Without an extension of its own the next picture keeps the duration in force.
    EXPECT_EQ(gop.At(1)->duration, c.duration);
  }
}

TEST(NavCollectorMpeg, PicturesRestartAtTheirSequenceOrGopHeader) {
  Units units;
  SPL_VES::VESSeqHdr seq;
  seq.frameDuration = 400'000;
  SPL_VES::VESGop gopHeader;
  gopHeader.time_code_seconds = 2;
  gopHeader.time_code_pictures = 5;
  units.Add(kUnitMpegPicture, MpegPicture(7, SPL_VES::PictureType::kB), -1, 40);  // before any header
  units.Add(kUnitMpegPicture, MpegPicture(8, SPL_VES::PictureType::kB));
  units.Add(kUnitMpegSequence, seq, 5);  // a packet that began at 5 carried it
  units.Add(kUnitMpegGop, gopHeader);
  units.Add(kUnitMpegPicture, MpegPicture(0, SPL_VES::PictureType::kI), -1, 1234);
  units.Add(kUnitMpegPicture, MpegPicture(1, SPL_VES::PictureType::kP));
  units.Add(kUnitAac, SPL_AAC::AACHdr());  // ignored
  NavGopMpeg gop;
  gop.SetStartPosition(77);  // the collector starts from a reset GOP
  NavCollectorMpeg(&gop, 333'667).Collect(units);
  ASSERT_EQ(gop.GetCount(), 4);
  EXPECT_EQ(gop.GetStartPosition(), TIME_NONE);
  // MPEG-1: a picture lasts the duration in force when the next picture header hands it over (the
  // constructor's before any sequence header, then the header's); the finishing step hands over the last.
  EXPECT_EQ(gop.Find(7)->duration, 333'667);
  EXPECT_EQ(gop.Find(7)->position, 10);
  EXPECT_EQ(gop.Find(7)->time, 40);
  EXPECT_EQ(gop.Find(0)->position, 5);
  EXPECT_EQ(gop.Find(0)->time, 1234);
  EXPECT_EQ(gop.Find(0)->duration, 400'000);
  EXPECT_EQ(gop.Find(1)->position, 60);
  EXPECT_EQ(gop.Find(1)->time, TIME_NONE);
  EXPECT_EQ(gop.Find(1)->duration, 400'000);
  // The time code counts at the stream's frame duration; its end adds the durations of the pictures
  // handed over after the header was met (8, 0 and 1).
  EXPECT_EQ(gop.GetTimeCode(), 20'000'000 + 5 * 333'667);
  EXPECT_EQ(gop.GetTimeCodeEnd(), gop.GetTimeCode() + 1'200'000);
}

// libx264's stream with a picture-timing SEI slipped in before its second frame: that picture alone lasts
// twice the frame duration (pic_struct 7, frame doubling).
TEST(NavCollectorH264, PictureTimingStretchesOnePicture) {
  vqtest::gops::OwnedCollection units;
  vqtest::gops::ScanH264("h264_nob_g17.264", &units);
  std::vector<int64_t> sliceKeys;
  for (auto& [key, unit] : units) {
    if (unit->kind == kUnitH264Slice) sliceKeys.push_back(key);
  }
  ASSERT_GT(sliceKeys.size(), 3u);
  SPL_H264::H264HdrSEI sei;
  sei.payloadTypes.push_back(static_cast<uint32_t>(SPL_H264::SeiPayloadType::kPicTiming));
  sei.pictureTiming.pic_struct = 7;
  sei.pictureTiming.NumClockTS = 2;
  sei.pictureTiming.repeatFactor = 2.0f;
  units.AddUnit(
      sliceKeys[1] - 1,
      new NavCollectionUnitTemplate<SPL_H264::H264HdrSEI>(sliceKeys[1] - 1, kUnitH264Sei, TIME_NONE, sei),
      true);
  const auto* sps = vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(units);
  const auto* pps = vqtest::gops::FirstHeader<SPL_H264::H264HdrPictParSet>(units);
  NavGopH264 gop;
  NavCollectorH264(&gop, *sps, *pps).Collect(units);
  ASSERT_GT(gop.GetCount(), 3);
  EXPECT_EQ(SPL_H264::H264HdrSeqParSet::GetFrameDuration(*sps), 400'000u);
  EXPECT_EQ(gop.At(0)->duration, 400'000);
  EXPECT_EQ(gop.At(1)->duration, 800'000);
  EXPECT_EQ(gop.At(1)->position, sliceKeys[1] - 1);  // the SEI opens the access unit
  EXPECT_EQ(gop.At(2)->duration, 400'000);
  EXPECT_EQ(gop.At(2)->position, sliceKeys[2]);
}

// A parameter set between two slices of one picture opens no access unit: the slice that continues the
// picture drops it, and the next picture restarts at its own first slice.
TEST(NavCollectorH264, AParameterSetInsideAPictureMovesNothing) {
  vqtest::gops::OwnedCollection units;
  vqtest::gops::ScanH264("h264_slices.264", &units);  // four slices per picture
  std::vector<int64_t> sliceKeys;
  for (auto& [key, unit] : units) {
    if (unit->kind == kUnitH264Slice) sliceKeys.push_back(key);
  }
  ASSERT_GT(sliceKeys.size(), 12u);
  const auto* sps = vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(units);
  const auto* pps = vqtest::gops::FirstHeader<SPL_H264::H264HdrPictParSet>(units);
  units.AddUnit(sliceKeys[5] - 1,
                new NavCollectionUnitTemplate<SPL_H264::H264HdrSeqParSet>(sliceKeys[5] - 1, kUnitH264Sps,
                                                                          TIME_NONE, *sps),
                true);
  NavGopH264 gop;
  NavCollectorH264(&gop, *sps, *pps).Collect(units);
  ASSERT_GT(gop.GetCount(), 3);
  EXPECT_EQ(gop.GetCount() * 4, static_cast<int32_t>(sliceKeys.size()));
  EXPECT_EQ(gop.At(1)->position, sliceKeys[4]);
  EXPECT_EQ(gop.At(2)->position, sliceKeys[8]);
}

TEST(NavCollectorH264, SlicesWithoutAValidSpsAreIgnored) {
  vqtest::gops::OwnedCollection units;
  vqtest::gops::ScanH264("h264_nob_g17.264", &units);
  vqtest::gops::OwnedCollection slices;  // the slices alone, borrowed
  for (auto& [key, unit] : units) {
    if (unit->kind == kUnitH264Slice) slices[key] = unit;
  }
  NavGopH264 gop;
  NavCollectorH264(&gop, SPL_H264::H264HdrSeqParSet(), SPL_H264::H264HdrPictParSet()).Collect(slices);
  slices.clear();
  EXPECT_EQ(gop.GetCount(), 0);
}

SPL_MPEG4::MPEG4HdrVidObjPlane Plane(uint32_t increment, SPL_MPEG4::MPEG4VopType type, uint8_t coded = 1) {
  SPL_MPEG4::MPEG4HdrVidObjPlane p;
  p.vopTimeIncrement = increment;
  p.vopCodingType = static_cast<uint8_t>(type);
  p.vopCoded = coded;
  return p;
}

TEST(NavCollectorMPEG4, SecondsFromTheIncrementsAndDurationsFromTheirSteps) {
  SPL_MPEG4::MPEG4HdrVidObjLayer layer;
  layer.vopTimeIncrementResolution = 30;
  Units units;
  units.Add(kUnitMpeg4Layer, layer, 3);
  units.Add(kUnitMpeg4Plane, Plane(28, SPL_MPEG4::MPEG4VopType::kI));
  units.Add(kUnitMpeg4Plane, Plane(29, SPL_MPEG4::MPEG4VopType::kP));
  units.Add(kUnitMpeg4Plane, Plane(1, SPL_MPEG4::MPEG4VopType::kP));   // a new second
  units.Add(kUnitMpeg4Plane, Plane(0, SPL_MPEG4::MPEG4VopType::kB));   // shown before it
  units.Add(kUnitMpeg4Plane, Plane(27, SPL_MPEG4::MPEG4VopType::kB));  // back in the old second
  units.Add(kUnitMpeg4Plane, Plane(4, SPL_MPEG4::MPEG4VopType::kP));
  NavGopMPEG4 gop;
  NavCollectorMPEG4(&gop, SPL_MPEG4::MPEG4HdrVidObjLayer()).Collect(units);
  std::vector<int32_t> orders;
  for (const NavPictureBase* p : gop) orders.push_back(p->GetDisplayOrder());
  EXPECT_EQ(orders, (std::vector<int32_t>{28, 29, 31, 30, 27, 34}));
  EXPECT_EQ(gop.At(0)->position, 3);  // restarts at the layer
  // A tick is 1/30 s; each picture lasts until the next one shown, the last as long as the one before.
  const std::vector<std::pair<int32_t, int32_t>> durations = {
      {27, 333'333}, {28, 333'333}, {29, 333'333}, {30, 333'333}, {31, 1'000'000}, {34, 1'000'000}};
  for (const auto& [order, duration] : durations) EXPECT_EQ(gop.Find(order)->duration, duration) << order;

  // 25 frames per second in a 25 Hz clock: 400,000 each. A fixed rate gives the last picture its step.
  for (const bool fixed : {false, true}) {
    Units pal;
    layer.vopTimeIncrementResolution = fixed ? 50 : 25;
    layer.fixedVopRate = fixed;
    layer.fixedVopTimeIncrement = fixed ? 1 : 0;
    pal.Add(kUnitMpeg4Layer, layer);
    for (uint32_t inc : {23u, 24u, 0u})
      pal.Add(kUnitMpeg4Plane, Plane(fixed ? inc * 2 : inc, SPL_MPEG4::MPEG4VopType::kP));
    NavGopMPEG4 palGop;
    NavCollectorMPEG4(&palGop, layer).Collect(pal);
    ASSERT_EQ(palGop.GetCount(), 3);
    EXPECT_EQ(palGop.At(0)->duration, 400'000);
    EXPECT_EQ(palGop.At(2)->duration, fixed ? 200'000 : 400'000);
  }

  // Nothing to tell the time by: a resolution of 0, or a single picture.
  Units lone;
  lone.Add(kUnitMpeg4Plane, Plane(5, SPL_MPEG4::MPEG4VopType::kI));
  NavGopMPEG4 loneGop;
  NavCollectorMPEG4(&loneGop, SPL_MPEG4::MPEG4HdrVidObjLayer()).Collect(lone);
  ASSERT_EQ(loneGop.GetCount(), 1);
  EXPECT_EQ(loneGop.At(0)->duration, NavCollectorMPEG4::kUnknownDuration);
}

TEST(NavCollectorVC1, ReferencePicturesMoveBehindTheirBPictures) {
  using Type = SPL_VC1::VC1PictureType;
  struct Case {
    std::vector<Type> decode;
    std::vector<int32_t> display;
  };
  for (const Case& c :
       {Case{{Type::kI, Type::kP, Type::kB, Type::kB, Type::kP, Type::kB}, {0, 3, 1, 2, 5, 4}},
        Case{{Type::kI, Type::kP, Type::kP}, {0, 1, 2}}, Case{{Type::kI, Type::kBI, Type::kP}, {1, 0, 2}}}) {
    SPL_VC1::VC1HdrSequenceLayer sequence;
    sequence.MAX_CODED_HEIGHT = 287;  // 576 lines: 25 Hz without frame-rate fields
    Units units;
    units.Add(kUnitVc1Sequence, sequence, 2);
    units.Add(kUnitVc1EntryPoint, SPL_VC1::VC1HdrEntryPoint());
    for (Type t : c.decode) {
      SPL_VC1::VC1HdrPictureLayer picture;
      picture.pictureType = t;
      units.Add(kUnitVc1Picture, picture);
    }
    NavGopVC1 gop;
    NavCollectorVC1(&gop, SPL_VC1::VC1HdrSequenceLayer()).Collect(units);
    std::vector<int32_t> display;
    for (const NavPictureBase* p : gop) display.push_back(p->GetDisplayOrder());
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(gop.At(0)->position, 2);
    EXPECT_EQ(gop.At(0)->duration, static_cast<int32_t>(sequence.GetFrameDuration()));
    EXPECT_EQ(gop.FirstInDisplayOrder()->GetDisplayOrder(), 0);
  }
}

TEST(NavCollectorH263, TemporalReferenceIsUnwrapped) {
  Units units;
  for (uint8_t tr : {250, 254, 2, 0, 6}) {  // 0 is a B picture shown before 2
    SPL_H263::H263HdrPicture h;
    h.TR = tr;
    h.pictureType = tr == 250 ? SPL_H263::H263PictureType::kI : SPL_H263::H263PictureType::kP;
    units.Add(kUnitH263Picture, h);
  }
  NavGopH263 gop;
  NavCollectorH263(&gop).Collect(units);
  std::vector<int32_t> orders;
  for (const NavPictureBase* p : gop) orders.push_back(p->GetDisplayOrder());
  EXPECT_EQ(orders, (std::vector<int32_t>{250, 254, 258, 256, 262}));
  EXPECT_EQ(gop.FirstInDisplayOrder()->GetDisplayOrder(), 250);
  EXPECT_EQ(gop.At(0)->duration, 333'666);
}

TEST(NavCollector, RangesWithoutPicturesGiveEmptyGops) {
  Units units;
  units.AddUnit(1, new NavCollectionUnit(1, kUnitScanMarker, TIME_NONE), true);
  units.Add(kUnitAac, SPL_AAC::AACHdr());
  units.Add(kUnitMpeg4Sequence, SPL_MPEG4::MPEG4HdrVisObjSeqStart());
  NavGopMpeg mpeg;
  NavCollectorMpeg(&mpeg, 400'000).Collect(units);
  NavGopH264 h264;
  NavCollectorH264(&h264, SPL_H264::H264HdrSeqParSet(), SPL_H264::H264HdrPictParSet()).Collect(units);
  NavGopMPEG4 mpeg4;
  NavCollectorMPEG4(&mpeg4, SPL_MPEG4::MPEG4HdrVidObjLayer()).Collect(units);
  NavGopVC1 vc1;
  NavCollectorVC1(&vc1, SPL_VC1::VC1HdrSequenceLayer()).Collect(units);
  NavGopH263 h263;
  NavCollectorH263(&h263).Collect(units);
  for (const NavGopBase* gop : std::vector<const NavGopBase*>{&mpeg, &h264, &mpeg4, &vc1, &h263}) {
    EXPECT_EQ(gop->GetCount(), 0);
    EXPECT_EQ(gop->FirstInDisplayOrder(), nullptr);
  }
}

}  // namespace
