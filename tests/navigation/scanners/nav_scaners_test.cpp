// The header scanners over FFmpeg-made files and over crafted ranges: every picture, GOP header, audio
// frame and PES packet becomes a unit at FFmpeg's position with FFmpeg's time, equal parameter sets share
// one copy, and the scanned-range markers keep parsed bytes apart from unparsed ones.
#include "navigation/scanners/nav_scaners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "navigation/gop/gop_media.h"
#include "navigation/gop/nav_collector_h264.h"
#include "navigation/gop/nav_gop.h"
#include "navigation/gop/nav_picture.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/support/memory_source.h"
#include "navigation/support/nav_processors.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "support/media.h"

namespace {

using DMX::NavCollection;
using DMX::NavScanerBase;
using SPL::TIME_NONE;
using vqtest::gops::OwnedCollection;
using vqtest::nav::Input;

// Parses a whole file with the given scanners subscribed.
void ScanWhole(const std::vector<uint8_t>& file, Input input, const std::vector<NavScanerBase*>& scanners,
               uint8_t packetSize = 188) {
  vqtest::nav::MemorySource source(file);
  DMX::NavParser parser;
  ASSERT_EQ(parser.Init(source, vqtest::nav::MakeNavProcessor(input, &parser, file, packetSize)),
            SPL::rc::kOk);
  for (NavScanerBase* s : scanners) parser.Subscribe(s);
  parser.Seek(0);
  while (parser.ReadChunk() == SPL::rc::kOk) {
  }
  for (NavScanerBase* s : scanners) parser.Unsubscribe(s);
}

struct Timed {
  int64_t position;
  int64_t time;
  bool operator<(const Timed& o) const {
    return position < o.position || (position == o.position && time < o.time);
  }
  bool operator==(const Timed&) const = default;
};

// (packet position, time) of every unit of the kind that carries a time.
std::vector<Timed> TimedUnits(NavCollection& c, uint32_t kind) {
  std::vector<Timed> out;
  for (auto& [key, unit] : c) {
    if (DMX::KindMatches(unit->kind, kind) && unit->time != TIME_NONE)
      out.push_back({unit->position, unit->time});
  }
  return out;
}

std::vector<int64_t> KeysOf(NavCollection& c, uint32_t kind) {
  std::vector<int64_t> out;
  for (auto& [key, unit] : c) {
    if (unit->kind == kind) out.push_back(key);
  }
  return out;
}

// --- Containers: the time of every picture is the PTS of the packet that starts it, at that packet.

struct Container {
  const char* file;
  Input input;
  uint32_t packetSize;
  friend void PrintTo(const Container& c, std::ostream* os) { *os << c.file; }
};

class ScanersInContainers : public ::testing::TestWithParam<Container> {};

TEST_P(ScanersInContainers, PicturesAndPacketsStandAtFFmpegsPositionsWithItsTimes) {
  const Container& c = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(c.file));
  const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(stem + ".packets.csv"));
  const int64_t shift = c.packetSize == 192 ? 4 : 0;  // the library places a 192-byte unit at its sync byte

  struct Stream {
    std::unique_ptr<OwnedCollection> collection = std::make_unique<OwnedCollection>();
    std::unique_ptr<NavScanerBase> scanner;
    std::vector<Timed> truth;
    bool video = false;
  };
  std::map<int, Stream> streams;
  for (const auto& row : table) {
    if (row.codecType != "video" && row.codecType != "audio") continue;
    Stream& s = streams[row.streamIndex];
    const int64_t pos = *row.pos + shift;
    const int64_t time = row.pts ? *row.pts * 1000 / 9 : TIME_NONE;
    if (!s.scanner) {
      s.video = row.codecType == "video";
      SPL::StreamKey key;
      if (c.input == Input::kTS) {
        key =
            SPL::StreamKey(0, 0, 0, uint32_t((file[size_t(pos) + 1] & 0x1F) << 8 | file[size_t(pos) + 2]), 1);
      } else {
        const uint8_t id = file[size_t(pos) + 3];
        const uint8_t sub = id == 0xBD ? file[size_t(pos) + 9 + file[size_t(pos) + 8]] : 0;
        key = SPL::StreamKey(0, id, sub, 0, 0);
      }
      // Every video of these files is MPEG-1/2 or H.264, which a TS names by its stream type.
      const bool h264 = std::string(c.file).find("h264") != std::string::npos;
      if (!s.video) {
        s.scanner = std::make_unique<DMX::NavScanerPES>(&key, s.collection.get());
      } else if (h264) {
        s.scanner = std::make_unique<DMX::NavScanerH264>(&key, s.collection.get());
      } else {
        s.scanner = std::make_unique<DMX::NavScanerVES>(&key, s.collection.get());
      }
    }
    if (!s.video || time != TIME_NONE) s.truth.push_back({pos, time});
  }
  std::vector<NavScanerBase*> scanners;
  scanners.reserve(streams.size());
  for (auto& [index, s] : streams) scanners.push_back(s.scanner.get());
  ScanWhole(file, c.input, scanners, uint8_t(c.packetSize));

  for (auto& [index, s] : streams) {
    SCOPED_TRACE(index);
    if (s.video) {
      EXPECT_EQ(TimedUnits(*s.collection, DMX::kUnitAnyPicture), s.truth);
    } else {
      std::vector<Timed> packets;
      for (auto& [key, unit] : *s.collection) {
        ASSERT_EQ(unit->kind, DMX::kUnitPesPacket);
        EXPECT_EQ(key, unit->position);
        packets.push_back({unit->position, unit->time});
      }
      EXPECT_EQ(packets, s.truth);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScanersInContainers,
                         ::testing::Values(Container{"ps_vob.mpg", Input::kPS, 0},
                                           Container{"ps_dvd.mpg", Input::kPS, 0},
                                           Container{"ss_mpeg.mpg", Input::kSS, 0},
                                           Container{"ss_vcd.mpg", Input::kSS, 0},
                                           Container{"ts_mpeg2_mp2.ts", Input::kTS, 188},
                                           Container{"ts_h264_aac_ac3.ts", Input::kTS, 188},
                                           Container{"ts_h264_ac3.m2ts", Input::kTS, 192}));

// --- Raw streams: every picture header at the position of FFmpeg's picture, without a time.

struct Raw {
  const char* file;
  Input input;
  uint32_t kind;
  friend void PrintTo(const Raw& r, std::ostream* os) { *os << r.file; }
};

std::unique_ptr<NavScanerBase> ScanerFor(Input input, NavCollection* c) {
  const SPL::StreamKey& key =
      input >= Input::kMpegAudio ? vqtest::nav::kRawAudioKey : vqtest::nav::kRawVideoKey;
  switch (input) {
    case Input::kMpegVideo:
      return std::make_unique<DMX::NavScanerVES>(&key, c);
    case Input::kH264:
      return std::make_unique<DMX::NavScanerH264>(&key, c);
    case Input::kMpeg4:
      return std::make_unique<DMX::NavScanerMPEG4>(&key, c);
    case Input::kH263:
      return std::make_unique<DMX::NavScanerH263>(&key, c);
    case Input::kVC1:
      return std::make_unique<DMX::NavScanerVC1>(&key, c);
    default:
      return std::make_unique<DMX::NavScanerAudio>(&key, c);
  }
}

class ScanersInRawStreams : public ::testing::TestWithParam<Raw> {};

TEST_P(ScanersInRawStreams, EveryPictureAndFrameIsFoundWhereFFmpegPutsIt) {
  const Raw& r = GetParam();
  OwnedCollection collection;
  auto scanner = ScanerFor(r.input, &collection);
  ScanWhole(vqtest::ReadFile(vqtest::Media(r.file)), r.input, {scanner.get()});
  const std::vector<int64_t> found = KeysOf(collection, r.kind);
  EXPECT_TRUE(TimedUnits(collection, DMX::kUnitAnyPicture).empty());  // a raw stream carries no times

  std::vector<int64_t> truth;
  if (r.input >= Input::kMpegAudio) {
    // ffprobe's packets of a raw audio stream are its frames, at their headers.
    std::ifstream in(vqtest::Media(std::string(r.file) + ".times.csv"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) truth.push_back(std::stoll(line.substr(line.rfind(',') + 1)));
    }
    EXPECT_EQ(found, truth);
    return;
  }
  // FFmpeg places a picture at its first header (a sequence, GOP or parameter-set header before it).
  for (const auto& f : vqtest::gops::ReadProbeFrames(r.file)) truth.push_back(f.position);
  std::sort(truth.begin(), truth.end());
  ASSERT_EQ(found.size(), truth.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_GE(found[i], truth[i]) << i;
    if (i + 1 < truth.size()) {
      EXPECT_LT(found[i], truth[i + 1]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScanersInRawStreams,
                         ::testing::Values(Raw{"gops_mpeg2_bf.m2v", Input::kMpegVideo, DMX::kUnitMpegPicture},
                                           Raw{"gops_mpeg2_bf_interlaced.m2v", Input::kMpegVideo,
                                               DMX::kUnitMpegPicture},
                                           Raw{"gops_h264_opengop_bf.264", Input::kH264, DMX::kUnitH264Slice},
                                           // four slices a picture, one unit
                                           Raw{"h264_slices.264", Input::kH264, DMX::kUnitH264Slice},
                                           Raw{"gops_mpeg4_bf3.m4v", Input::kMpeg4, DMX::kUnitMpeg4Plane},
                                           Raw{"gops_h263_long.h263", Input::kH263, DMX::kUnitH263Picture},
                                           Raw{"nav_mp2_8s.mp2", Input::kMpegAudio, DMX::kUnitMpegAudio},
                                           Raw{"nav_ac3_8s.ac3", Input::kAC3, DMX::kUnitAc3},
                                           Raw{"nav_aac_8s.aac", Input::kAAC, DMX::kUnitAac}));

TEST(NavScanerVES, AGopHeaderLeadsEveryIntraPicture) {
  OwnedCollection c;
  auto scanner = ScanerFor(Input::kMpegVideo, &c);
  ScanWhole(vqtest::ReadFile(vqtest::Media("gops_mpeg2_bf.m2v")), Input::kMpegVideo, {scanner.get()});
  size_t intra = 0;
  for (const auto& f : vqtest::gops::ReadProbeFrames("gops_mpeg2_bf.m2v")) intra += f.type == 'I';
  EXPECT_EQ(KeysOf(c, DMX::kUnitMpegGop).size(), intra);
  EXPECT_GT(intra, 1u);
}

// A picture coded in several slices costs one unit. A slice joins the unit of the slice stored just before
// it only when it tells navigation nothing more: the same picture and slice type, no time of its own, no
// other unit and no new range between them.
TEST(NavScanerH264, ASliceThatOnlyContinuesItsPictureJoinsTheUnitBeforeIt) {
  struct Slice : SPL_H264::H264HdrSlice {
    Slice(uint32_t frame, uint8_t type) {
      SetValid(true);
      nal_ref_idc = 2;
      nal_unit_type = 1;
      frame_num = frame;
      slice_type = type;
    }
  };
  const Slice p(1, 0), i(1, 2), next(2, 0);
  Slice otherOrder(1, 0);
  otherOrder.pic_order_cnt_lsb = 4;
  const SPL_H264::H264HdrSEI sei;
  OwnedCollection c;
  const SPL::StreamKey key(0, 0, 0, 0x100, 1);
  DMX::NavScanerH264 s(&key, &c);
  s.Reset();
  s.OnSlice(100, 94, &p, 40'000'000);
  s.OnSlice(200, 188, &p, TIME_NONE);           // joins 100
  s.OnSlice(300, 282, &p, 40'400'000);          // timed
  s.OnSlice(400, 376, &i, TIME_NONE);           // another slice type
  s.OnSlice(500, 470, &otherOrder, TIME_NONE);  // another picture order count
  s.OnSei(600, 564, &sei);
  s.OnSlice(700, 658, &otherOrder, TIME_NONE);  // after another unit
  s.OnSlice(800, 752, &otherOrder, TIME_NONE);  // joins 700
  s.OnSlice(900, 846, &next, TIME_NONE);        // the next picture
  s.MarkScanned(94, 900);
  s.OnSlice(1000, 940, &next, TIME_NONE);  // after a mark
  s.Reset();
  s.OnSlice(1100, 1034, &next, TIME_NONE);  // a new range
  s.OnSlice(1200, 1128, &next, TIME_NONE);  // joins 1100
  EXPECT_EQ(KeysOf(c, DMX::kUnitH264Slice), (std::vector<int64_t>{100, 300, 400, 500, 700, 900, 1000, 1100}));
  int64_t first = TIME_NONE, last = TIME_NONE;
  s.GetScannedExtent(&first, &last);
  EXPECT_EQ(first, 1100);
  EXPECT_EQ(last, 1200);  // a joined slice was parsed all the same
}

// Over a real stream the joined slices change nothing navigation makes of it: the pictures collected from
// the scanner's units are those collected from a unit for every slice.
TEST(NavScanerH264, JoinedSlicesCollectTheSamePictures) {
  const char* kFile = "h264_slices.264";  // four slices a picture
  OwnedCollection joined;
  DMX::NavScanerH264 scanner(&vqtest::nav::kRawVideoKey, &joined);
  ScanWhole(vqtest::ReadFile(vqtest::Media(kFile)), Input::kH264, {&scanner});
  OwnedCollection every;
  vqtest::gops::ScanH264(kFile, &every);
  ASSERT_EQ(KeysOf(every, DMX::kUnitH264Slice).size(), 4 * KeysOf(joined, DMX::kUnitH264Slice).size());
  for (uint32_t kind : {DMX::kUnitH264Sps, DMX::kUnitH264Pps, DMX::kUnitH264Sei}) {
    EXPECT_EQ(KeysOf(joined, kind), KeysOf(every, kind)) << kind;
  }

  const auto* sps = vqtest::gops::FirstHeader<SPL_H264::H264HdrSeqParSet>(every);
  const auto* pps = vqtest::gops::FirstHeader<SPL_H264::H264HdrPictParSet>(every);
  ASSERT_TRUE(sps && pps);
  DMX::NavGopH264 fromJoined, fromEvery;
  DMX::NavCollectorH264(&fromJoined, *sps, *pps).Collect(joined);
  DMX::NavCollectorH264(&fromEvery, *sps, *pps).Collect(every);
  ASSERT_GT(fromEvery.GetCount(), 12);
  ASSERT_EQ(fromJoined.GetCount(), fromEvery.GetCount());
  for (int32_t n = 0; n < fromEvery.GetCount(); ++n) {
    const auto* a = dynamic_cast<const DMX::NavPictureH264*>(fromJoined.At(uint32_t(n)));
    const auto* b = dynamic_cast<const DMX::NavPictureH264*>(fromEvery.At(uint32_t(n)));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->position, b->position) << n;
    EXPECT_EQ(a->GetDisplayOrder(), b->GetDisplayOrder()) << n;
    EXPECT_EQ(a->duration, b->duration) << n;
    EXPECT_EQ(a->slice_type, b->slice_type) << n;
    EXPECT_EQ(SPL_H264::H264HdrSlice::IsIDR(*a), SPL_H264::H264HdrSlice::IsIDR(*b)) << n;
  }
}

// Parameter sets repeated unchanged share one copy; one that changes gets its own.
TEST(NavScaners, EqualParameterSetsShareOneCopy) {
  OwnedCollection c;
  auto scanner = ScanerFor(Input::kMpegVideo, &c);
  ScanWhole(vqtest::ReadFile(vqtest::Media("gops_mpeg2_bf.m2v")), Input::kMpegVideo, {scanner.get()});
  std::set<const SPL_VES::VESSeqHdr*> copies;
  size_t units = 0;
  for (auto& [key, unit] : c) {
    if (auto* u = dynamic_cast<DMX::NavCollectionUnitTemplate<SPL_VES::VESSeqHdr>*>(unit)) {
      copies.insert(&u->header);
      ++units;
    }
  }
  EXPECT_GT(units, 1u);
  EXPECT_EQ(copies.size(), 1u);

  OwnedCollection ts;
  const SPL::StreamKey key(0, 0, 0, 0x100, 1);
  DMX::NavScanerH264 h264(&key, &ts);
  ScanWhole(vqtest::ReadFile(vqtest::Media("nav_ts_h264_aac_8s.ts")), Input::kTS, {&h264});
  std::set<const SPL_H264::H264HdrSeqParSet*> sets;
  units = 0;
  for (auto& [k, unit] : ts) {
    if (auto* u = dynamic_cast<DMX::NavCollectionUnitTemplate<SPL_H264::H264HdrSeqParSet>*>(unit)) {
      sets.insert(&u->header);
      EXPECT_TRUE(u->header.IsValid());
      ++units;
    }
  }
  EXPECT_GT(units, 1u);
  EXPECT_EQ(sets.size(), 1u);
}

// --- The scanned-range markers.

struct Marks : ::testing::Test {
  OwnedCollection c;
  const SPL::StreamKey key{0, 0xC0, 0, 0, 0};
  DMX::NavScanerPES scanner{&key, &c};
  // A parsed range [from, to] with a PES packet at each of the positions, as the scan loop brackets it.
  void Range(int64_t from, int64_t to, const std::vector<int64_t>& packets) {
    scanner.Reset();
    ASSERT_EQ(scanner.MarkScanStart(from), SPL::rc::kOk);
    for (int64_t p : packets) scanner.OnPesPacket(p, p * 10);
    scanner.MarkScanned(from, to);
  }
  std::vector<std::pair<int64_t, bool>> Flags() {
    std::vector<std::pair<int64_t, bool>> out;
    for (auto& [k, u] : c) out.push_back({k, u->contiguous});
    return out;
  }
};

TEST_F(Marks, AFirstRangeLeavesAnUnflaggedStartMarkerAndAFlaggedEnd) {
  Range(100, 900, {200, 500});
  EXPECT_EQ(Flags(),
            (std::vector<std::pair<int64_t, bool>>{{100, false}, {200, true}, {500, true}, {900, true}}));
  EXPECT_EQ(c.at(100)->kind, DMX::kUnitScanMarker);
  EXPECT_EQ(c.at(900)->kind, DMX::kUnitScanMarker);
  int64_t first = 0, last = 0;
  scanner.GetScannedExtent(&first, &last);
  EXPECT_EQ(first, 200);
  EXPECT_EQ(last, 500);
}

TEST_F(Marks, ARangeInsideAParsedRunContinuesIt) {
  Range(100, 900, {200, 500});
  Range(300, 1500, {500, 1200});  // starts inside the run: no start marker, its first packet is flagged
  EXPECT_EQ(Flags(), (std::vector<std::pair<int64_t, bool>>{
                         {100, false}, {200, true}, {500, true}, {900, true}, {1200, true}, {1500, true}}));
}

TEST_F(Marks, ARangeThatStartsOnAnUnflaggedUnitLeavesItAlone) {
  Range(100, 900, {200});
  Range(2000, 2600, {2100});
  Range(100, 150, {});  // starts on the first unit, which nothing reaches
  EXPECT_EQ(c.at(100)->contiguous, false);
  // Again on the unit at 2000, the start of its own run: the packet stored next is not reachable from it
  // until the range is marked as parsed.
  scanner.Reset();
  ASSERT_EQ(scanner.MarkScanStart(2000), SPL::rc::kOk);
  scanner.OnPesPacket(2010, 1);
  EXPECT_EQ(c.at(2010)->contiguous, false);
  scanner.MarkScanned(2000, 2050);
  EXPECT_EQ(c.at(2000)->contiguous, false);
  EXPECT_EQ(c.at(2010)->contiguous, true);
  EXPECT_EQ(c.at(2050)->contiguous, true);
  EXPECT_EQ(scanner.MarkScanned(700, 700), SPL::rc::kFalse);
}

TEST_F(Marks, AHeaderAtARangesStartKeepsTheStartMarkersFlag) {
  Range(0, 500, {100, 300});
  // The next range begins on a packet: the packet takes the start marker's place, and with it the record
  // that the bytes between 500 and 900 were never parsed.
  Range(900, 5000, {900, 2000});
  EXPECT_EQ(
      Flags(),
      (std::vector<std::pair<int64_t, bool>>{
          {0, false}, {100, true}, {300, true}, {500, true}, {900, false}, {2000, true}, {5000, true}}));
  EXPECT_EQ(c.at(900)->kind, DMX::kUnitPesPacket);
  // So no walk crosses the gap.
  DMX::NavCollectionIterator out;
  EXPECT_EQ(c.NextDataUnit(c.find(300), &out, true), SPL::rc::kFalse);
  EXPECT_EQ(out->first, 500);
  EXPECT_EQ(c.PrevDataUnit(c.find(2000), &out, true), SPL::rc::kOk);
  EXPECT_EQ(out->first, 900);
  EXPECT_EQ(c.PrevDataUnit(c.find(900), &out, true), SPL::rc::kFalse);
  EXPECT_FALSE(c.IsContiguous(c.find(100), c.find(5000)));
  // A range that continues the run at its end still reaches the packet stored at its start.
  Range(5000, 6000, {5000, 5500});
  EXPECT_TRUE(c.at(5000)->contiguous);
  EXPECT_TRUE(c.at(5500)->contiguous);
}

TEST_F(Marks, ARescannedHeaderReplacesItsUnitAndKeepsItsFlag) {
  Range(100, 900, {200});
  scanner.Reset();
  scanner.OnPesPacket(200, 7);  // parsed again after a seek, without the range's bracket
  EXPECT_TRUE(c.at(200)->contiguous);
  EXPECT_EQ(c.at(200)->time, 7);
}

}  // namespace
