// PVA streams: a file packed here from FFmpeg-made MPEG video and MPEG audio, which FFmpeg's own reader
// must read as the same packets, goes through the PVA pipeline cut into chunks of many sizes; plus the
// probe and the packets that go to no stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/detect_pes.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/pva/pva_stream_descriptor.h"
#include "stream_parsing/system/ss_system_stream_descriptor.h"
#include "support/media.h"
#include "support/ps_builders.h"
#include "support/ps_feed.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using namespace vqtest;
using SPL_PVA::PVAEStream;
using SPL_PVA::PVAHdr;

class ListedPVAStream : public SPL_PVA::PVAStream {
 public:
  SPL_PVA::PVADetector* CreateDetector(const SPL::StreamKey&, SPL::E_ESType) override { return nullptr; }
};

using Processor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, ListedPVAStream>;

struct Packet {
  int streamIndex;  // FFmpeg's: 0 video, 1 audio
  std::optional<int64_t> pts;
  Bytes payload;
};

// Packs the elementary streams into PVA packets, video and audio in turn: video in pieces of 1500 bytes
// with a header PTS on every fourth, audio as one PES packet with a PTS per three MPEG audio frames.
struct PvaFixture {
  Bytes file;
  std::vector<Packet> packets;
};

PvaFixture BuildPva() {
  const Bytes video = ReadFile(Media("pva_video.m2v"));
  const Bytes audio = ReadFile(Media("pva_audio.mp2"));
  constexpr size_t kVideoPiece = 1500;
  constexpr size_t kAudioPiece = 3 * 384;  // 128 kbit/s at 48 kHz: 384-byte frames of 1152 samples
  PvaFixture out;
  size_t v = 0, a = 0;
  uint8_t counter = 0;
  for (int i = 0; v < video.size() || a < audio.size(); ++i) {
    if (v < video.size()) {
      const size_t n = std::min(kVideoPiece, video.size() - v);
      Bytes piece(video.begin() + long(v), video.begin() + long(v + n));
      std::optional<uint32_t> pts;
      if (i % 4 == 0) pts = uint32_t(90000 + i * 1800);
      AppendPva(out.file, 1, counter++, pts, piece);
      out.packets.push_back({0, pts, piece});
      v += n;
    }
    if (a < audio.size()) {
      const size_t n = std::min(kAudioPiece, audio.size() - a);
      Bytes piece(audio.begin() + long(a), audio.begin() + long(a + n));
      const int64_t pts = 90000 + int64_t(a / kAudioPiece) * 6480;
      Bytes pes;
      AppendPes(pes, {.streamId = 0xC0, .pts = uint64_t(pts)}, piece);
      AppendPva(out.file, 2, counter++, std::nullopt, pes);
      out.packets.push_back({1, pts, piece});
      a += n;
    }
  }
  return out;
}

class Collector final : public SPL::BaseNotify {
 public:
  Collector(const PVAEStream* stream, int index) : stream_(stream), index_(index) {}
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source->GetStateCode() == int32_t(SPL_PVA::E_PVAEStreamState::kPacketHeader)) {
      const PVAHdr* header = source->GetEvent()->As<PVAHdr>()->header;
      std::optional<int64_t> pts;
      if (header->IsVideo() && header->ptsFlag) pts = int64_t(header->pts);
      packets.push_back({index_, pts, {}});
    } else {
      ASSERT_FALSE(packets.empty());
      if (stream_->GetAudioPTS() != SPL::TIME_NONE && !packets.back().pts)
        packets.back().pts = stream_->GetAudioPTS();
      const SPL::BaseEvent* e = source->GetEvent();
      packets.back().payload.insert(packets.back().payload.end(), e->GetData(), e->GetData() + e->GetSize());
    }
  }
  std::vector<Packet> packets;

 private:
  const PVAEStream* stream_;
  int index_;
};

TEST(PVAStream, PackedFileReadsAsPacked) {
  const PvaFixture fixture = BuildPva();
  ASSERT_GT(fixture.packets.size(), 80u);
  for (const auto& plan : StandardChunkPlans(true)) {
    SCOPED_TRACE(plan.name);
    Processor processor;
    std::vector<std::unique_ptr<Collector>> collectors;
    for (uint8_t id : {1, 2}) {
      auto* stream = new PVAEStream(SPL::StreamKey(0, id, 0, 0, 0), nullptr);
      collectors.push_back(std::make_unique<Collector>(stream, id - 1));
      stream->AddListener(collectors.back().get());
      processor.GetStream().AddStream(stream);
    }
    FeedInChunks(processor, fixture.file, plan.sizer);
    for (int index : {0, 1}) {
      std::vector<const Packet*> expected;
      for (const auto& p : fixture.packets)
        if (p.streamIndex == index) expected.push_back(&p);
      const auto& got = collectors[size_t(index)]->packets;
      ASSERT_EQ(got.size(), expected.size()) << "stream " << index;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pts, expected[i]->pts) << "stream " << index << " packet " << i;
        EXPECT_TRUE(got[i].payload == expected[i]->payload) << "stream " << index << " packet " << i;
      }
    }
  }
}

