// Collections built from FFmpeg's streams as the navigation scanners build them: the library's parser runs
// over the whole stream and every header it publishes becomes one unit at its byte position. Also reads
// ffprobe's frames (display order, packet position, type, duration) that the GOP tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/collection/nav_collection.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "support/media.h"
#include "support/mpeg_es_driver.h"

namespace vqtest::gops {

// ffprobe writes raw video elementary streams in a 1/1200000 time base.
constexpr int64_t kProbeTicksPerSecond = 1'200'000;
// Multiplying before dividing keeps the fraction of a second: 48,000 ticks give 400,000, and
// 40,040 give 333,666 because the division truncates. The product fits 64 bits up to roughly
// 9.2e11 ticks, about eight days of stream.
inline int64_t ProbeToTime(int64_t ticks) { return ticks * 10'000'000 / kProbeTicksPerSecond; }

// A field that the probe left out, left empty or wrote as N/A keeps its default here, so -1, '?'
// and an empty optional all mean unknown, not zero.
struct ProbeFrame {
  int64_t position = -1;
  char type = '?';
  std::optional<int64_t> duration;   // probe ticks
  std::optional<int64_t> timestamp;  // best effort, probe ticks
};

// Reads `ffprobe -show_entries frame=pict_type,pkt_pos,pkt_duration,best_effort_timestamp -of compact=p=0`.
inline std::vector<ProbeFrame> ReadProbeFrames(const std::string& stream) {
  // A file that can't be opened yields no lines and therefore an empty vector, not an error, so a
  // caller that loops over the result should first check that it holds frames.
  std::ifstream in(Media(stream + ".frames.txt"));
  std::vector<ProbeFrame> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ProbeFrame f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '|')) {
      const auto eq = field.find('=');
      // Pieces without an equals sign carry no key and are passed over; the rest of the line is
      // still read.
      if (eq == std::string::npos) continue;
      const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      // Filtering N/A here matters because std::stoll throws on text that doesn't start with a
      // number, and value[0] needs a non-empty value.
      const bool known = !value.empty() && value != "N/A";
      if (key == "pkt_pos" && known) f.position = std::stoll(value);
      if (key == "pict_type" && known) f.type = value[0];
      if (key == "pkt_duration" && known) f.duration = std::stoll(value);
      if (key == "best_effort_timestamp" && known) f.timestamp = std::stoll(value);
    }
    // Each non-empty line adds one frame in file order, even if none of its fields were
    // recognised, so indexes follow the probe's output.
    frames.push_back(f);
  }
  return frames;
}

// The fallback of 0 lets a header type without a specialization compile, and its units would then
// carry kind 0. A type added to a UnitMaker list therefore needs its own line below.
template <class Header>
inline constexpr uint32_t kKindOf = 0;
template <>
inline constexpr uint32_t kKindOf<SPL_VES::VESSeqHdr> = DMX::kUnitMpegSequence;
template <>
inline constexpr uint32_t kKindOf<SPL_VES::VESSeqExt> = DMX::kUnitMpegSequenceExt;
template <>
inline constexpr uint32_t kKindOf<SPL_VES::VESGop> = DMX::kUnitMpegGop;
template <>
inline constexpr uint32_t kKindOf<SPL_VES::VESPictureHdr> = DMX::kUnitMpegPicture;
template <>
inline constexpr uint32_t kKindOf<SPL_VES::VESPictureCodingExt> = DMX::kUnitMpegPictureExt;
template <>
inline constexpr uint32_t kKindOf<SPL_H264::H264HdrSeqParSet> = DMX::kUnitH264Sps;
template <>
inline constexpr uint32_t kKindOf<SPL_H264::H264HdrPictParSet> = DMX::kUnitH264Pps;
template <>
inline constexpr uint32_t kKindOf<SPL_H264::H264HdrSEI> = DMX::kUnitH264Sei;
template <>
inline constexpr uint32_t kKindOf<SPL_H264::H264HdrSlice> = DMX::kUnitH264Slice;
template <>
inline constexpr uint32_t kKindOf<SPL_H264::H264HdrAccessUD> = DMX::kUnitH264Delimiter;
template <>
inline constexpr uint32_t kKindOf<SPL_MPEG4::MPEG4HdrVisObjSeqStart> = DMX::kUnitMpeg4Sequence;
template <>
inline constexpr uint32_t kKindOf<SPL_MPEG4::MPEG4HdrVidObj> = DMX::kUnitMpeg4Object;
template <>
inline constexpr uint32_t kKindOf<SPL_MPEG4::MPEG4HdrVidObjLayer> = DMX::kUnitMpeg4Layer;
template <>
inline constexpr uint32_t kKindOf<SPL_MPEG4::MPEG4HdrVidObjPlane> = DMX::kUnitMpeg4Plane;
template <>
inline constexpr uint32_t kKindOf<SPL_H263::H263HdrPicture> = DMX::kUnitH263Picture;

