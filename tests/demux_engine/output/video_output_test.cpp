// The video outputs cut FFmpeg-made MPEG-2, H.264 and MPEG-4 streams and a VC-1 stream written bit by bit,
// fed in 184-byte payloads and in random sizes, both as one run of memory and as pieces apart (as transport
// packets are): one sample per picture (per slice for H.264, only a picture's first slice timed), each
// listed time on its own picture, the list's last picture timed, the held tail released when the list runs
// out, and the joined samples equal to the input. The streaming path allocates nothing per payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "demux_engine/output/output_stream.h"
#include "support/allocation_counter.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/video2_vc1.h"

namespace {

using namespace DMX;
using SPL::RefTime;
using SPL::TIME_NONE;

struct Sample {
  const uint8_t* data;
  uint32_t len;
  RefTime time;
  bool retained;
  bool discontinuity;
};

// Records every sample; holds retained ranges in a small pool, as the platform's sub-allocator reuses its
// sample objects.
class RecordingSink final : public OutputSink {
 public:
  RecordingSink() { samples.reserve(400000); }
  // The check of the connection follows the check of the flushing state in every delivery: a test can put
  // what another thread would do between the two.
  bool IsConnected() const override {
    if (auto between = std::exchange(betweenChecks, nullptr)) between();
    return true;
  }
  SPL::Result SendRange(int64_t, const uint8_t* data, uint32_t len, RefTime time,
                        bool discontinuity) override {
    samples.push_back({data, len, time, false, discontinuity});
    return SPL::rc::kOk;
  }
  void SendNewSegment(RefTime, RefTime, double) override { ++segments; }
  void SendEndOfStream() override { ++endOfStreams; }
  RetainedRange* Retain(int64_t, const uint8_t* data, uint32_t len) override {
    for (auto& slot : pool) {
      if (slot.used) continue;
      slot = {true, data, len};
      maxHeld = std::max(maxHeld, ++held);
      return reinterpret_cast<RetainedRange*>(&slot);
    }
    return nullptr;
  }
  const uint8_t* RetainedData(const RetainedRange* range, uint32_t* len) const override {
    const Slot* slot = reinterpret_cast<const Slot*>(range);
    *len = slot->len;
    return slot->data;
  }
  void SendRetained(RetainedRange* range) override {
    Slot* slot = Free(range);
    samples.push_back({slot->data, slot->len, TIME_NONE, true, false});
  }
  void DropRetained(RetainedRange* range) override { Free(range); }
  RetainedLag LagOf(const RetainedRange*) const override { return lag; }

  std::vector<Sample> samples;
  mutable std::function<void()> betweenChecks;
  int segments = 0;
  int endOfStreams = 0;
  int held = 0;
  int maxHeld = 0;
  RetainedLag lag;

 private:
  struct Slot {
    bool used = false;
    const uint8_t* data = nullptr;
    uint32_t len = 0;
  };
  Slot* Free(RetainedRange* range) {
    Slot* slot = reinterpret_cast<Slot*>(range);
    EXPECT_TRUE(slot->used);
    slot->used = false;
    --held;
    return slot;
  }
  std::array<Slot, 4> pool{};
};

// --- Input: the stream, how it is cut into payloads, and where each payload lies in memory

enum class Split { k184, kRandom, kAfterPictureCodes, kWithLargePayload };
enum class Memory { kOneRun, kApart };

struct Piece {
  uint32_t offset;  // in the stream
  const uint8_t* data;
  uint32_t len;
};

// Payloads over a stream: as one run of memory (adjacent payloads touch) or each in its own place with a
// gap behind it, as the payloads of transport packets lie.
class Payloads {
 public:
  Payloads(const std::vector<uint8_t>& stream, const std::vector<uint32_t>& sizes, Memory memory)
      : base_(stream.data()) {
    uint32_t total = 0;
    for (uint32_t s : sizes) total += s;
    if (memory == Memory::kApart) storage_.resize(total + 4 * sizes.size());
    uint32_t at = 0, placed = 0;
    for (uint32_t s : sizes) {
      const uint8_t* data = stream.data() + at;
      if (memory == Memory::kApart) {
        std::copy(data, data + s, storage_.begin() + placed);
        data = storage_.data() + placed;
        placed += s + 4;
      }
      pieces.push_back({at, data, s});
      at += s;
    }
  }
  // The stream offset of a sample's first byte. Apart, a sample must lie in one piece.
  uint32_t OffsetOf(const Sample& s) const {
    if (OneRun()) return static_cast<uint32_t>(s.data - base_);
    const auto it = std::upper_bound(pieces.begin(), pieces.end(), s.data,
                                     [](const uint8_t* p, const Piece& piece) { return p < piece.data; });
    EXPECT_NE(it, pieces.begin());
    const Piece& piece = *(it - 1);
    EXPECT_LE(s.data + s.len, piece.data + piece.len) << "a sample runs past its payload";
    return piece.offset + static_cast<uint32_t>(s.data - piece.data);
  }
  bool OneRun() const { return storage_.empty(); }

