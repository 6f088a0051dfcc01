// The program-stream demultiplexer and its PES streams over built streams: packets of unspecified length,
// headers and start codes cut by chunk boundaries, packets of no stream, keys, states and the probes.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/detect_pes.h"
#include "stream_parsing/ps/ps_pes_stream_sl.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "support/ps_builders.h"
#include "support/ps_collect.h"
#include "support/ps_feed.h"

namespace {

using namespace vqtest;
using SPL::StreamKey;
using SPL_PS::E_ProgramStreamState;
using SPL_PS::PSPESStream;

class ListedProgramStream : public SPL_PS::PSProgramStream {
 public:
  SPL_PS::PSDetector* CreateDetector(const StreamKey&, SPL::E_ESType) override { return nullptr; }
};
using Processor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                       ListedProgramStream>;

// A processor with one collecting stream per key.
struct Pipeline {
  explicit Pipeline(const std::vector<StreamKey>& keys) : collectors(keys.size()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      auto* stream = new PSPESStream(keys[i], nullptr);
      stream->AddListener(&collectors[i]);
      processor.GetStream().AddStream(stream);
    }
  }
  Processor processor;
  std::vector<PesCollector> collectors;
};

const StreamKey kVideo(0, 0xE0, 0, 0, 0);
const StreamKey kAc3(0, 0xBD, 0x80, 0, 0);

TEST(PSProgramStream, UnspecifiedLengthEndsAtPacketOrMpeg2PackOnly) {
  // The first packet's payload holds a system header and an MPEG-1 pack header, which do not end it.
  Bytes inner = Filler(300, 1);
  AppendSystemHeader(inner, {0xE0});
  inner.insert(inner.end(), 40, 0x44);
  AppendMpeg1Pack(inner, 99);
  const Bytes tail = Filler(77, 2);
  inner.insert(inner.end(), tail.begin(), tail.end());
  const Bytes second = Filler(500, 3);
  const Bytes third = Filler(260, 4);

  Bytes file;
  AppendPack(file, 1000);
  AppendPes(file, {.pts = 3000, .lengthGiven = false}, inner);
  AppendPack(file, 2000);
  AppendPes(file, {.pts = 6000, .lengthGiven = false}, second);
  AppendPes(file, {.lengthGiven = false}, third);  // ends at the next packet start
  AppendPes(file, {.streamId = 0xBE}, Bytes(100, 0xFF));
  file.insert(file.end(), 40, 0);

  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Pipeline p({kVideo});
    StateRecorder states;
    p.processor.GetStream().AddListener(&states);
    FeedInChunks(p.processor, file, plan.sizer);
    const auto& packets = p.collectors[0].packets;
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[0].payload == inner);
    EXPECT_EQ(packets[0].pts, 3000);
    EXPECT_TRUE(packets[1].payload == second);
    EXPECT_EQ(packets[1].pts, 6000);
    EXPECT_TRUE(packets[2].payload == third);
    EXPECT_FALSE(packets[2].pts.has_value());
    EXPECT_EQ(
        std::count(states.states.begin(), states.states.end(), int32_t(E_ProgramStreamState::kPackHeader)),
        2);
    EXPECT_EQ(
        std::count(states.states.begin(), states.states.end(), int32_t(E_ProgramStreamState::kSystemHeader)),
        0);
  }
}

TEST(PSProgramStream, HeaderCutByTheWindowIsReadWhole) {
  // PES headers longer than the scanner's margin: a window that ends inside one must not deliver the rest
  // of the header as payload, nor key a private_stream_1 packet before its sub_stream_id is there.
  Bytes file;
  std::vector<Bytes> payloads;
  for (int i = 0; i < 12; ++i) {
    Bytes payload = {0x80, 0x01, 0x00, 0x01};
    const Bytes body = Filler(200 + 37 * i, uint8_t(i));
    payload.insert(payload.end(), body.begin(), body.end());
    AppendPack(file, 1000 * i);
    AppendPes(file, {.streamId = 0xBD, .pts = uint64_t(90 * i), .extraHeaderBytes = uint8_t(40 + 9 * i)},
              payload);
    payloads.push_back(payload);
  }
  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Pipeline p({kAc3});
    FeedInChunks(p.processor, file, plan.sizer);
    const auto& packets = p.collectors[0].packets;
    ASSERT_EQ(packets.size(), payloads.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_TRUE(packets[i].payload == payloads[i]) << "packet " << i;
      EXPECT_EQ(packets[i].pts, int64_t(90 * i));
    }
  }
}