TEST(PVAStream, ProbeWantsChainedPackets) {
  const PvaFixture fixture = BuildPva();
  SPL_PVA::PVAStreamDescriptor probe;
  EXPECT_TRUE(probe.Detect(fixture.file.data(), uint32_t(fixture.file.size())));
  EXPECT_TRUE(probe.IsDetected());
  // The audio packets' PES headers do not make it a program stream.
  EXPECT_FALSE(SPL_PS::DetectPES::DetectProgramStream(fixture.file.data(), uint32_t(fixture.file.size())));
  SPL_SS::SSSystemStreamDescriptor ss;
  EXPECT_FALSE(ss.DetectPacks(fixture.file.data(), uint32_t(fixture.file.size())));

  // A second header one byte off the first packet's end.
  Bytes broken;
  AppendPva(broken, 1, 0, std::nullopt, Filler(100, 1));
  broken.push_back(0);
  for (int i = 0; i < 8; ++i) AppendPva(broken, 1, uint8_t(i), std::nullopt, Filler(100, 2));
  SPL_PVA::PVAStreamDescriptor refused;
  EXPECT_FALSE(refused.Detect(broken.data(), uint32_t(broken.size())));

  // Six chained packets after the first succeed; a long enough buffer is needed only for them.
  Bytes seven;
  for (int i = 0; i < 7; ++i) AppendPva(seven, 2, uint8_t(i), std::nullopt, Filler(100, 3));
  seven.insert(seven.end(), 400, 0x11);
  SPL_PVA::PVAStreamDescriptor accepted;
  EXPECT_TRUE(accepted.Detect(seven.data(), uint32_t(seven.size())));
}

TEST(PVAStream, DetectionAndCopyForNavigation) {
  // The library's detectors recognise the video and the audio (behind its PES header); the copy for
  // navigation hands fresh MPEG video and audio streams with the same keys and no descriptor.
  using LibraryProcessor =
      SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;
  const PvaFixture fixture = BuildPva();
  LibraryProcessor processor;
  auto& pva = processor.GetStream();
  FeedInChunks(processor, fixture.file, FixedChunks(65536));
  EXPECT_TRUE(pva.IsDetectionComplete(false));
  pva.FinishDetection();
  ASSERT_EQ(pva.GetStreams().size(), 2u);
  for (const auto& [key, stream] : pva.GetStreams()) EXPECT_NE(stream->GetDescriptor(), nullptr);

  LibraryProcessor navigation;
  pva.CopyStreamsTo(&navigation.GetStream());
  ASSERT_EQ(navigation.GetStream().GetStreams().size(), 2u);
  for (const auto& [key, stream] : navigation.GetStream().GetStreams()) {
    EXPECT_EQ(stream->GetDescriptor(), nullptr);
    ASSERT_NE(stream->GetInnerStream(), nullptr);
    EXPECT_TRUE(*stream->GetInnerStream()->GetKey() == key);
  }
}

TEST(PVAStream, PacketOfNoStreamIsPassedOverWhole) {
  // A packet of stream id 3 carries what looks like a PVA header; with no stream for id 3 its declared
  // length is passed over, so the false header is not read.
  Bytes file;
  Bytes inner;
  AppendPva(inner, 1, 9, 777u, Filler(60, 4));
  inner.insert(inner.end(), 60, 0x22);
  AppendPva(file, 3, 0, std::nullopt, inner);
  AppendPva(file, 1, 1, 1234u, Filler(80, 5));
  file.insert(file.end(), 64, 0x33);

  Processor processor;
  auto* video = new PVAEStream(SPL::StreamKey(0, 1, 0, 0, 0), nullptr);
  Collector collector(video, 0);
  video->AddListener(&collector);
  processor.GetStream().AddStream(video);
  FeedInChunks(processor, file, FixedChunks(7));
  ASSERT_EQ(collector.packets.size(), 1u);
  EXPECT_EQ(collector.packets[0].pts, 1234);
  EXPECT_TRUE(collector.packets[0].payload == Filler(80, 5));
}

#if !defined(_WIN32)
// FFmpeg vouches for the packed file: its PVA reader sees the same packets, with the same PTS and sizes.
TEST(PVAStream, FFmpegReadsThePackedFileAlike) {
  const PvaFixture fixture = BuildPva();
  const auto path =
      std::filesystem::temp_directory_path() / ("vq_pva_" + std::to_string(::getpid()) + ".pva");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(fixture.file.data()), std::streamsize(fixture.file.size()));
  }
  const auto csv = path.string() + ".csv";
  const std::string command =
      "ffprobe -hide_banner -loglevel error -fflags +noparse+nofillin -show_entries "
      "packet=codec_type,stream_index,pts,dts,size,pos -of csv=p=0 '" +
      path.string() + "' > '" + csv + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto table = ReadProbePackets(csv);
  std::filesystem::remove(path);
  std::filesystem::remove(csv);

  ASSERT_EQ(table.size(), fixture.packets.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].streamIndex, fixture.packets[i].streamIndex) << "packet " << i;
    EXPECT_EQ(table[i].pts, fixture.packets[i].pts) << "packet " << i;
    EXPECT_EQ(table[i].size, fixture.packets[i].payload.size()) << "packet " << i;
  }
}
#endif

}  // namespace
