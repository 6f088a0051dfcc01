// The MPEG-1 system-stream demultiplexer over built streams: packets of unspecified length, packets of no
// stream, payload positions, states and the probes.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "stream_parsing/system/ss_system_stream_descriptor.h"
#include "support/ps_builders.h"
#include "support/ps_collect.h"
#include "support/ps_feed.h"

namespace {

using namespace vqtest;
using SPL::StreamKey;
using SPL_SS::SSESStream;
using SPL_SS::SSHdrPacket;

// With no detector to be had, a stream exists only where a test adds one.
class ListedSystemStream : public SPL_SS::SSSystemStream {
 public:
  SPL_SS::SSDetector* CreateDetector(const StreamKey&, SPL::E_ESType) override { return nullptr; }
};
using Processor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, ListedSystemStream>;

// Keeps each packet's PTS, payload and position and, in a separate list, the position that its
// first payload chunk reports, so that a test can compare the two.
class Collector final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* e = source->GetEvent();
    if (source->GetStateCode() == int32_t(SPL_SS::E_ESStreamState::kPacketHeader)) {
      const SSHdrPacket* h = e->As<SSHdrPacket>()->header;
      packets.push_back(
          {h->ptsPresent ? std::optional<int64_t>(h->pts) : std::nullopt, {}, e->GetPosition()});
      return;
    }
    ASSERT_FALSE(packets.empty());
    // An empty payload marks the packet's first chunk, so one position is noted per packet however
    // many chunks follow.
    if (packets.back().payload.empty()) firstChunkPositions.push_back(e->GetPosition());
    packets.back().payload.insert(packets.back().payload.end(), e->GetData(), e->GetData() + e->GetSize());
  }
  std::vector<CollectedPacket> packets;
  std::vector<int64_t> firstChunkPositions;
};

// The stream points at the collector inside this object, so a Pipeline must stay where it was
// built and not be copied or moved.
struct Pipeline {
  explicit Pipeline(uint8_t streamId) {
    auto* stream = new SSESStream(StreamKey(0, streamId, 0, 0, 0), nullptr);
    stream->AddListener(&collector);
    processor.GetStream().AddStream(stream);
  }
  Processor processor;
  Collector collector;
};

TEST(SSSystemStream, UnspecifiedLengthEndsAtMpeg1PackOrPacket) {
  Bytes inner = Filler(200, 1);
  AppendPack(inner, 5);  // an MPEG-2 pack header does not end an MPEG-1 packet
  const Bytes rest = Filler(90, 2);
  inner.insert(inner.end(), rest.begin(), rest.end());
  const Bytes second = Filler(300, 3);

  // Both video packets are written without a length. The first has an 11-byte header (6 + 5 for
  // the PTS) and ends at the second pack; the other has 16 bytes (6 + 3 stuffing + 2 STD + 5) and
  // ends directly at the 0xC0 packet.
  Bytes file;
  AppendMpeg1Pack(file, 100);
  AppendMpeg1Packet(file, {.pts = 4000, .lengthGiven = false}, inner);
  AppendMpeg1Pack(file, 200);
  AppendMpeg1Packet(file, {.pts = 8000, .stuffing = 3, .std = true, .lengthGiven = false}, second);
  AppendMpeg1Packet(file, {.streamId = 0xC0, .pts = 1}, Filler(50, 4));
  file.insert(file.end(), 40, 0);

  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Pipeline p(0xE0);
    FeedInChunks(p.processor, file, plan.sizer);
    const auto& packets = p.collector.packets;
    // No stream was added for 0xC0, so that packet ends the second one but is not counted.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_TRUE(packets[0].payload == inner);
    EXPECT_EQ(packets[0].pts, 4000);
    EXPECT_TRUE(packets[1].payload == second);
    EXPECT_EQ(packets[1].pts, 8000);
    // The first chunk of a packet reports the packet's position.
    ASSERT_EQ(p.collector.firstChunkPositions.size(), 2u);
    EXPECT_EQ(p.collector.firstChunkPositions[0], packets[0].position);
    EXPECT_EQ(p.collector.firstChunkPositions[1], packets[1].position);
  }
}