TEST(PSProgramStream, PacketsOfNoStreamArePassedOver) {
  // A packet of a stream_id without stream whose payload holds a complete PES packet of the registered
  // stream: that false packet must not be read. (A packet without length ends at any packet start, so
  // the one that follows holds none.)
  Bytes fake;
  AppendPes(fake, {.pts = 111}, Filler(40, 7));
  Bytes inner = Filler(50, 8);
  inner.insert(inner.end(), fake.begin(), fake.end());
  inner.insert(inner.end(), 30, 0x55);

  Bytes file;
  AppendPack(file, 1);
  AppendPes(file, {.streamId = 0xE1, .pts = 5}, inner);
  AppendPes(file, {.streamId = 0xE2, .lengthGiven = false}, Filler(300, 6));
  AppendPack(file, 2);
  AppendPes(file, {.pts = 222}, Filler(90, 9));
  file.insert(file.end(), 40, 0);

  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Pipeline p({kVideo});
    FeedInChunks(p.processor, file, plan.sizer);
    const auto& packets = p.collectors[0].packets;
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].pts, 222);
    EXPECT_TRUE(packets[0].payload == Filler(90, 9));
  }
}

TEST(PSProgramStream, KeysFollowRegisteredStreamsAndPrivateStreamBytes) {
  Bytes file;
  AppendPack(file, 1);
  AppendPes(file, {.streamId = 0xBD, .pts = 1}, {0x81, 1, 0, 1, 9, 9, 9});
  AppendPes(file, {.streamId = 0xBF}, {0x00, 1, 2, 3});
  AppendPes(file, {.streamId = 0xBF}, {0x01, 4, 5, 6});
  AppendPes(file, {.streamId = 0xBF}, {0x00, 7, 8, 9});
  file.insert(file.end(), 40, 0);

  // A private_stream_1 stream registered without sub_stream_id takes every substream of its stream_id;
  // private_stream_2 is keyed by its first payload byte.
  Pipeline p({StreamKey(0, 0xBD, 0, 0, 0), StreamKey(0, 0xBF, 0x00, 0, 0), StreamKey(0, 0xBF, 0x01, 0, 0)});
  FeedInChunks(p.processor, file, FixedChunks(UINT32_MAX));
  ASSERT_EQ(p.collectors[0].packets.size(), 1u);
  ASSERT_EQ(p.collectors[1].packets.size(), 2u);
  ASSERT_EQ(p.collectors[2].packets.size(), 1u);
  EXPECT_TRUE(p.collectors[1].packets[1].payload == Bytes({0x00, 7, 8, 9}));
  EXPECT_TRUE(p.collectors[2].packets[0].payload == Bytes({0x01, 4, 5, 6}));

  // Substreams registered apart take their own packets; a packet of exactly its header is still notified,
  // with an empty payload.
  Bytes dvd;
  AppendPack(dvd, 1);
  AppendPes(dvd, {.streamId = 0xBD, .pts = 1}, {0x80, 1, 0, 1, 0x0B, 0x77});
  AppendPes(dvd, {.streamId = 0xBD, .pts = 2}, {0xA0, 1, 0, 1, 2, 3, 4});
  AppendPes(dvd, {.streamId = 0xE0, .pts = 3}, {});
  dvd.insert(dvd.end(), 40, 0);
  Pipeline q({kAc3, StreamKey(0, 0xBD, 0xA0, 0, 0), kVideo});
  FeedInChunks(q.processor, dvd, FixedChunks(UINT32_MAX));
  ASSERT_EQ(q.collectors[0].packets.size(), 1u);
  ASSERT_EQ(q.collectors[1].packets.size(), 1u);
  EXPECT_EQ(q.collectors[1].packets[0].payload[0], 0xA0);
  ASSERT_EQ(q.collectors[2].packets.size(), 1u);
  EXPECT_TRUE(q.collectors[2].packets[0].payload.empty());
  EXPECT_EQ(q.collectors[2].packets[0].pts, 3);
}

// Counts the final passes that reach it.
class DrainCounter : public PSPESStream {
 public:
  using PSPESStream::PSPESStream;
  void Drain() override { ++drains; }
  int drains = 0;
};

