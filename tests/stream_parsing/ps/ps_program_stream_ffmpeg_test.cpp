// FFmpeg-made program streams through the program-stream pipeline, cut into chunks of many sizes: every
// stream's packets must carry the PTS and the payload bytes that FFmpeg reads from the same file.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "support/media.h"
#include "support/ps_feed.h"

namespace {

using SPL_PS::PSPesPacket;
using SPL_PS::PSPESStream;

// Creates no detectors: the test registers the streams it compares.
class ListedProgramStream : public SPL_PS::PSProgramStream {
 public:
  SPL_PS::PSDetector* CreateDetector(const SPL::StreamKey&, SPL::E_ESType) override { return nullptr; }
};

using Processor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                       ListedProgramStream>;

struct Packet {
  // Empty when the header carries no valid PTS, so a packet without one never compares equal to a
  // packet whose PTS is 0.
  std::optional<int64_t> pts;
  std::vector<uint8_t> payload;
};

// Collects the packets of one PES stream from its notifications.
class PacketCollector : public SPL::BaseNotify {
 public:
  // A header notification opens a new entry, and every other state counts as payload and is
  // appended to the newest entry. A payload that arrives in several pieces is therefore joined
  // again, whatever the chunk sizes were.
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source->GetStateCode() == int32_t(SPL_PS::E_PESStreamState::kPesHeader)) {
      const PSPesPacket* header = source->GetEvent()->As<PSPesPacket>()->header;
      packets.push_back({header->IsPTSValid() ? std::optional<int64_t>(header->GetPTS()) : std::nullopt, {}});
    } else {
      // Payload ahead of any header has no entry to join. The assertion leaves only this callback,
      // so the test goes on with the failure recorded.
      ASSERT_FALSE(packets.empty());
      const SPL::BaseEvent* e = source->GetEvent();
      packets.back().payload.insert(packets.back().payload.end(), e->GetData(), e->GetData() + e->GetSize());
    }
  }
  std::vector<Packet> packets;
};

// Parses the PES header found at a packet position from FFmpeg's table, so the key holds the ids
// written in the file itself. The position must lie inside the file, because the remaining size is
// cast to an unsigned 32-bit number.
SPL::StreamKey KeyAt(const std::vector<uint8_t>& file, int64_t pos) {
  PSPesPacket header;
  EXPECT_TRUE(header.Parse(file.data() + pos, uint32_t(file.size() - pos), true));
  return SPL::StreamKey(0, header.streamId, header.subStreamId, 0, 0);
}

// Bytes in front of each packet's payload that FFmpeg does not count: the DVD substream header.
uint32_t SubstreamHeaderLength(const SPL::StreamKey& key) {
  // The pipeline delivers these bytes as payload: an AC-3 payload of 2016 bytes has to match an
  // FFmpeg size of 2012.
  if (SPL::StreamKey::IsAC3(key)) return 4;
  if (SPL::StreamKey::IsLPCM(key)) return 7;
  return 0;
}

struct Fixture {
  const char* file;
  std::vector<int> streams;  // FFmpeg's stream indexes to compare; each has an .es file of its payload
  // GoogleTest finds this by argument-dependent lookup and shows the file name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }
};

class ProgramStreamAgainstFFmpeg : public ::testing::TestWithParam<Fixture> {};

