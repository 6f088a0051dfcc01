// The navigation parser over FFmpeg-made files: every PES packet of every container reaches its stream's
// sink at the position and with the time that FFmpeg reads, and the reader's mechanics (positions, the
// end of the input, a failing read, idle memory, a packet that runs past the end) hold.
#include "navigation/parser/nav_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "navigation/gop/gop_media.h"
#include "navigation/support/memory_source.h"
#include "navigation/support/nav_processors.h"
#include "navigation/support/pva_input.h"
#include "navigation/support/recording_sink.h"
#include "support/bytes.h"
#include "support/media.h"
#include "support/ps_builders.h"

namespace {

using SPL::TIME_NONE;
using vqtest::nav::Input;
using vqtest::nav::MakeNavProcessor;
using vqtest::nav::MemorySource;
using vqtest::nav::RecordingSink;
using vqtest::nav::SeenPes;

// A parser over a file, initialised as the navigation manager initialises it.
struct Harness {
  Harness(std::vector<uint8_t> bytes, Input input, uint8_t packetSize = 188)
      : source(std::move(bytes)), parser(std::make_unique<DMX::NavParser>()) {
    EXPECT_EQ(parser->Init(source, MakeNavProcessor(input, parser.get(), source.State().bytes, packetSize)),
              SPL::rc::kOk);
    parser->Activate(true);
  }
  // Reads from position to the end of the input; the number of chunks.
  int ReadAll(int64_t position = 0) {
    parser->Seek(position);
    int chunks = 1;
    while (parser->ReadChunk() == SPL::rc::kOk) ++chunks;
    return chunks;
  }
  MemorySource source;
  std::unique_ptr<DMX::NavParser> parser;
};

// The key under which the container files the stream whose packet FFmpeg places at pos.
SPL::StreamKey KeyAt(const std::vector<uint8_t>& file, Input input, int64_t pos, uint32_t packetSize) {
  if (input == Input::kTS) {
    const size_t sync = size_t(pos) + (packetSize == 192 ? 4 : 0);
    return SPL::StreamKey(0, 0, 0, uint32_t((file[sync + 1] & 0x1F) << 8 | file[sync + 2]), 1);
  }
  const uint8_t id = file[size_t(pos) + 3];
  uint8_t sub = 0;
  if (input == Input::kPS && id == 0xBD) sub = file[size_t(pos) + 9 + file[size_t(pos) + 8]];
  return SPL::StreamKey(0, id, sub, 0, 0);
}

struct Container {
  const char* file;
  Input input;
  uint32_t packetSize;
  friend void PrintTo(const Container& c, std::ostream* os) { *os << c.file; }
};

class ParserAgainstFFmpeg : public ::testing::TestWithParam<Container> {};

TEST_P(ParserAgainstFFmpeg, EveryPesPacketReachesItsStreamWithFFmpegsPositionAndTime) {
  const Container& c = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(c.file));
  const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(stem + ".packets.csv"));
  ASSERT_FALSE(table.empty());

  std::map<int, std::vector<SeenPes>> truth;
  std::map<int, SPL::StreamKey> keys;
  for (const auto& row : table) {
    ASSERT_TRUE(row.pos.has_value());
    if (row.codecType != "video" && row.codecType != "audio") continue;  // DVD navigation packets
    keys.emplace(row.streamIndex, KeyAt(file, c.input, *row.pos, c.packetSize));
    // FFmpeg places a 192-byte unit at its time code, the library at the packet's sync byte behind it.
    const int64_t position = *row.pos + (c.packetSize == 192 ? 4 : 0);
    truth[row.streamIndex].push_back({position, row.pts ? *row.pts * 1000 / 9 : TIME_NONE});
  }
  Harness h(file, c.input, uint8_t(c.packetSize));
  std::map<int, std::unique_ptr<RecordingSink>> sinks;
  for (const auto& [index, key] : keys) {
    sinks[index] = std::make_unique<RecordingSink>(key);
    h.parser->Subscribe(sinks[index].get());
  }
  h.ReadAll();
  for (const auto& [index, sink] : sinks) {
    SCOPED_TRACE(index);
    EXPECT_EQ(sink->pes, truth[index]);
    h.parser->Unsubscribe(sink.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, ParserAgainstFFmpeg,
                         ::testing::Values(Container{"ps_vob.mpg", Input::kPS, 0},
                                           Container{"ps_dvd.mpg", Input::kPS, 0},
                                           Container{"ss_mpeg.mpg", Input::kSS, 0},
                                           Container{"ss_vcd.mpg", Input::kSS, 0},
                                           Container{"ts_mpeg2_mp2.ts", Input::kTS, 188},
                                           Container{"ts_h264_aac_ac3.ts", Input::kTS, 188},
                                           Container{"ts_h264_ac3.m2ts", Input::kTS, 192},
                                           Container{"ts_programs.ts", Input::kTS, 188}));

TEST(NavParser, PvaPacketsCarryTheirHeaderPtsOrThatOfTheirPesHeader) {
  const vqtest::nav::PvaInput pva = vqtest::nav::BuildPva();
  Harness h(pva.file, Input::kPVA);
  RecordingSink video(SPL::StreamKey(0, 1, 0, 0, 0));
  RecordingSink audio(SPL::StreamKey(0, 2, 0, 0, 0));
  h.parser->Subscribe(&video);
  h.parser->Subscribe(&audio);
  h.ReadAll();
  h.parser->Unsubscribe(&video);
  h.parser->Unsubscribe(&audio);
  auto seen = [](const RecordingSink& s) {
    std::vector<vqtest::nav::PvaPacket> out;
    for (const auto& p : s.pes) out.push_back({p.position, p.time});
    return out;
  };
  EXPECT_EQ(seen(video), pva.video);
  EXPECT_EQ(seen(audio), pva.audio);
}

TEST(NavParser, ReaderPositionsFollowSeeksAndChunks) {
  Harness h(vqtest::ReadFile(vqtest::Media("es_mpeg2.m2v")), Input::kMpegVideo);
  const int64_t length = h.source.GetLength();
  ASSERT_GT(length, 2 * int64_t(DMX::NavParser::kMaxRead) + 1000);
  RecordingSink sink(vqtest::nav::kRawVideoKey);
  h.parser->Subscribe(&sink);

  EXPECT_EQ(h.parser->Seek(1000), SPL::rc::kOk);
  EXPECT_EQ(h.parser->GetPosition(), 1000);
  EXPECT_EQ(h.parser->ReadChunk(), SPL::rc::kOk);
  EXPECT_EQ(h.parser->GetPosition(), 1000 + int64_t(DMX::NavParser::kMaxRead));
  // A seek to no position keeps the reader where it is, but everything parsed is forgotten.
  EXPECT_EQ(h.parser->Seek(TIME_NONE), SPL::rc::kOk);
  EXPECT_EQ(h.parser->GetPosition(), 1000 + int64_t(DMX::NavParser::kMaxRead));
  EXPECT_EQ(sink.resets, 2);

  // At the end: the chunk that reaches it parses the last bytes, every later one reads and parses nothing.
  h.parser->Seek(length - 100);
  EXPECT_EQ(h.parser->ReadChunk(), SPL::rc::kOk);
  EXPECT_EQ(h.parser->GetPosition(), length);
  const size_t units = sink.units.size();
  EXPECT_EQ(h.parser->ReadChunk(), SPL::rc::kFalse);
  EXPECT_EQ(sink.units.size(), units);
  h.parser->Unsubscribe(&sink);
}

TEST(NavParser, EveryPictureOfARawStreamIsFoundTheLastOneIncluded) {
  Harness h(vqtest::ReadFile(vqtest::Media("gops_mpeg2_bf.m2v")), Input::kMpegVideo);
  RecordingSink sink(vqtest::nav::kRawVideoKey);
  h.parser->Subscribe(&sink);
  h.ReadAll();
  h.parser->Unsubscribe(&sink);
  std::vector<int64_t> found;
  for (const auto& u : sink.Of(DMX::kUnitMpegPicture)) found.push_back(u.unit);
  // FFmpeg places each picture at its first header (a sequence or GOP header before it included).
  std::vector<int64_t> truth;
  for (const auto& f : vqtest::gops::ReadProbeFrames("gops_mpeg2_bf.m2v")) truth.push_back(f.position);
  std::sort(truth.begin(), truth.end());
  ASSERT_EQ(found.size(), truth.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_GE(found[i], truth[i]);
    if (i + 1 < truth.size()) {
      EXPECT_LT(found[i], truth[i + 1]);
    }
  }
}

TEST(NavParser, FailuresAndIdleMemory) {
  DMX::NavParser idle;
  EXPECT_EQ(idle.ReadChunk(), SPL::rc::kFail);
  EXPECT_EQ(idle.GetPosition(), TIME_NONE);
  EXPECT_EQ(idle.Seek(5), SPL::rc::kOk);

  Harness h(vqtest::ReadFile(vqtest::Media("es_mpeg2.m2v")), Input::kMpegVideo);
  h.parser->Seek(0);
  h.source.State().failReads = true;
  EXPECT_EQ(h.parser->ReadChunk(), SPL::rc::kFail);
  EXPECT_EQ(h.parser->GetPosition(), 0);
  h.source.State().failReads = false;
  // Memory given back while idle comes back at the next read.
  h.parser->Activate(false);
  EXPECT_EQ(h.parser->ReadChunk(), SPL::rc::kOk);
  EXPECT_EQ(h.parser->GetPosition(), int64_t(DMX::NavParser::kMaxRead));
}

TEST(NavParser, APacketLongerThanAChunkIsPassedOver) {
  // MPEG audio in two PES packets around a padding packet longer than one chunk: the packet after it is
  // found with its position and time.
  const auto audio = vqtest::ReadFile(vqtest::Media("nav_mp2_8s.mp2"));
  ASSERT_GT(audio.size(), 66000u);
  auto piece = [&](size_t from, size_t n) {
    return vqtest::Bytes(audio.begin() + long(from), audio.begin() + long(from + n));
  };
  vqtest::Bytes file;
  vqtest::AppendPes(file, {.streamId = 0xC0, .pts = 90000}, piece(0, 4000));
  vqtest::AppendPes(file, {.streamId = 0xBE}, vqtest::Filler(65400, 3));
  const int64_t third = int64_t(file.size());
  vqtest::AppendPes(file, {.streamId = 0xC0, .pts = 97200}, piece(4000, 4000));
  Harness h(file, Input::kPS);
  RecordingSink sink(SPL::StreamKey(0, 0xC0, 0, 0, 0));
  h.parser->Subscribe(&sink);
  h.ReadAll();
  h.parser->Unsubscribe(&sink);
  EXPECT_EQ(sink.pes, (std::vector<SeenPes>{{0, 10'000'000}, {third, 10'800'000}}));
}

// A processor that takes every byte and, once, declares a unit that reaches skip bytes past them.
class SkippingProcessor final : public SPL::ParserProcessorBase {
 public:
  bool Process(int64_t position, const uint8_t*, uint32_t size, uint8_t, uint8_t) override {
    positions.push_back(position);
    processed = size;
    carrySkip = positions.size() == 1 ? 5000 : 0;
    return true;
  }
  void Reset() override {}
  void ReleaseBuffers() override {}
  uint32_t GetProcessed() const override { return processed; }
  uint32_t GetCarrySkip() const override { return carrySkip; }
  std::vector<int64_t> positions;
  uint32_t processed = 0, carrySkip = 0;
};

TEST(NavParser, TheRestOfAUnitThatRunsPastTheBufferIsSkippedUnread) {
  MemorySource source(std::vector<uint8_t>(300'000, 0x55));
  DMX::NavParser parser;
  auto owned = std::make_unique<SkippingProcessor>();
  SkippingProcessor* processor = owned.get();
  ASSERT_EQ(parser.Init(source, std::move(owned)), SPL::rc::kOk);
  parser.Seek(1000);
  EXPECT_EQ(parser.ReadChunk(), SPL::rc::kOk);
  EXPECT_EQ(parser.GetPosition(), 1000 + 65536 + 5000);
  EXPECT_EQ(parser.ReadChunk(), SPL::rc::kOk);
  EXPECT_EQ(processor->positions, (std::vector<int64_t>{1000, 1000 + 65536 + 5000}));
}

}  // namespace