TEST(PSProgramStream, StatesAndCurrentStream) {
  Processor processor;
  auto& ps = processor.GetStream();
  StateRecorder states;
  ps.AddListener(&states);
  auto* video = new DrainCounter(kVideo, nullptr);
  ps.AddStream(video);
  EXPECT_EQ(ps.GetCurrentStream(), video);

  Bytes file;
  AppendPack(file, 1);
  AppendSystemHeader(file, {0xE0});
  AppendPes(file, {.pts = 1}, Filler(40, 1));
  AppendPes(file, {.streamId = 0xC0, .pts = 1}, Filler(40, 2));  // no stream: current becomes none
  AppendPes(file, {.pts = 2}, Filler(40, 3));
  file.insert(file.end(), 40, 0);
  FeedInChunks(processor, file, FixedChunks(UINT32_MAX));
  using S = E_ProgramStreamState;
  const std::vector<int32_t> expected = {int32_t(S::kNewStream),    int32_t(S::kPackHeader),
                                         int32_t(S::kSystemHeader), int32_t(S::kPesPacket),
                                         int32_t(S::kPesPacket),    int32_t(S::kCurrentChanged),
                                         int32_t(S::kPesPacket),    int32_t(S::kCurrentChanged)};
  EXPECT_EQ(states.states, expected);
  EXPECT_EQ(ps.GetCurrentStream(), video);
  EXPECT_EQ(video->drains, 1);  // the end of the input reaches the registered streams

  // Unlinking a stream forgets it as the current stream and in the map.
  ps.RemoveChild(video);
  EXPECT_EQ(ps.GetCurrentStream(), nullptr);
  EXPECT_TRUE(ps.GetStreams().empty());
  video->Release();
}

TEST(PSProgramStream, DetectionFinishedInsideAPacket) {
  // A new key gets the library's detector; finishing detection while the detector's packet still owes
  // bytes releases it, and the rest of that packet must not reach it. The next packet gets a new one.
  using LibraryProcessor =
      SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                           SPL_PS::PSProgramStream>;
  Bytes file;
  AppendPack(file, 1);
  AppendPes(file, {.streamId = 0xE3, .pts = 1}, Filler(3000, 1));
  const size_t cut = file.size() - 2000;
  AppendPes(file, {.streamId = 0xE3, .pts = 2}, Filler(500, 2));
  file.insert(file.end(), 40, 0);

  LibraryProcessor processor;
  auto& ps = processor.GetStream();
  processor.Process(0, file.data(), uint32_t(cut), 0, 0);
  ASSERT_EQ(ps.GetDetectors().size(), 1u);
  EXPECT_EQ(ps.GetDetectors().begin()->second->GetHint(), SPL::E_ESType::kMpegVideo);
  EXPECT_FALSE(ps.IsDetectionComplete(true));
  ps.FinishDetection();
  EXPECT_TRUE(ps.GetDetectors().empty());
  EXPECT_EQ(ps.GetCurrentStream(), nullptr);
  const uint32_t done = processor.GetProcessed();
  processor.ProcessFinal(int64_t(done), file.data() + done, uint32_t(file.size() - done), 0);
  ASSERT_EQ(ps.GetDetectors().size(), 1u);  // the second packet's
}

TEST(PSProgramStream, DetectionHints) {
  using LibraryProcessor =
      SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                           SPL_PS::PSProgramStream>;
  const std::pair<uint8_t, SPL::E_ESType> cases[] = {
      {0xE0, SPL::E_ESType::kMpegVideo},      {0xC3, SPL::E_ESType::kMpegAudio},
      {0xBD, SPL::E_ESType::kPrivateStream1}, {0xBF, SPL::E_ESType::kPrivateStream2},
      {0xBE, SPL::E_ESType::kPadding},        {0xF0, SPL::E_ESType::kNone},
  };
  for (const auto& [id, hint] : cases) {
    Bytes file;
    AppendPes(file, {.streamId = id, .pts = 1}, {0x80, 1, 2, 3, 4});
    file.insert(file.end(), 40, 0);
    LibraryProcessor processor;
    processor.Process(0, file.data(), uint32_t(file.size()), 0, 0);
    const auto& detectors = processor.GetStream().GetDetectors();
    ASSERT_EQ(detectors.size(), 1u) << int(id);
    EXPECT_EQ(detectors.begin()->second->GetHint(), hint) << int(id);
    EXPECT_EQ(detectors.begin()->first.sub_stream_id, 0);  // substreams share the detector of their stream_id
  }
}

