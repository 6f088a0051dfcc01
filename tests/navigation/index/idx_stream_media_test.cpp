// Index streams over FFmpeg's video streams: the library's parser reads the whole stream, every header is
// handed to the codec's index stream as the navigation parser would hand it, and the entries, taken in
// order of their time, must be ffprobe's frames in display order: one per frame, at its packet position,
// of its picture type, each starting where the one before it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "navigation/collection/nav_collection_visitor.h"
#include "navigation/gop/gop_media.h"
#include "navigation/index/idx_stream_h263.h"
#include "navigation/index/idx_stream_h264.h"
#include "navigation/index/idx_stream_mpeg4.h"
#include "navigation/index/idx_stream_ves.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "support/media.h"

namespace {

using namespace DMX;
using vqtest::gops::OwnedCollection;

const SPL::StreamKey kKey(0, 0xE0, 0, 0, 0);

// Hands each unit of a collection to the index stream, as the parser's notification of its header.
class Replay final : public NavCollectionVisitor {
 public:
  explicit Replay(IDXStreamVideo* sink) : sink_(sink) {}
  template <class H>
  void Hand(int64_t key, UnitOf<H>* unit) {
    if constexpr (kNavTimedHeader<H>) {
      (sink_->*NavNotifyRoute<H>::kOperation)(key, unit->position, &unit->header, unit->time);
    } else {
      (sink_->*NavNotifyRoute<H>::kOperation)(key, unit->position, &unit->header);
    }
  }
  void VisitSequenceHeader(int64_t k, UnitOf<SPL_VES::VESSeqHdr>* u) override { Hand(k, u); }
  void VisitSequenceExtension(int64_t k, UnitOf<SPL_VES::VESSeqExt>* u) override { Hand(k, u); }
  void VisitGopHeader(int64_t k, UnitOf<SPL_VES::VESGop>* u) override { Hand(k, u); }
  void VisitPictureHeader(int64_t k, UnitOf<SPL_VES::VESPictureHdr>* u) override { Hand(k, u); }
  void VisitPictureCodingExtension(int64_t k, UnitOf<SPL_VES::VESPictureCodingExt>* u) override {
    Hand(k, u);
  }
  void VisitSeqParameterSet(int64_t k, UnitOf<SPL_H264::H264HdrSeqParSet>* u) override { Hand(k, u); }
  void VisitPicParameterSet(int64_t k, UnitOf<SPL_H264::H264HdrPictParSet>* u) override { Hand(k, u); }
  void VisitSei(int64_t k, UnitOf<SPL_H264::H264HdrSEI>* u) override { Hand(k, u); }
  void VisitSlice(int64_t k, UnitOf<SPL_H264::H264HdrSlice>* u) override { Hand(k, u); }
  void VisitAccessUnitDelimiter(int64_t k, UnitOf<SPL_H264::H264HdrAccessUD>* u) override { Hand(k, u); }
  void VisitVideoObjectLayer(int64_t k, UnitOf<SPL_MPEG4::MPEG4HdrVidObjLayer>* u) override { Hand(k, u); }
  void VisitVideoObjectPlane(int64_t k, UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>* u) override { Hand(k, u); }
  void VisitH263Picture(int64_t k, UnitOf<SPL_H263::H263HdrPicture>* u) override { Hand(k, u); }