TEST(SSSystemStream, PrivateAndPaddingPacketsArePassedOver) {
  // Private streams get no detector in a system stream; their payload (here a whole false video packet)
  // is passed over by its length, and so is padding, whose 0xFF bytes do not parse as a packet header.
  Bytes fake;
  // PTS 111 labels the false packet: if the private payload were searched for start codes, it
  // would turn up ahead of the real packet with 222.
  AppendMpeg1Packet(fake, {.pts = 111}, Filler(40, 5));
  Bytes inner = Filler(20, 6);
  inner.insert(inner.end(), fake.begin(), fake.end());

  Bytes file;
  AppendMpeg1Pack(file, 1);
  AppendMpeg1Packet(file, {.streamId = 0xBD}, inner);
  AppendMpeg1Packet(file, {.streamId = 0xBF}, inner);
  file.insert(file.end(), {0, 0, 1, 0xBE, 0, 60});
  file.insert(file.end(), 60, 0xFF);
  AppendMpeg1Packet(file, {.pts = 222}, Filler(70, 7));
  file.insert(file.end(), 40, 0);

  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Pipeline p(0xE0);
    FeedInChunks(p.processor, file, plan.sizer);
    ASSERT_EQ(p.collector.packets.size(), 1u);
    EXPECT_EQ(p.collector.packets[0].pts, 222);
    EXPECT_TRUE(p.collector.packets[0].payload == Filler(70, 7));
  }
}

TEST(SSSystemStream, PrivateStreamCreatesNothing) {
  // A private_stream_1 packet is announced, gets no stream and leaves no current stream.
  Processor processor;
  auto& ss = processor.GetStream();
  StateRecorder states;
  ss.AddListener(&states);
  Bytes file;
  AppendMpeg1Pack(file, 1);
  AppendMpeg1Packet(file, {.streamId = 0xBD}, Filler(40, 1));
  file.insert(file.end(), 40, 0);
  FeedInChunks(processor, file, FixedChunks(UINT32_MAX));
  using S = SPL_SS::E_SystemStreamState;
  // Comparing whole vectors fixes number and order too: one state for the pack, one for the
  // packet, and none for its 40 payload bytes or the zeros after it.
  EXPECT_EQ(states.states, (std::vector<int32_t>{int32_t(S::kPackHeader), int32_t(S::kPacket)}));
  EXPECT_EQ(ss.GetCurrentStream(), nullptr);
  EXPECT_TRUE(ss.GetStreams().empty());
  EXPECT_TRUE(ss.GetDetectors().empty());
}

TEST(SSSystemStreamDescriptor, Probes) {
  Bytes packs;
  // Each pack is followed by 30 bytes that are no pack, so the probe has to count packs that do
  // not touch. Five fall short, six are enough.
  for (int i = 0; i < 5; ++i) {
    AppendMpeg1Pack(packs, i);
    packs.insert(packs.end(), 30, 0x11);
  }
  packs.insert(packs.end(), 40, 0);
  SPL_SS::SSSystemStreamDescriptor five;
  EXPECT_FALSE(five.DetectPacks(packs.data(), uint32_t(packs.size())));
  Bytes six = packs;
  // With the zeros gone, the sixth pack follows the fifth at the same spacing as the others.
  six.erase(six.end() - 40, six.end());  // the trailing zeros
  AppendMpeg1Pack(six, 6);
  six.insert(six.end(), 40, 0);
  SPL_SS::SSSystemStreamDescriptor sixPacks;
  EXPECT_TRUE(sixPacks.DetectPacks(six.data(), uint32_t(six.size())));
  EXPECT_TRUE(sixPacks.IsDetected());

  // Builds count packets back to back and probes them with a new descriptor, so nothing carries
  // over from another call. With gap set, a stray byte follows the third packet.
  auto chain = [](int count, bool gap) {
    Bytes data;
    for (int i = 0; i < count; ++i) {
      AppendMpeg1Packet(data, {.streamId = uint8_t(i % 2 ? 0xC0 : 0xE0), .pts = uint64_t(i)},
                        Filler(80, uint8_t(i)));
      if (gap && i == 2) data.push_back(0x42);
    }
    data.insert(data.end(), 40, 0);
    SPL_SS::SSSystemStreamDescriptor d;
    return d.DetectPackets(data.data(), uint32_t(data.size()));
  };
  // The limit lies between four and five packets in a row. Seven with the gap make runs of three
  // and four, each too short although the total is not.
  EXPECT_TRUE(chain(5, false));
  EXPECT_FALSE(chain(4, false));
  EXPECT_FALSE(chain(7, true));
}

}  // namespace
