// FFmpeg-made MPEG-1 system streams (its "mpeg" and "vcd" muxers) through the system-stream pipeline, cut
// into chunks of many sizes: every stream's packets must carry the PTS and the payload bytes that FFmpeg
// reads from the same file.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "support/media.h"
#include "support/ps_feed.h"

namespace {

using SPL_SS::SSESStream;
using SPL_SS::SSHdrPacket;

// CreateDetector yields none, so the tests add by hand an SSESStream for every stream id they
// watch.
class ListedSystemStream : public SPL_SS::SSSystemStream {
 public:
  SPL_SS::SSDetector* CreateDetector(const SPL::StreamKey&, SPL::E_ESType) override { return nullptr; }
};

using Processor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, ListedSystemStream>;

// A packet without a time stamp has an empty pts, which compares equal to an empty pts in FFmpeg's
// table.
struct Packet {
  std::optional<int64_t> pts;
  std::vector<uint8_t> payload;
};

// Rebuilds packets from one stream's notifications: kPacketHeader opens a new entry, and the data
// of any other state is appended to the last entry, so a payload cut over several chunks ends up
// whole.
class PacketCollector : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source->GetStateCode() == int32_t(SPL_SS::E_ESStreamState::kPacketHeader)) {
      const SSHdrPacket* header = source->GetEvent()->As<SSHdrPacket>()->header;
      packets.push_back({header->ptsPresent ? std::optional<int64_t>(header->pts) : std::nullopt, {}});
    } else {
      // Without an entry, back() below would be undefined. The assertion fails the test but leaves
      // only this function, so the feed goes on.
      ASSERT_FALSE(packets.empty());
      const SPL::BaseEvent* e = source->GetEvent();
      packets.back().payload.insert(packets.back().payload.end(), e->GetData(), e->GetData() + e->GetSize());
    }
  }
  std::vector<Packet> packets;
};

class SystemStreamAgainstFFmpeg : public ::testing::TestWithParam<const char*> {};

TEST_P(SystemStreamAgainstFFmpeg, PacketsAndPayloadsMatch) {
  const std::string name = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(name + ".mpg"));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(name + ".packets.csv"));
  ASSERT_FALSE(table.empty());
  // FFmpeg's table names streams by index, the pipeline by stream_id. Parsing the header at each
  // row's position links the two; emplace keeps the id of an index's first packet.
  std::map<int, uint8_t> streamIds;
  for (const auto& row : table) {
    ASSERT_TRUE(row.pos.has_value());
    SSHdrPacket header;
    ASSERT_TRUE(header.Parse(file.data() + *row.pos, uint32_t(file.size() - *row.pos)));
    streamIds.emplace(row.streamIndex, header.streamId);
  }
  ASSERT_EQ(streamIds.size(), 2u);

  for (const auto& plan : vqtest::StandardChunkPlans(file.size() < 250'000)) {
    SCOPED_TRACE(plan.name);
    Processor processor;
    // The streams hold pointers to these collectors. A std::map leaves its elements in place when
    // others are inserted, so earlier pointers stay valid.
    std::map<int, PacketCollector> collectors;
    for (const auto& [index, id] : streamIds) {
      auto* stream = new SSESStream(SPL::StreamKey(0, id, 0, 0, 0), nullptr);
      stream->AddListener(&collectors[index]);
      processor.GetStream().AddStream(stream);
    }
    vqtest::FeedInChunks(processor, file, plan.sizer);

    for (const auto& [index, id] : streamIds) {
      SCOPED_TRACE("stream " + std::to_string(index));
      std::vector<const vqtest::ProbePacket*> expected;
      for (const auto& row : table)
        if (row.streamIndex == index) expected.push_back(&row);
      const auto& got = collectors[index].packets;
      ASSERT_EQ(got.size(), expected.size());
      std::vector<uint8_t> payload;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pts, expected[i]->pts) << "packet " << i;
        EXPECT_EQ(got[i].payload.size(), expected[i]->size) << "packet " << i;
        payload.insert(payload.end(), got[i].payload.begin(), got[i].payload.end());
      }
      // Equal sizes per packet plus equal joined bytes mean that each packet holds the right
      // bytes.
      EXPECT_TRUE(payload == vqtest::ReadFile(vqtest::Media(name + "." + std::to_string(index) + ".es")))
          << "payload differs from FFmpeg's";
    }
  }
}

// A seek: the pipeline is reset and fed from a byte inside a packet; from the next packet on, both streams
// must again carry FFmpeg's packets.
TEST_P(SystemStreamAgainstFFmpeg, ResynchronisesAfterASeek) {
  const std::string name = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(name + ".mpg"));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(name + ".packets.csv"));
  std::map<int, uint8_t> streamIds;
  for (const auto& row : table) {
    SSHdrPacket header;
    ASSERT_TRUE(header.Parse(file.data() + *row.pos, uint32_t(file.size() - *row.pos)));
    streamIds.emplace(row.streamIndex, header.streamId);
  }
  for (const size_t seek : {file.size() / 3, file.size() / 2 + 777, file.size() * 2 / 3 + 1}) {
    SCOPED_TRACE("seek to " + std::to_string(seek));
    Processor processor;
    std::map<int, PacketCollector> collectors;
    for (const auto& [index, id] : streamIds) {
      auto* stream = new SSESStream(SPL::StreamKey(0, id, 0, 0, 0), nullptr);
      stream->AddListener(&collectors[index]);
      processor.GetStream().AddStream(stream);
    }
    // Reads 5000 bytes past the seek point, so that the pipeline is later fed bytes it has already
    // seen. The file must reach that far: for the last seek, at two thirds plus 1, this takes
    // about 15,000 bytes.
    vqtest::FeedInChunks(processor, std::vector<uint8_t>(file.begin(), file.begin() + long(seek) + 5000),
                         vqtest::FixedChunks(4096));
    // The streams and listeners are not added again, so the test also relies on Reset keeping
    // them.
    processor.Reset();
    for (auto& [index, collector] : collectors) collector.packets.clear();
    vqtest::FeedInChunks(processor, std::vector<uint8_t>(file.begin() + long(seek), file.end()),
                         vqtest::RandomChunks(3000, uint32_t(seek)));
    for (const auto& [index, id] : streamIds) {
      SCOPED_TRACE("stream " + std::to_string(index));
      // Counts packets that begin at or after the seek. With packets at 0, 990 and 3000 and a seek
      // to 1000, the list starts at 3000, since the header at 990 is not fed again. A false packet
      // found in the cut one's remaining bytes would make the sizes differ.
      std::vector<const vqtest::ProbePacket*> expected;
      for (const auto& row : table)
        if (row.streamIndex == index && *row.pos >= int64_t(seek)) expected.push_back(&row);
      const auto& got = collectors[index].packets;
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pts, expected[i]->pts) << "packet " << i;
        EXPECT_EQ(got[i].payload.size(), expected[i]->size) << "packet " << i;
      }
    }
  }
}

// Each name is the stem of the media files to read and, through the lambda, also the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(FFmpegMuxers, SystemStreamAgainstFFmpeg, ::testing::Values("ss_mpeg", "ss_vcd"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