TEST(DetectPES, ProgramStreamProbe) {
  Bytes pesThenPack;
  AppendPes(pesThenPack, {.pts = 1}, Filler(100, 1));
  AppendPack(pesThenPack, 1);
  pesThenPack.insert(pesThenPack.end(), 40, 0);
  EXPECT_TRUE(SPL_PS::DetectPES::DetectProgramStream(pesThenPack.data(), uint32_t(pesThenPack.size())));

  Bytes packsOnly;
  for (int i = 0; i < 5; ++i) AppendPack(packsOnly, i);
  packsOnly.insert(packsOnly.end(), 40, 0);
  EXPECT_FALSE(SPL_PS::DetectPES::DetectProgramStream(packsOnly.data(), uint32_t(packsOnly.size())));

  Bytes packThenOpen;
  AppendPack(packThenOpen, 1);
  AppendPes(packThenOpen, {.lengthGiven = false}, Filler(100, 2));
  AppendPack(packThenOpen, 2);
  packThenOpen.insert(packThenOpen.end(), 40, 0);
  EXPECT_TRUE(SPL_PS::DetectPES::DetectProgramStream(packThenOpen.data(), uint32_t(packThenOpen.size())));
}

TEST(DetectPES, BarePesProbe) {
  auto run = [](int packets, uint8_t firstId, bool gap) {
    Bytes data;
    for (int i = 0; i < packets; ++i) {
      AppendPes(data, {.streamId = i == 0 ? firstId : uint8_t(0xE0), .pts = uint64_t(i)},
                Filler(60, uint8_t(i)));
      if (gap && i == 1) data.push_back(0x77);
    }
    data.insert(data.end(), 40, 0);
    return SPL_PS::DetectPES::DetectPESStream(data.data(), uint32_t(data.size()));
  };
  EXPECT_TRUE(run(5, 0xE0, false));
  EXPECT_FALSE(run(4, 0xE0, false));
  EXPECT_FALSE(run(6, 0xBE, false));  // starts with padding
  EXPECT_FALSE(run(6, 0xE0, true));   // a packet not followed exactly at its end

  Bytes open;
  for (int i = 0; i < 5; ++i) AppendPes(open, {.lengthGiven = false}, Filler(60, uint8_t(i)));
  open.insert(open.end(), 40, 0);
  EXPECT_TRUE(SPL_PS::DetectPES::DetectPESStream(open.data(), uint32_t(open.size())));
}

}  // namespace

namespace {

TEST(PSPESStreamSL, ReadsTheSlHeaderAtPacketStarts) {
  // SLConfig: access-unit start and end flags and 32-bit time stamps of a millisecond clock: the SL header
  // is AU start, AU end, DTS flag 0, CTS flag 1, the 32-bit CTS, four bits of padding to the byte.
  SPL_MPEG4::MPEG4DescriptorSLConfig config;
  config.useAccessUnitStartFlag = 1;
  config.useAccessUnitEndFlag = 1;
  config.useTimeStampsFlag = 1;
  config.timeStampLength = 32;
  config.timeStampResolution = 1000;
  const uint32_t cts = 900000;  // 900 s
  const uint64_t bits = (uint64_t(0b1101) << 32 | cts) << 4;
  Bytes sl;
  for (int i = 4; i >= 0; --i) sl.push_back(uint8_t(bits >> (8 * i)));
  Bytes payload = sl;
  const Bytes body = Filler(120, 9);
  payload.insert(payload.end(), body.begin(), body.end());

  Bytes file;
  AppendPes(file, {.streamId = 0xFA, .pts = 1}, payload);
  AppendPes(file, {.streamId = 0xFA, .pts = 2}, sl);  // only the SL header: nothing notified
  file.insert(file.end(), 40, 0);

  Processor processor;
  auto* stream = new SPL_PS::PSPESStreamSL(StreamKey(0, 0xFA, 0, 0, 0), nullptr);
  stream->SetSLConfig(config);
  PesCollector collector;
  stream->AddListener(&collector);
  processor.GetStream().AddStream(stream);
  FeedInChunks(processor, file, FixedChunks(UINT32_MAX));
  ASSERT_EQ(collector.packets.size(), 1u);
  EXPECT_TRUE(collector.packets[0].payload == body);
  EXPECT_EQ(stream->GetTime(), 900 * SPL::kUnitsPerSecond);
}

}  // namespace