  std::vector<Piece> pieces;

 private:
  const uint8_t* base_;
  std::vector<uint8_t> storage_;
};

// --- The truth: unit starts found by a plain scan of the codec's start codes

enum class Codec { kMPEG, kH264, kMPEG4, kVC1 };

struct Unit {
  uint32_t offset;
  bool newPicture;
};

std::vector<Unit> UnitsOf(const std::vector<uint8_t>& s, Codec codec) {
  std::vector<Unit> units;
  for (uint32_t i = 0; i + 4 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const uint8_t code = s[i + 3];
    switch (codec) {
      case Codec::kMPEG:
        if (code == 0x00) units.push_back({i, true});
        break;
      case Codec::kMPEG4:
        if (code == 0xB6) units.push_back({i, true});
        break;
      case Codec::kVC1:
        if (code == 0x0D) units.push_back({i, true});
        break;
      case Codec::kH264:
        // Slices; a picture's first has first_mb_in_slice 0 (a leading 1 bit). A fourth zero belongs to it.
        if ((code & 31) == 1 || (code & 31) == 5)
          units.push_back({i > 0 && s[i - 1] == 0 ? i - 1 : i, (s[i + 4] & 0x80) != 0});
        break;
    }
  }
  return units;
}

std::vector<uint32_t> SizesFor(const std::vector<uint8_t>& stream, Split split,
                               const std::vector<Unit>& units) {
  std::vector<uint32_t> cuts;  // stream offsets where a payload ends
  const auto size = static_cast<uint32_t>(stream.size());
  std::mt19937 random(1234);
  switch (split) {
    case Split::k184:
      for (uint32_t at = 184; at < size; at += 184) cuts.push_back(at);
      break;
    case Split::kRandom:
      for (uint32_t at = 0;;) {
        at += 1 + random() % 6000;
        if (at >= size) break;
        cuts.push_back(at);
      }
      break;
    case Split::kAfterPictureCodes:
      // Each payload ends six bytes into a picture header: the code and too little of the header to read.
      for (const Unit& u : units) {
        if (u.offset + 6 < size) cuts.push_back(u.offset + 6);
      }
      break;
    case Split::kWithLargePayload:
      for (uint32_t at = 184; at<size; at += at> 20000 && at < 30000 ? 200000 : 184) cuts.push_back(at);
      break;
  }
  cuts.push_back(size);
  std::vector<uint32_t> sizes;
  uint32_t last = 0;
  for (uint32_t c : cuts) {
    if (c > last) sizes.push_back(c - last);
    last = std::max(last, c);
  }
  return sizes;
}

// --- Streams

// Frames of about 300 bytes, or of 9 KB and more.
std::vector<uint8_t> Vc1Stream(uint32_t frameBytes) {
  using namespace vqtest::vc1;
  std::vector<uint8_t> s = SequenceHeader{}.Build();
  const auto entry = EntryPoint{}.Build();
  s.insert(s.end(), entry.begin(), entry.end());
  for (int i = 0; i < 40; ++i) {
    const auto frame =
        Frame(i % 8 == 0 ? Ptype::kI : (i % 2 ? Ptype::kB : Ptype::kP), false, 0, frameBytes + 17 * i);
    s.insert(s.end(), frame.begin(), frame.end());
  }
  return s;
}

std::vector<uint8_t> StreamOf(const std::string& name) {
  if (name == "vc1") return Vc1Stream(300);
  if (name == "vc1_large") return Vc1Stream(9000);
  return vqtest::ReadFile(vqtest::Media(name));
}

std::unique_ptr<OutputStream> VideoOutput(RecordingSink* sink, Codec codec) {
  const SPL::StreamKey key(1, 0xE0, 0, 0, 0);
  switch (codec) {
    case Codec::kMPEG:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG>>(sink, key, 0, nullptr);
    case Codec::kH264:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoH264>>(sink, key, 0, nullptr);
    case Codec::kMPEG4:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG4>>(sink, key, 0, nullptr);
    case Codec::kVC1:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoVC1>>(sink, key, 0, nullptr);
  }
  return nullptr;
}

std::vector<Naw_SEEK_POSITION> TimeList(size_t n) {
  std::vector<Naw_SEEK_POSITION> list;
  for (size_t i = 0; i < n; ++i) list.push_back({static_cast<RefTime>(10'000'000 + 400'000 * i), 0});
  return list;
}

// Feeds every payload untimed, then ends the stream.
void Play(OutputStream* out, const Payloads& payloads) {
  for (const Piece& p : payloads.pieces)
    out->DeliverData(p.offset, p.data, p.len, 0, false, out->SegmentRate());
  out->DeliverEndOfStream();
}

// The joined samples are the stream, in order, with nothing lost or repeated.
void ExpectJoinedEqual(const RecordingSink& sink, const Payloads& payloads,
                       const std::vector<uint8_t>& stream) {
  uint32_t at = 0;
  for (const Sample& s : sink.samples) {
    ASSERT_EQ(payloads.OffsetOf(s), at);
    ASSERT_TRUE(std::equal(s.data, s.data + s.len, stream.begin() + at));
    at += s.len;
  }
  EXPECT_EQ(at, stream.size());
}

struct Case {
  const char* name;
  Codec codec;
  Split split;
  Memory memory;
  size_t times;  // 0: one more than the stream has pictures
  double rate;
};

class VideoCutTest : public ::testing::TestWithParam<Case> {};

TEST_P(VideoCutTest, EachListedTimeOnItsOwnPicture) {
  const Case& c = GetParam();
  const auto stream = StreamOf(c.name);
  ASSERT_GT(stream.size(), 4000u);
  const auto units = UnitsOf(stream, c.codec);
  ASSERT_GT(units.size(), 20u);
  const size_t pictures = static_cast<size_t>(
      std::count_if(units.begin(), units.end(), [](const Unit& u) { return u.newPicture; }));
  const size_t listed = c.times ? c.times : pictures + 1;
  const auto list = TimeList(listed);
  const Payloads payloads(stream, SizesFor(stream, c.split, units), c.memory);

  RecordingSink sink;
  auto out = VideoOutput(&sink, c.codec);
  out->Activate(false);
  out->SetSegment(0, TIME_NONE, c.rate);
  out->BeginSegment(list);
  Play(out.get(), payloads);
  ASSERT_FALSE(sink.samples.empty());
  ExpectJoinedEqual(sink, payloads, stream);
  EXPECT_LE(sink.maxHeld, 2);
  EXPECT_EQ(sink.held, 0);

  // Cut: every unit up to the one after the last listed picture's first, which goes out untimed when the
  // list runs out. Leading headers carry the first time.
  const auto scaled = [&](size_t i) {
    return static_cast<RefTime>(static_cast<double>(list[i].time) / c.rate);
  };
  size_t cutUnits = units.size();
  for (size_t j = 0, picture = 0; j < units.size(); ++j) {
    if (units[j].newPicture && ++picture == listed) {
      cutUnits = std::min(units.size(), j + 2);
      break;
    }
  }
  const uint32_t lastCut = cutUnits < units.size() ? units[cutUnits - 1].offset : uint32_t(stream.size());
  // In one run of memory a unit is one sample, but MPEG video sends an unfinished picture at once when its
  // tail cannot hold the start of a start code, and the rest follows untimed.
  const bool wholeUnits = payloads.OneRun() && c.codec != Codec::kMPEG;
  size_t next = 0, picture = 0;
  for (const Sample& s : sink.samples) {
    const uint32_t at = payloads.OffsetOf(s);
    if (at < units[0].offset) {
      // Only the first range of a delivery carries its time; the first of all does.
      if (at == 0 || s.time != TIME_NONE) {
        EXPECT_EQ(s.time, scaled(0)) << "leading headers at " << at;
      }
      continue;
    }
    if (next < cutUnits && at == units[next].offset) {
      const RefTime expected = units[next].newPicture && picture < listed ? scaled(picture++) : TIME_NONE;
      EXPECT_EQ(s.time, expected) << "unit " << next << " at " << at;
      if (wholeUnits && next + 1 < cutUnits) {
        EXPECT_EQ(at + s.len, units[next + 1].offset) << "one sample per unit, unit " << next;
      }
      ++next;
      continue;
    }
    EXPECT_EQ(s.time, TIME_NONE) << "sample at " << at;
    if (wholeUnits && at < lastCut) {
      ADD_FAILURE() << "a sample inside a unit at " << at;
    }
  }
  EXPECT_EQ(next, cutUnits);
  EXPECT_EQ(picture, std::min(listed, pictures));
  EXPECT_EQ(sink.endOfStreams, 1);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  std::string name = c.name;
  name = name.substr(0, name.find('.'));
  static const char* const kSplits[] = {"p184", "random", "cutheaders", "large"};
  name += std::string("_") + kSplits[int(c.split)] + (c.memory == Memory::kOneRun ? "_run" : "_apart");
  name += c.times ? "_list" + std::to_string(c.times) : "_all";
  if (c.rate != 1.0) name += "_x2";
  return vqtest::TestName(name);
}

constexpr auto kRun = Memory::kOneRun;
constexpr auto kApart = Memory::kApart;

INSTANTIATE_TEST_SUITE_P(
    FFmpegStreams, VideoCutTest,
    ::testing::Values(Case{"es_mpeg2.m2v", Codec::kMPEG, Split::k184, kRun, 9, 1.0},
                      Case{"es_mpeg2.m2v", Codec::kMPEG, Split::k184, kApart, 9, 2.0},
                      Case{"es_mpeg2.m2v", Codec::kMPEG, Split::kRandom, kApart, 0, 1.0},
                      Case{"es_mpeg2.m2v", Codec::kMPEG, Split::kAfterPictureCodes, kRun, 0, 1.0},
                      Case{"es_mpeg2.m2v", Codec::kMPEG, Split::kAfterPictureCodes, kApart, 0, 1.0},
                      Case{"es_mpeg2.m2v", Codec::kMPEG, Split::kWithLargePayload, kApart, 0, 1.0},
                      Case{"es_mpeg2_interlaced.m2v", Codec::kMPEG, Split::k184, kApart, 30, 1.0},
                      Case{"es_mpeg2_interlaced.m2v", Codec::kMPEG, Split::kRandom, kRun, 0, 1.0},
                      Case{"h264_slices.264", Codec::kH264, Split::k184, kRun, 7, 1.0},
                      Case{"h264_slices.264", Codec::kH264, Split::k184, kApart, 0, 1.0},
                      Case{"h264_slices.264", Codec::kH264, Split::kRandom, kApart, 12, 2.0},
                      Case{"h264_high.264", Codec::kH264, Split::k184, kApart, 20, 1.0},
                      Case{"h264_high.264", Codec::kH264, Split::kRandom, kRun, 0, 1.0},
                      Case{"video2_qcif.m4v", Codec::kMPEG4, Split::k184, kRun, 10, 1.0},
                      Case{"video2_qcif.m4v", Codec::kMPEG4, Split::kRandom, kApart, 0, 1.0},
                      Case{"vc1", Codec::kVC1, Split::k184, kApart, 11, 1.0},
                      Case{"vc1", Codec::kVC1, Split::kRandom, kRun, 0, 1.0},
                      Case{"vc1_large", Codec::kVC1, Split::k184, kRun, 0, 1.0},
                      Case{"vc1_large", Codec::kVC1, Split::kRandom, kApart, 25, 1.0}),
    CaseName);

// --- Single behaviours on small fixtures

struct Timed {
  uint32_t offset;
  RefTime time;
  bool operator==(const Timed&) const = default;
};

std::vector<Timed> TimedSamples(const RecordingSink& sink, const Payloads& payloads) {
  std::vector<Timed> timed;
  for (const Sample& s : sink.samples) {
    if (s.time != TIME_NONE) timed.push_back({payloads.OffsetOf(s), s.time});
  }
  return timed;
}

std::vector<uint32_t> Uniform(size_t total, uint32_t size) {
  std::vector<uint32_t> sizes;
  for (size_t at = 0; at < total; at += size)
    sizes.push_back(static_cast<uint32_t>(std::min<size_t>(size, total - at)));
  return sizes;
}

// A field pair shares one temporal_reference: its second field takes no time. The I picture that opens the
// next GOP has temporal_reference 0 again, and is a picture of its own.
TEST(VideoCutMpeg, SecondFieldsTakeNoTimeButAGopsFirstPictureDoes) {
  using namespace vqtest;
  SequenceExtensionFields interlaced;
  interlaced.progressive = 0;
  std::vector<uint32_t> pictures;
  std::vector<uint8_t> s = Concat({SequenceHeader(), SequenceExtension(interlaced), GopHeader(0, 0, 0, 0)});
  const auto picture = [&](uint32_t type, uint32_t tr, uint32_t structure) {
    pictures.push_back(static_cast<uint32_t>(s.size()));
    const auto unit =
        Concat({PictureHeader(type, tr), PictureCodingExtension(structure, 1, 0, 0), Slice(300)});
    s.insert(s.end(), unit.begin(), unit.end());
  };
  picture(1, 0, 1);  // top field
  picture(2, 0, 2);  // bottom field
  const auto gop = GopHeader(0, 0, 1, 0);
  s.insert(s.end(), gop.begin(), gop.end());
  picture(1, 0, 3);
  s.insert(s.end(), gop.begin(), gop.end());
  picture(1, 0, 3);
  picture(2, 1, 3);
  picture(2, 2, 3);
  const auto list = TimeList(3);
  for (uint32_t size : {uint32_t(s.size()), 7u}) {
    SCOPED_TRACE(size);
    const Payloads payloads(s, Uniform(s.size(), size), Memory::kApart);
    RecordingSink sink;
    OutputStreamVideo<PinDelivererVideoMPEG> out(&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr);
    out.Activate(false);
    out.BeginSegment(list);
    Play(&out, payloads);
    ExpectJoinedEqual(sink, payloads, s);
    // Leading headers: each payload's first range carries the first time.
    std::vector<Timed> timed = TimedSamples(sink, payloads);
    ASSERT_FALSE(timed.empty());
    EXPECT_EQ(timed[0], (Timed{0, list[0].time}));
    timed.erase(
        std::remove_if(timed.begin(), timed.end(), [&](const Timed& t) { return t.offset < pictures[0]; }),
        timed.end());
    EXPECT_EQ(timed,
              (std::vector<Timed>{
                  {pictures[0], list[0].time}, {pictures[2], list[1].time}, {pictures[3], list[2].time}}));
    // The second field and the picture after the list are cut as units of their own.
    const auto starts = [&](uint32_t at) {
      return std::any_of(sink.samples.begin(), sink.samples.end(),
                         [&](const Sample& x) { return payloads.OffsetOf(x) == at; });
    };
    EXPECT_TRUE(starts(pictures[1]));
    EXPECT_TRUE(starts(pictures[4]));
  }
}

// A program stream restarts at the packet where the found GOP's first header lies; that packet may open with
// the end of the GOP before, last picture header included. The list names each picture by the byte where
// its access unit begins: nothing before the first listed picture goes out, and each time reaches its own
// picture rather than shifting onto the earlier GOP's.
TEST(VideoCutMpeg, TheRestartPacketsEarlierGopTakesNoTime) {
  const auto s = StreamOf("gops_mpeg2_bf.m2v");
  const auto units = UnitsOf(s, Codec::kMPEG);
  ASSERT_GT(units.size(), 20u);
  const auto codeAt = [&](uint32_t i, uint8_t code) {
    return s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == code;
  };
  // The second GOP: its first header (sequence or GOP header) and its pictures up to the third GOP.
  std::vector<uint32_t> opens;
  for (uint32_t i = 0; i + 4 < s.size(); ++i) {
    if ((codeAt(i, 0xB3) || codeAt(i, 0xB8)) && (opens.empty() || i > opens.back() + 200)) opens.push_back(i);
  }
  ASSERT_GE(opens.size(), 3u);
  std::vector<uint32_t> gop;
  uint32_t lastBefore = 0;
  for (const Unit& u : units) {
    if (u.offset < opens[1]) lastBefore = u.offset;
    if (u.offset > opens[1] && u.offset < opens[2]) gop.push_back(u.offset);
  }
  ASSERT_GT(gop.size(), 3u);
  std::vector<Naw_SEEK_POSITION> list;
  for (size_t i = 0; i < gop.size(); ++i)
    list.push_back({static_cast<RefTime>(400'000 * i), i == 0 ? int64_t{opens[1]} : int64_t{gop[i]}});

  const uint32_t restart = lastBefore - 5;
  std::vector<uint8_t> tail(s.begin() + restart, s.end());
  // Payloads of 2048 or 184 bytes; or a first payload that ends one, two or three bytes into the first
  // header's start code, which the next payload completes.
  for (uint32_t size : {2048u, 184u, 1u, 2u, 3u}) {
    SCOPED_TRACE(size);
    RecordingSink sink;
    OutputStreamVideo<PinDelivererVideoMPEG> out(&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr);
    out.Activate(false);
    out.BeginSegment(list);
    const uint32_t first = size <= 3 ? opens[1] + size - restart : size;
    for (uint32_t at = 0; at < tail.size(); at += at == 0 ? first : std::max(size, 184u)) {
      const uint32_t n = at == 0 ? first : std::max(size, 184u);
      out.DeliverData(restart + at, tail.data() + at, std::min<uint32_t>(n, uint32_t(tail.size()) - at), 0,
                      false, 1.0);
    }
    out.DeliverEndOfStream();
    ASSERT_FALSE(sink.samples.empty());
    const auto offsetOf = [&](const Sample& x) { return restart + uint32_t(x.data - tail.data()); };
    EXPECT_EQ(offsetOf(sink.samples[0]), opens[1]);
    std::vector<Timed> timed;
    for (const Sample& x : sink.samples) {
      if (x.time != TIME_NONE && offsetOf(x) >= gop[0]) timed.push_back({offsetOf(x), x.time});
    }
    std::vector<Timed> expected;
    for (size_t i = 0; i < gop.size(); ++i) expected.push_back({gop[i], list[i].time});
    EXPECT_EQ(timed, expected);
  }
}

// The same in H.264: the restart packet holds the end of one frame and a whole frame of the GOP before; the
// output opens with the intra picture's access unit and each listed time reaches its own picture.
TEST(VideoCutH264, TheRestartPacketsEarlierGopTakesNoTime) {
  const auto s = StreamOf("gops_h264_opengop_bf.264");
  const auto units = UnitsOf(s, Codec::kH264);
  // ffprobe's intra frames: where each GOP's access unit begins.
  std::vector<uint32_t> opens;
  {
    std::ifstream in(vqtest::Media("gops_h264_opengop_bf.264.frames.txt"));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("pkt_pos=");
      if (at == std::string::npos || line.find("pict_type=I") == std::string::npos) continue;
      opens.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 8))));
    }
  }
  std::sort(opens.begin(), opens.end());
  ASSERT_GE(opens.size(), 3u);
  std::vector<uint32_t> pictures, before;
  for (const Unit& u : units) {
    if (!u.newPicture) continue;
    if (u.offset < opens[1]) before.push_back(u.offset);
    if (u.offset >= opens[1] && u.offset < opens[2]) pictures.push_back(u.offset);
  }
  ASSERT_GE(before.size(), 2u);
  ASSERT_GT(pictures.size(), 3u);
  std::vector<Naw_SEEK_POSITION> list;
  for (size_t i = 0; i < pictures.size(); ++i) list.push_back({static_cast<RefTime>(400'000 * i), opens[1]});

  const uint32_t restart = before[before.size() - 2] + 7;  // inside the frame before the last one
  std::vector<uint8_t> tail(s.begin() + restart, s.end());
  for (uint32_t size : {uint32_t(opens[1] - restart + 40), 184u}) {
    SCOPED_TRACE(size);
    RecordingSink sink;
    OutputStreamVideo<PinDelivererVideoH264> out(&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr);
    VideoStreamHeaders headers;
    {
      // The parameter sets that the registry would hand over, from the stream's start.
      SPL_H264::H264HdrSeqParSet sps;
      SPL_H264::H264HdrPictParSet pps;
      for (uint32_t i = 0; i + 4 < units[0].offset; ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const auto left = static_cast<uint32_t>(s.size() - i);
        if ((s[i + 3] & 31) == 7 && sps.Parse(s.data() + i, left)) headers.sps = sps;
        if ((s[i + 3] & 31) == 8 && pps.Parse(s.data() + i, left)) headers.pps = pps;
      }
    }
    out.SetStreamHeaders(headers);
    out.Activate(false);
    out.BeginSegment(list);
    for (uint32_t at = 0; at < tail.size(); at += size) {
      out.DeliverData(restart + at, tail.data() + at, std::min<uint32_t>(size, uint32_t(tail.size()) - at), 0,
                      false, 1.0);
    }
    out.DeliverEndOfStream();
    ASSERT_FALSE(sink.samples.empty());
    const auto offsetOf = [&](const Sample& x) { return restart + uint32_t(x.data - tail.data()); };
    EXPECT_EQ(offsetOf(sink.samples[0]), opens[1]);
    std::vector<Timed> timed, expected;
    for (const Sample& x : sink.samples) {
      if (x.time != TIME_NONE && offsetOf(x) >= pictures[0]) timed.push_back({offsetOf(x), x.time});
    }
    for (size_t i = 0; i < pictures.size(); ++i) expected.push_back({pictures[i], list[i].time});
    EXPECT_EQ(timed, expected);
  }
}

class VideoCutBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = StreamOf("video2_qcif.m4v");
    ASSERT_GT(stream.size(), 10000u);
    units = UnitsOf(stream, Codec::kMPEG4);
    ASSERT_GT(units.size(), 10u);
    out.Activate(false);
  }
  // Feeds [from, to) of the stream in 184-byte payloads, one run of memory.
  void Feed(uint32_t from, uint32_t to, bool hasTime = false, RefTime time = 0) {
    for (uint32_t at = from; at < to; at += 184)
      out.DeliverData(at, stream.data() + at, std::min<uint32_t>(184, to - at), time, hasTime, 1.0);
  }
  uint32_t OffsetOf(const Sample& s) const { return static_cast<uint32_t>(s.data - stream.data()); }

  std::vector<uint8_t> stream;
  std::vector<Unit> units;
  RecordingSink sink;
  OutputStreamVideo<PinDelivererVideoMPEG4> out{&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr};
};

TEST_F(VideoCutBehaviour, AnEmptyListPassesEveryPayloadWithItsOwnTime) {
  out.BeginSegment({});
  Feed(0, 184 * 3, true, 4'000'000);
  ASSERT_EQ(sink.samples.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.samples[i].data, stream.data() + 184 * i);
    EXPECT_EQ(sink.samples[i].len, 184u);
    EXPECT_EQ(sink.samples[i].time, 4'000'000);
  }
}

// A flush drops the held picture; afterwards the cutter goes on with the times still listed.
TEST_F(VideoCutBehaviour, AFlushDropsTheHeldTailAndKeepsTheRestOfTheList) {
  const auto list = TimeList(20);
  out.BeginSegment(list);
  Feed(0, units[3].offset + 100);  // pictures 0 to 2 go out, picture 3 (fourth time) is held
  EXPECT_EQ(sink.held, 1);
  const size_t sent = sink.samples.size();
  EXPECT_EQ(out.BeginFlush(), SPL::rc::kOk);
  EXPECT_EQ(sink.held, 0);
  EXPECT_EQ(out.EndFlush(), SPL::rc::kOk);
  EXPECT_EQ(sink.samples.size(), sent);
  Feed(units[5].offset, units[7].offset + 50);
  ASSERT_GT(sink.samples.size(), sent);
  EXPECT_EQ(OffsetOf(sink.samples[sent]), units[5].offset);
  EXPECT_EQ(sink.samples[sent].time, list[4].time);
  EXPECT_EQ(sink.samples[sent + 1].time, list[5].time);
}

// A flush that begins while a payload is on its way into the cutter: the streaming thread has found the
// output not flushing, then the seeking thread begins the flush (the cutter is reset), then the payload
// reaches the cutter, which cuts it with the times still listed and holds a picture that took one. That
// picture belongs to the flushed segment: the end of the flush sends nothing, and the next segment opens
// with its own first picture, behind a new segment and marked as a discontinuity.
TEST_F(VideoCutBehaviour, APayloadThatMeetsABeginningFlushLeavesNothingToTheNextSegment) {
  const auto list = TimeList(20);
  out.BeginSegment(list);
  Feed(0, units[3].offset - 50);  // pictures 0 and 1 go out, picture 2 is held
  ASSERT_EQ(sink.held, 1);
  sink.betweenChecks = [&] { out.BeginFlush(); };
  Feed(units[3].offset - 50, units[3].offset + 100);  // ends picture 2 and holds picture 3, with its time
  ASSERT_TRUE(out.IsFlushing());
  ASSERT_EQ(sink.held, 1);
  const size_t flushed = sink.samples.size();
  const int segments = sink.segments;
  EXPECT_EQ(out.EndFlush(), SPL::rc::kOk);
  EXPECT_EQ(sink.held, 0);
  EXPECT_EQ(sink.samples.size(), flushed);
  EXPECT_EQ(sink.segments, segments);

  const auto next = TimeList(3);
  out.BeginSegment(next);
  Feed(units[5].offset, units[7].offset + 50);
  ASSERT_GT(sink.samples.size(), flushed);
  const Sample& first = sink.samples[flushed];
  EXPECT_EQ(OffsetOf(first), units[5].offset);
  EXPECT_EQ(first.time, next[0].time);
  EXPECT_TRUE(first.discontinuity);
  EXPECT_EQ(sink.segments, segments + 1);
}

// The held tail keeps its input buffer; once the reader is half a ring past it, the cutter lets it go with
// its picture's time, and the rest of the picture follows untimed.
TEST_F(VideoCutBehaviour, AHeldTailHalfARingBehindIsLetGo) {
  const auto list = TimeList(50);
  out.BeginSegment(list);
  Feed(0, units[2].offset + 100);
  ASSERT_EQ(sink.held, 1);
  const size_t sent = sink.samples.size();
  sink.lag = {499, 1000};
  out.ReleaseHeldIfBehind();
  EXPECT_EQ(sink.held, 1);
  sink.lag = {500, 1000};
  out.ReleaseHeldIfBehind();
  EXPECT_EQ(sink.held, 0);
  ASSERT_EQ(sink.samples.size(), sent + 1);
  EXPECT_EQ(OffsetOf(sink.samples[sent]), units[2].offset);
  EXPECT_EQ(sink.samples[sent].time, list[2].time);
  sink.lag = {};
  Feed(units[2].offset + 100, static_cast<uint32_t>(stream.size()));
  out.DeliverEndOfStream();
  uint32_t at = 0;
  for (const Sample& s : sink.samples) {
    ASSERT_EQ(OffsetOf(s), at);
    at += s.len;
  }
  EXPECT_EQ(at, stream.size());
  EXPECT_EQ(OffsetOf(sink.samples[sent + 1]), units[2].offset + 100);
  EXPECT_EQ(sink.samples[sent + 1].time, TIME_NONE);
  EXPECT_EQ(sink.samples[sent + 2].time, list[3].time);
}

// Parameter sets that only the registry knows: given once, the cutter reads the slices with them.
TEST(VideoCutH264, ParameterSetsGivenBeforeTheScan) {
  const auto file = StreamOf("h264_slices.264");
  const auto units = UnitsOf(file, Codec::kH264);
  ASSERT_GT(units.size(), 8u);
  VideoStreamHeaders headers;
  for (uint32_t i = 0; i + 4 < units[0].offset; ++i) {
    if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1) continue;
    const uint32_t left = static_cast<uint32_t>(file.size() - i);
    if ((file[i + 3] & 31) == 7) {
      EXPECT_TRUE(headers.sps.Parse(file.data() + i, left));
    }
    if ((file[i + 3] & 31) == 8) {
      EXPECT_TRUE(headers.pps.Parse(file.data() + i, left));
    }
  }
  const std::vector<uint8_t> slices(file.begin() + units[0].offset, file.end());
  const auto list = TimeList(2);
  for (bool given : {true, false}) {
    RecordingSink sink;
    OutputStreamVideo<PinDelivererVideoH264> out(&sink, SPL::StreamKey(1, 0xE0, 0, 0, 0), 0, nullptr);
    if (given) out.SetStreamHeaders(headers);
    out.Activate(false);
    out.BeginSegment(list);
    const Payloads payloads(slices, Uniform(slices.size(), 184), Memory::kApart);
    Play(&out, payloads);
    ExpectJoinedEqual(sink, payloads, slices);
    const auto timed = TimedSamples(sink, payloads);
    if (given) {
      // Picture 0 and picture 1 (after four slices) take the two times.
      EXPECT_EQ(timed,
                (std::vector<Timed>{{0, list[0].time}, {units[4].offset - units[0].offset, list[1].time}}));
    } else {
      // Nothing can be read: the bytes go out, none stamped but the first payload's.
      ASSERT_FALSE(timed.empty());
      EXPECT_EQ(timed[0], (Timed{0, list[0].time}));
    }
  }
}

// After a warm-up, cutting allocates nothing per payload, in either memory layout.
TEST(VideoCutAllocations, NoneOnTheStreamingPath) {
  // The counter sees what it should.
  vqtest::StartCountingAllocations();
  auto probe = std::make_unique<std::vector<int>>(3);
  vqtest::StopCountingAllocations();
  ASSERT_EQ(vqtest::AllocationsCounted(), 2);
  probe.reset();
  for (const auto& [name, codec] :
       {std::pair{"es_mpeg2.m2v", Codec::kMPEG}, std::pair{"h264_slices.264", Codec::kH264},
        std::pair{"video2_qcif.m4v", Codec::kMPEG4}}) {
    const auto stream = StreamOf(name);
    for (Memory memory : {Memory::kOneRun, Memory::kApart}) {
      SCOPED_TRACE(std::string(name) + (memory == Memory::kOneRun ? " run" : " apart"));
      const Payloads payloads(stream, Uniform(stream.size(), 184), memory);
      RecordingSink sink;
      auto out = VideoOutput(&sink, codec);
      out->Activate(false);
      out->BeginSegment(TimeList(100000));
      ASSERT_GT(payloads.pieces.size(), 60u);
      for (size_t i = 0; i < payloads.pieces.size(); ++i) {
        if (i == 10) vqtest::StartCountingAllocations();
        const Piece& p = payloads.pieces[i];
        out->DeliverData(p.offset, p.data, p.len, 0, false, 1.0);
      }
      vqtest::StopCountingAllocations();
      EXPECT_EQ(vqtest::AllocationsCounted(), 0);
      EXPECT_GT(sink.samples.size(), 20u);
    }
  }
}

}  // namespace