 private:
  IDXStreamVideo* sink_;
};

enum class Codec { kMpeg, kH264, kMpeg4, kH263 };

std::unique_ptr<IDXStreamVideo> IndexStream(Codec codec, NavCollection& c) {
  switch (codec) {
    case Codec::kMpeg: {
      SPL_VES::VESStreamDetector d;
      d.sequenceHeader = *vqtest::gops::FirstHeader<SPL_VES::VESSeqHdr>(c);
      return std::make_unique<IDXStreamVES>(&kKey, d);
    }
    case Codec::kH264: {
      SPL_H264::H264StreamDescriptor d;
      d.sps = *vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(c);
      d.pps = *vqtest::gops::FirstHeader<SPL_H264::H264HdrPictParSet>(c);
      return std::make_unique<IDXStreamH264>(&kKey, d);
    }
    case Codec::kMpeg4:
      return std::make_unique<IDXStreamMPEG4>(&kKey, SPL_MPEG4::MPEG4StreamDescriptor());
    case Codec::kH263:
      return std::make_unique<IDXStreamH263>(&kKey, SPL_H263::H263StreamDescriptor());
  }
  return nullptr;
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

// An MPEG-4 picture is entered at its video object layer or plane, not at the headers in front of it that
// ffprobe's packet begins with.
int64_t EntryPosition(Codec codec, NavCollection& c, int64_t packet) {
  if (codec != Codec::kMpeg4) return packet;
  auto it = c.lower_bound(packet);
  while (it != c.end() && it->second->kind != kUnitMpeg4Layer && it->second->kind != kUnitMpeg4Plane) ++it;
  return it == c.end() ? -1 : it->first;
}

char Letter(uint32_t type) { return "?IPBI"[type <= kEntryIdr ? type : 0]; }

struct Stream {
  const char* name;
  Codec codec;
};

class IndexMedia : public ::testing::TestWithParam<Stream> {};

TEST_P(IndexMedia, EntriesAreTheFramesInDisplayOrder) {
  const Stream& s = GetParam();
  OwnedCollection c;
  Scan(s.codec, s.name, &c);
  auto index = IndexStream(s.codec, c);
  Replay replay(index.get());
  for (auto& [key, unit] : c) unit->Accept(key, &replay);
  index->Flush();

  const auto truth = vqtest::gops::ReadProbeFrames(s.name);
  ASSERT_GT(truth.size(), 20u);
  std::vector<UnitEntry> entries = index->GetEntries();
  ASSERT_EQ(entries.size(), truth.size());
  // Ordinals count the pictures since the reset, one each.
  std::vector<uint32_t> ordinals;
  ordinals.reserve(entries.size());
  for (const UnitEntry& e : entries) ordinals.push_back(e.index);
  std::sort(ordinals.begin(), ordinals.end());
  for (uint32_t i = 0; i < ordinals.size(); ++i) ASSERT_EQ(ordinals[i], i);

  std::stable_sort(entries.begin(), entries.end(),
                   [](const UnitEntry& a, const UnitEntry& b) { return a.time < b.time; });
  for (size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries[k].position, EntryPosition(s.codec, c, truth[k].position));
    EXPECT_EQ(Letter(entries[k].type), truth[k].type == 'S' ? '?' : truth[k].type);
    // H.263 pictures last the picture clock's period whatever temporal reference they skip to.
    if (k > 0 && truth[k - 1].duration && s.codec != Codec::kH263) {
      // Each picture starts where the one shown before it ends (ffprobe's ticks round the 29.97 Hz period).
      const SPL::RefTime step = entries[k].time - entries[k - 1].time;
      EXPECT_NEAR(static_cast<double>(step),
                  static_cast<double>(vqtest::gops::ProbeToTime(*truth[k - 1].duration)), 1.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, IndexMedia,
                         ::testing::Values(Stream{"gops_mpeg2_bf.m2v", Codec::kMpeg},
                                           Stream{"gops_mpeg2_bf_interlaced.m2v", Codec::kMpeg},
                                           Stream{"es_mpeg2_interlaced.m2v", Codec::kMpeg},
                                           Stream{"gops_h264_opengop_bf.264", Codec::kH264},
                                           Stream{"h264_pyramid.264", Codec::kH264},
                                           Stream{"gops_mpeg4_bf3.m4v", Codec::kMpeg4},
                                           Stream{"gops_mpeg4_ntsc_g90.m4v", Codec::kMpeg4},
                                           Stream{"gops_h263_long.h263", Codec::kH263},
                                           Stream{"navseek_es_15fps.m2v", Codec::kMpeg}),
                         [](const auto& info) { return vqtest::TestName(info.param.name); });

}  // namespace