TEST_P(ProgramStreamAgainstFFmpeg, PacketsAndPayloadsMatch) {
  const Fixture& fixture = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(std::string(fixture.file) + ".mpg"));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(std::string(fixture.file) + ".packets.csv"));
  ASSERT_FALSE(table.empty());

  std::map<int, SPL::StreamKey> keys;
  for (const auto& row : table) {
    ASSERT_TRUE(row.pos.has_value());
    // The first packet of each stream decides its key, since emplace keeps an existing entry.
    // KeyAt still runs for every row, so each listed position is checked to hold a readable
    // header.
    keys.emplace(row.streamIndex, KeyAt(file, *row.pos));
  }

  for (const auto& plan : vqtest::StandardChunkPlans(file.size() < 200'000)) {
    SCOPED_TRACE(plan.name);
    Processor processor;
    std::map<int, PacketCollector> collectors;
    for (int index : fixture.streams) {
      auto* stream = new PSPESStream(keys.at(index), nullptr);
      ASSERT_TRUE(stream->IsSelfOwned());
      // The listener's address stays valid while more collectors are added, because std::map does
      // not move its elements. A vector that grows here would leave earlier streams with dangling
      // listeners.
      stream->AddListener(&collectors[index]);
      processor.GetStream().AddStream(stream);
    }
    vqtest::FeedInChunks(processor, file, plan.sizer);

    for (int index : fixture.streams) {
      SCOPED_TRACE("stream " + std::to_string(index));
      const uint32_t skip = SubstreamHeaderLength(keys.at(index));
      std::vector<const vqtest::ProbePacket*> expected;
      for (const auto& row : table)
        if (row.streamIndex == index) expected.push_back(&row);
      const auto& got = collectors[index].packets;
      // Stops on a difference, since the loop below uses one index for both lists.
      ASSERT_EQ(got.size(), expected.size());
      std::vector<uint8_t> payload;
      for (size_t i = 0; i < got.size(); ++i) {
        // Guards the unsigned subtraction and the iterator offset below: 3 bytes with a skip of 4
        // would wrap to a huge size.
        ASSERT_GE(got[i].payload.size(), skip);
        EXPECT_EQ(got[i].pts, expected[i]->pts) << "packet " << i;
        EXPECT_EQ(got[i].payload.size() - skip, expected[i]->size) << "packet " << i;
        payload.insert(payload.end(), got[i].payload.begin() + skip, got[i].payload.end());
      }
      // The .es file has no packet borders, so the payloads are compared joined, while the sizes
      // above check where each packet ends.
      const auto truth =
          vqtest::ReadFile(vqtest::Media(std::string(fixture.file) + "." + std::to_string(index) + ".es"));
      EXPECT_TRUE(payload == truth) << "payload differs from FFmpeg's";
    }
  }
}

// A seek: the pipeline is reset and fed from a byte inside a packet; from the next packet on, every stream
// must again carry FFmpeg's packets.
TEST_P(ProgramStreamAgainstFFmpeg, ResynchronisesAfterASeek) {
  const Fixture& fixture = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(std::string(fixture.file) + ".mpg"));
  const auto table = vqtest::ReadProbePackets(vqtest::Media(std::string(fixture.file) + ".packets.csv"));
  std::map<int, SPL::StreamKey> keys;
  for (const auto& row : table) keys.emplace(row.streamIndex, KeyAt(file, *row.pos));

  // For a file of 300,000 bytes these are 100,000, 150,777 and 200,001.
  for (const size_t seek : {file.size() / 3, file.size() / 2 + 777, file.size() * 2 / 3 + 1}) {
    SCOPED_TRACE("seek to " + std::to_string(seek));
    Processor processor;
    std::map<int, PacketCollector> collectors;
    for (int index : fixture.streams) {
      auto* stream = new PSPESStream(keys.at(index), nullptr);
      stream->AddListener(&collectors[index]);
      processor.GetStream().AddStream(stream);
    }
    // Feeds 5000 bytes beyond the seek position, so the seek goes back over data already read. The
    // file has to be large enough for the last position plus 5000, which takes about 15,000 bytes.
    const std::vector<uint8_t> before(file.begin(), file.begin() + long(seek) + 5000);
    vqtest::FeedInChunks(processor, before, vqtest::FixedChunks(4096));
    processor.Reset();
    // The streams and their listeners stay registered across the reset. With the lists empty,
    // leftover payload of the cut packet would fail the assertion in OnNotify.
    for (auto& [index, collector] : collectors) collector.packets.clear();
    const std::vector<uint8_t> after(file.begin() + long(seek), file.end());
    vqtest::FeedInChunks(processor, after, vqtest::RandomChunks(3000, uint32_t(seek)));

    for (int index : fixture.streams) {
      SCOPED_TRACE("stream " + std::to_string(index));
      const uint32_t skip = SubstreamHeaderLength(keys.at(index));
      // A packet that starts before the seek position is left out, as its header is not in the
      // data fed after the reset.
      std::vector<const vqtest::ProbePacket*> expected;
      for (const auto& row : table)
        if (row.streamIndex == index && *row.pos >= int64_t(seek)) expected.push_back(&row);
      const auto& got = collectors[index].packets;
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pts, expected[i]->pts) << "packet " << i;
        EXPECT_EQ(got[i].payload.size() - skip, expected[i]->size) << "packet " << i;
      }
    }
  }
}

// The file name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(FFmpegMuxers, ProgramStreamAgainstFFmpeg,
                         ::testing::Values(Fixture{"ps_vob", {0, 1}}, Fixture{"ps_dvd", {1, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