// Adds a unit for every valid header of the listed kinds that the stream publishes, keyed and placed at
// the header's position (a raw stream has no packet layer), without a time.
template <class... Headers>
class UnitMaker : public SPL::BaseNotify {
 public:
  // The collection is borrowed and has to outlive the maker.
  explicit UnitMaker(DMX::NavCollection* collection) : collection_(collection) {}
  // The fold over || stops at the first type that makes a unit, so one event adds at most one
  // unit; an event that matches none of the types is dropped.
  void OnNotify(SPL::StreamStateHelper* source) override { (Try<Headers>(*source->GetEvent()) || ...); }

 private:
  template <class H>
  bool Try(const SPL::BaseEvent& event) {
    const auto* e = event.As<H>();
    if (!e || !e->header || !e->header->IsValid()) return false;
    // The key is the byte position, so of two headers published at the same position only the
    // later unit remains. Passing true for the contiguous flag makes the scan one unbroken run,
    // which lets searches move across the whole stream without meeting a gap.
    collection_->AddUnit(
        e->GetPosition(),
        new DMX::NavCollectionUnitTemplate<H>(e->GetPosition(), kKindOf<H>, SPL::TIME_NONE, *e->header),
        true);
    return true;
  }
  DMX::NavCollection* collection_;
};

// Maker has to be built from a collection pointer and be accepted as a listener by the stream that
// Processor exposes.
template <class Processor, class Maker>
void Scan(const std::string& stream, DMX::NavCollection* collection) {
  Processor processor;
  Maker maker(collection);
  // The listener goes in before any bytes are driven through; headers published earlier would
  // leave no unit.
  processor.GetStream().AddListener(&maker);
  const auto input = ReadFile(Media(stream));
  DriveTopLevel(processor, input, CutSizes(static_cast<uint32_t>(input.size()), {65536}));
}

// An owning collection, cleared when it goes.
struct OwnedCollection : DMX::NavCollection {
  // Clear releases the units. A collection that merely borrows units from another must be emptied
  // with the map's own clear() before it is destroyed, or both would release the same ones.
  ~OwnedCollection() override { Clear(); }
};

// The header list also acts as the filter: a header type that isn't named here leaves no unit,
// even if the parser publishes it.
inline void ScanMpegVideo(const std::string& s, DMX::NavCollection* c) {
  using namespace SPL_VES;
  Scan<SPL::ParserProcessor<VESParser, VESParserConsumer, VESStream>,
       UnitMaker<VESSeqHdr, VESSeqExt, VESGop, VESPictureHdr, VESPictureCodingExt>>(s, c);
}
// Units are made per slice, not per picture: a picture coded in four slices leaves four slice
// units, and grouping them is left to the collector.
inline void ScanH264(const std::string& s, DMX::NavCollection* c) {
  using namespace SPL_H264;
  Scan<SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream>,
       UnitMaker<H264HdrSeqParSet, H264HdrPictParSet, H264HdrSEI, H264HdrSlice, H264HdrAccessUD>>(s, c);
}
inline void ScanMpeg4(const std::string& s, DMX::NavCollection* c) {
  using namespace SPL_MPEG4;
  Scan<SPL::ParserProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>,
       UnitMaker<MPEG4HdrVisObjSeqStart, MPEG4HdrVidObj, MPEG4HdrVidObjLayer, MPEG4HdrVidObjPlane>>(s, c);
}
inline void ScanH263(const std::string& s, DMX::NavCollection* c) {
  using namespace SPL_H263;
  Scan<SPL::ParserProcessor<H263Parser, H263ParserConsumer, H263Stream>, UnitMaker<H263HdrPicture>>(s, c);
}

// The first unit of the collection whose header is H, or null.
template <class H>
const H* FirstHeader(DMX::NavCollection& c) {
  // The map is walked in key order, so first means the lowest byte position. The pointer returned
  // refers into the unit and is valid only until that unit is replaced or cleared.
  for (auto& [key, unit] : c) {
    // The cast tests the unit's real type rather than its kind number, so untyped units and those
    // with another header are skipped.
    if (auto* typed = dynamic_cast<DMX::NavCollectionUnitTemplate<H>*>(unit)) return &typed->header;
  }
  return nullptr;
}

}  // namespace vqtest::gops
