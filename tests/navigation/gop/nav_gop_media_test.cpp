// GOPs collected from FFmpeg's streams against ffprobe's frames: each stream's collection is cut at its
// intra pictures, every GOP is collected and timed on from the end of the one before, and the pictures,
// taken GOP by GOP in display order, must be ffprobe's frames in its order: the same packet positions,
// picture types, durations and times. A B picture needs the previous GOP exactly when it is shown before
// its GOP's intra picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "navigation/gop/gop_media.h"
#include "navigation/gop/nav_collector_h263.h"
#include "navigation/gop/nav_collector_h264.h"
#include "navigation/gop/nav_collector_mpeg.h"
#include "navigation/gop/nav_collector_mpeg4.h"
#include "navigation/gop/nav_gop.h"
#include "stream_parsing/h264/h264_state_slices.h"

namespace {

using namespace DMX;
using vqtest::gops::OwnedCollection;

enum class Codec { kMpeg, kH264, kMpeg4, kH263 };

struct Stream {
  const char* name;
  Codec codec;
};

// Headers that open an access unit, and so a GOP when they come right before its intra picture.
bool Opens(Codec codec, uint32_t kind) {
  switch (codec) {
    case Codec::kMpeg:
      return kind == kUnitMpegSequence || kind == kUnitMpegSequenceExt || kind == kUnitMpegGop;
    case Codec::kH264:
      return kind == kUnitH264Sps || kind == kUnitH264Pps || kind == kUnitH264Sei ||
             kind == kUnitH264Delimiter;
    case Codec::kMpeg4:
      return kind == kUnitMpeg4Sequence || kind == kUnitMpeg4Object || kind == kUnitMpeg4Layer;
    case Codec::kH263:
      return false;
  }
  return false;
}

// The keys at which the stream's GOPs begin: at each intra picture (for H.264 the first slice of an intra
// frame), moved back over the headers that open its access unit.
std::vector<int64_t> GopStarts(Codec codec, NavCollection& c) {
  std::vector<NavCollectionIterator> intra;
  SPL_H264::H264StateSlices frames;
  const auto* sps = vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(c);
  for (auto it = c.begin(); it != c.end(); ++it) {
    NavCollectionUnit* u = it->second;
    bool isIntra = false;
    if (auto* p = dynamic_cast<UnitOf<SPL_VES::VESPictureHdr>*>(u)) isIntra = p->header.pictureType == 1;
    if (auto* p = dynamic_cast<UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>*>(u))
      isIntra = p->header.vopCodingType == 0;
    if (auto* p = dynamic_cast<UnitOf<SPL_H263::H263HdrPicture>*>(u)) {
      isIntra = p->header.pictureType == SPL_H263::H263PictureType::kI;
    }
    if (auto* p = dynamic_cast<UnitOf<SPL_H264::H264HdrSlice>*>(u)) {
      frames.Update(p->header, *sps);
      isIntra = frames.IsNewFrame() && SPL_H264::H264HdrSlice::IsIntra(p->header);
    }
    if (isIntra) intra.push_back(it);
  }
  std::vector<int64_t> starts;
  for (auto it : intra) {
    while (it != c.begin() && Opens(codec, std::prev(it)->second->kind)) --it;
    starts.push_back(starts.empty() ? c.begin()->first : it->first);
  }
  return starts;
}

std::unique_ptr<NavGopBase> CollectRange(Codec codec, NavCollection& whole, int64_t from, int64_t to) {
  NavCollection local;  // borrows the units
  for (auto it = whole.lower_bound(from); it != whole.end() && it->first < to; ++it) {
    local.AddUnit(it->first, it->second, true);
  }
  std::unique_ptr<NavGopBase> gop;
  switch (codec) {
    case Codec::kMpeg: {
      gop = std::make_unique<NavGopMpeg>();
      const auto* seq = vqtest::gops::FirstHeader<SPL_VES::VESSeqHdr>(whole);
      NavCollectorMpeg(gop.get(), static_cast<uint32_t>(seq->frameDuration)).Collect(local);
      break;
    }
    case Codec::kH264:
      gop = std::make_unique<NavGopH264>();
      NavCollectorH264(gop.get(), *vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(whole),
                       *vqtest::gops::FirstHeader<SPL_H264::H264HdrPictParSet>(whole))
          .Collect(local);
      break;
    case Codec::kMpeg4:
      gop = std::make_unique<NavGopMPEG4>();
      NavCollectorMPEG4(gop.get(), *vqtest::gops::FirstHeader<SPL_MPEG4::MPEG4HdrVidObjLayer>(whole))
          .Collect(local);
      break;
    case Codec::kH263:
      gop = std::make_unique<NavGopH263>();
      NavCollectorH263(gop.get()).Collect(local);
      break;
  }
  return gop;
}

char TypeLetter(const NavPictureBase* p) {
  if (auto* m = dynamic_cast<const NavPictureMpeg*>(p)) return "?IPBD"[m->pictureType & 3];
  if (auto* h = dynamic_cast<const NavPictureH264*>(p)) {
    return SPL_H264::H264HdrSlice::IsBSlice(*h) ? 'B' : SPL_H264::H264HdrSlice::IsIntra(*h) ? 'I' : 'P';
  }
  if (auto* v = dynamic_cast<const NavPictureMPEG4*>(p)) return "IPBS"[v->vopCodingType & 3];
  if (auto* t = dynamic_cast<const NavPictureH263*>(p))
    return t->pictureType == SPL_H263::H263PictureType::kI ? 'I' : 'P';
  return '?';
}

// Where a picture that ffprobe's packet holds restarts. An MPEG-4 picture restarts at the video object
// layer or plane: the visual object sequence and video object headers in front are not needed to decode.
int64_t RestartPosition(Codec codec, NavCollection& c, int64_t packet) {
  if (codec != Codec::kMpeg4) return packet;
  auto it = c.lower_bound(packet);
  while (it != c.end() && it->second->kind != kUnitMpeg4Layer && it->second->kind != kUnitMpeg4Plane) ++it;
  return it == c.end() ? -1 : it->first;
}

void Scan(Codec codec, const std::string& name, NavCollection* c) {
  switch (codec) {
    case Codec::kMpeg:
      return vqtest::gops::ScanMpegVideo(name, c);
    case Codec::kH264:
      return vqtest::gops::ScanH264(name, c);
    case Codec::kMpeg4:
      return vqtest::gops::ScanMpeg4(name, c);
    case Codec::kH263:
      return vqtest::gops::ScanH263(name, c);
  }
}

struct Outcome {
  size_t gops = 0;
  size_t dependent = 0;  // pictures that need the GOP before
  bool negativeOrder = false;
  bool orderAbove16Bits = false;
  int32_t maxOrder = 0;
};

Outcome CheckAgainstProbe(const Stream& s) {
  SCOPED_TRACE(s.name);
  Outcome outcome;
  OwnedCollection c;
  Scan(s.codec, s.name, &c);
  const auto truth = vqtest::gops::ReadProbeFrames(s.name);
  EXPECT_GT(truth.size(), 20u);
  const auto starts = GopStarts(s.codec, c);
  EXPECT_FALSE(starts.empty());
  outcome.gops = starts.size();

  // ffprobe guesses the first frame's duration before it has read a header; the second frame's timestamp
  // less its duration is where the first one starts.
  int64_t truthStart = truth.empty() || !truth[0].timestamp ? 0 : *truth[0].timestamp;
  if (truth.size() > 1 && truth[1].timestamp && truth[1].duration)
    truthStart = *truth[1].timestamp - *truth[1].duration;
  int64_t cumulative = 0;  // probe ticks, when ffprobe gives no timestamps
  size_t frame = 0;
  SPL::RefTime anchor = 0;
  for (size_t g = 0; g < starts.size(); ++g) {
    SCOPED_TRACE(testing::Message() << "GOP " << g);
    const int64_t end = g + 1 < starts.size() ? starts[g + 1] : INT64_MAX;
    auto gop = CollectRange(s.codec, c, starts[g], end);
    if (gop->GetCount() == 0) {
      ADD_FAILURE() << "an empty GOP";
      continue;
    }
    gop->SetTimes(anchor);
    SPL::RefTime start = 0;
    gop->GetTimes(&start, &anchor);
    EXPECT_EQ(start, gop->FirstInDisplayOrder()->time);

    // The intra picture of the GOP is its first in decode order; what is shown before it is leading.
    const int32_t intraOrder = gop->At(0)->GetDisplayOrder();
    if (!gop->LastInDisplayOrder()) {
      ADD_FAILURE() << "no last picture";
      return outcome;
    }
    EXPECT_EQ(anchor, gop->LastInDisplayOrder()->time + gop->LastInDisplayOrder()->duration);
    uint32_t rank = 0;
    for (const auto& [order, picture] : gop->ByDisplayOrder()) {
      // The k-th picture shown, whatever the step between display orders (2 for H.264, 1001 for MPEG-4
      // at 29.97), is what a frame offset into the GOP names.
      EXPECT_EQ(gop->AtDisplayRank(rank++), picture);
      outcome.negativeOrder |= order < 0;
      outcome.orderAbove16Bits |= order > 65535;
      outcome.maxOrder = std::max(outcome.maxOrder, order);
      const bool leadingB = TypeLetter(picture) == 'B' && order < intraOrder;
      EXPECT_EQ(gop->DependsOnPreviousGop(picture), leadingB && s.codec != Codec::kMpeg4) << order;
      outcome.dependent += gop->DependsOnPreviousGop(picture);
      if (frame >= truth.size()) {
        ADD_FAILURE() << "more pictures than ffprobe's " << truth.size();
        return outcome;
      }
      const auto& f = truth[frame];
      EXPECT_EQ(picture->position, RestartPosition(s.codec, c, f.position)) << "frame " << frame;
      EXPECT_EQ(TypeLetter(picture), f.type) << "frame " << frame;
      const int64_t truthTime =
          vqtest::gops::ProbeToTime(f.timestamp ? *f.timestamp - truthStart : cumulative);
      // Durations are whole 100-ns units, so times may lag by one unit per picture. The first picture is
      // at the anchor by construction.
      if (frame > 0) {
        EXPECT_LE(std::llabs(picture->time - truthTime), static_cast<int64_t>(frame) + 1)
            << "frame " << frame;
      }
      if (f.duration && frame > 0) {
        EXPECT_LE(std::llabs(picture->duration - vqtest::gops::ProbeToTime(*f.duration)), 1)
            << "frame " << frame;
      }
      if (f.duration) cumulative += *f.duration;
      ++frame;
    }
  }
  EXPECT_EQ(frame, truth.size());
  return outcome;
}

TEST(NavGopMedia, MpegVideoGopsAreFfprobesFrames) {
  for (const Stream& s :
       {Stream{"es_mpeg2.m2v", Codec::kMpeg}, Stream{"es_mpeg2_interlaced.m2v", Codec::kMpeg}}) {
    const Outcome o = CheckAgainstProbe(s);
    EXPECT_EQ(o.dependent, 0u) << s.name;  // no B pictures
  }
  // Open GOPs: the two B pictures in front of each later GOP's I picture refer to the GOP before.
  for (const Stream& s :
       {Stream{"gops_mpeg2_bf.m2v", Codec::kMpeg}, Stream{"gops_mpeg2_bf_interlaced.m2v", Codec::kMpeg}}) {
    const Outcome o = CheckAgainstProbe(s);
    EXPECT_EQ(o.dependent, 2 * (o.gops - 1)) << s.name;
  }
}

TEST(NavGopMedia, H264GopsAreFfprobesFrames) {
  for (const char* name : {"h264_high.264", "h264_pyramid.264", "h264_opengop.264", "h264_nob_g17.264"}) {
    EXPECT_EQ(CheckAgainstProbe({name, Codec::kH264}).dependent, 0u) << name;
  }
  // Open GOPs of a B pyramid: the leading pictures of every GOP after the first refer to the one before,
  // and with the counter started afresh at the GOP their picture order counts may lie below zero.
  const Outcome open = CheckAgainstProbe({"gops_h264_opengop_bf.264", Codec::kH264});
  EXPECT_GT(open.gops, 3u);
  EXPECT_TRUE(open.negativeOrder);
  EXPECT_EQ(open.dependent, 3 * (open.gops - 1));
}

TEST(NavGopMedia, Mpeg4GopsAreTimedByTheirIncrements) {
  // 25 frames per second: each picture lasts 400,000, not the 29.97 Hz default.
  CheckAgainstProbe({"video2_qcif.m4v", Codec::kMpeg4});
  CheckAgainstProbe({"gops_mpeg4_bf3.m4v", Codec::kMpeg4});
  // 29.97 with three-second GOPs: display orders step by 1001 ticks and pass 16 bits within a GOP.
  const Outcome ntsc = CheckAgainstProbe({"gops_mpeg4_ntsc_g90.m4v", Codec::kMpeg4});
  EXPECT_TRUE(ntsc.orderAbove16Bits);
}

TEST(NavGopMedia, H263GopsFollowTheTemporalReferenceAcrossItsWrap) {
  CheckAgainstProbe({"video2_qcif.h263", Codec::kH263});
  // 300 pictures in one GOP: the 8-bit temporal reference wraps once.
  const Outcome longGop = CheckAgainstProbe({"gops_h263_long.h263", Codec::kH263});
  EXPECT_EQ(longGop.gops, 1u);
  EXPECT_GT(longGop.maxOrder, 255);
}

}  // namespace
