// LPCM, SMPTE 302M and subpictures in stream-type detection with the real probe table, over FFmpeg's
// packets: the substream header of pcm_dvd, the AES3 header of s302m, and subpicture substreams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_parsing/aes3/aes3_stream_descriptor.h"
#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/lpcm/lpcm_stream.h"
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"
#include "stream_parsing/subpicture/subp_stream_descriptor.h"
#include "support/audio2_media.h"
#include "support/media.h"
#include "support/stream_parsing_core_toys.h"

namespace {

using SPL::E_ESType;

// Keeps what the detection callbacks report, so a test can compare the substream ids, the number
// of calls and the last descriptor's values after feeding data. The LPCM and AES3 callbacks write
// the same channels field, so a recorder should be fed one kind of audio at a time.
struct Recorder : SPL::DetectStreams {
  using DetectStreams::DetectStreams;
  // Each call appends its id, so the vector also shows how often the callback ran, while rate and
  // channels hold the latest descriptor's values.
  void OnSubstreamLPCM(const SPL_LPCM::LPCMStreamDescriptor* d, const SPL::StreamKey& key) override {
    lpcm.push_back(key.sub_stream_id);
    rate = d->GetSamplingRate();
    channels = d->GetChannels();
  }
  void OnAES3(const SPL_AES3::AES3StreamDescriptor* d) override {
    ++aes3;
    channels = d->GetChannels();
    bits = d->GetBitsPerSample();
  }
  void OnSubpicture(const SPL_SUBP::SUBPStreamDescriptor* d, const SPL::StreamKey& key) override {
    // Checked inside the callback because the descriptor pointer is not kept for later.
    EXPECT_TRUE(d->IsDetected());
    subpictures.push_back(key.sub_stream_id);
  }
  std::vector<uint8_t> lpcm;
  std::vector<uint8_t> subpictures;
  int aes3 = 0;
  uint32_t rate = 0, channels = 0, bits = 0;
};

TEST(Audio2Detection, LpcmSubstreamOfFfmpegsProgramStream) {
  const auto file = vqtest::ReadFile(vqtest::Media("lpcm_96k_1ch_24.vob"));
  const auto pes = vqtest::ProgramStreamPayloads(file, 0xBD);
  // The loop below indexes the first three packets, so a shorter file has to stop the test here.
  ASSERT_GE(pes.size(), 3u);
  Recorder d(SPL::StreamKey(0, 0xBD, 0, 0, 0), E_ESType::kPrivateStream1);
  EXPECT_FALSE(d.Detect(false));
  for (size_t i = 0; i < 3; ++i) {
    // The packet start as the program stream gives it: the substream header first.
    d.AddData(pes[i].data.data(), 100, true);
    // The rest of the packet is passed as a continuation. It must not be read as another substream
    // header, which the exact list of three ids below confirms.
    d.AddData(pes[i].data.data() + 100, uint32_t(pes[i].data.size() - 100), false);
  }
  EXPECT_TRUE(d.Detect(false));
  // The type remains that of the carrying private stream; the LPCM inside it is known through the
  // callback and its substream id.
  EXPECT_EQ(d.GetDetectedType(), E_ESType::kPrivateStream1);
  EXPECT_EQ(d.lpcm, (std::vector<uint8_t>{0xA0, 0xA0, 0xA0}));
  EXPECT_EQ(d.rate, 96000u);
  EXPECT_EQ(d.channels, 1u);
}

TEST(Audio2Detection, LpcmPacketStartTooShortForItsHeaderIsNotRecognised) {
  // The first byte is the substream id, which leaves five bytes for a header that needs six.
  const uint8_t start[] = {0xA0, 0x05, 0x00, 0x01, 0x00, 0x10};  // one header byte missing
  Recorder d(SPL::StreamKey(0, 0xBD, 0, 0, 0), E_ESType::kPrivateStream1);
  d.AddData(start, sizeof start, true);
  EXPECT_FALSE(d.Detect(true));
  EXPECT_TRUE(d.lpcm.empty());
}

TEST(Audio2Detection, Smpte302mConfirmedAfterFourPacketStarts) {
  for (const std::string name : {"s302m_2ch_16", "s302m_6ch_24"}) {
    const auto file = vqtest::ReadFile(vqtest::Media(name + ".ts"));
    const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
    const auto pes = vqtest::TransportStreamPayloads(file, 0x100);
    Recorder d(SPL::StreamKey(0, 0, 0, 0x100, 1), E_ESType::kAes3);
    for (size_t i = 0; i < 4; ++i) {
      // Checked before each packet start is added, so zero to three starts are shown to be too few
      // and the fourth settles it.
      EXPECT_FALSE(d.Detect(false)) << i;
      d.AddData(pes[i].data.data(), 170, true);
      d.AddData(pes[i].data.data() + 170, 184, false);  // samples: never checked
    }
    EXPECT_TRUE(d.Detect(false)) << name;
    EXPECT_EQ(d.GetDetectedType(), E_ESType::kAes3);
    // Four packet starts lead to a single report, unlike the LPCM substream, which is reported for
    // each start.
    EXPECT_EQ(d.aes3, 1);
    EXPECT_EQ(d.channels, std::stoul(stream[0][1]));
    EXPECT_EQ(d.bits, std::stoul(stream[0][2]));
  }
}

TEST(Audio2Detection, SubpicturesAndPrivateData) {
  const uint8_t subpicture[] = {0x21, 0x00, 0x10, 0x00, 0x08};
  Recorder substreams(SPL::StreamKey(0, 0xBD, 0, 0, 0), E_ESType::kPrivateStream1);
  substreams.AddData(subpicture, sizeof subpicture, true);
  // Two packet starts complete the detection here, and each is reported with its id 0x21.
  substreams.AddData(subpicture, sizeof subpicture, true);
  EXPECT_TRUE(substreams.Detect(false));
  EXPECT_EQ(substreams.subpictures, (std::vector<uint8_t>{0x21, 0x21}));
  Recorder data(SPL::StreamKey(0, 0, 0, 0x200, 1), E_ESType::kPrivateData);
  // A single byte that is not marked as a packet start is enough for private data: detection
  // completes, the type stays private data and one subpicture is reported.
  data.AddData(subpicture, 1, false);
  EXPECT_TRUE(data.Detect(false));
  EXPECT_EQ(data.GetDetectedType(), E_ESType::kPrivateData);
  EXPECT_EQ(data.subpictures.size(), 1u);
}

// Detection ends with a typed LPCM stream for the substream, with the header's record.
TEST(Audio2Detection, TypedLpcmStreamIsBuiltForTheSubstream) {
  using namespace vqtest::toy;
  const auto file = vqtest::ReadFile(vqtest::Media("lpcm_48k_2ch.vob"));
  const auto pes = vqtest::ProgramStreamPayloads(file, 0xBD);
  std::vector<uint8_t> packets;
  for (size_t i = 0; i < 4; ++i) {
    // Puts each payload back into a packet with stream id 0xBD, so the demultiplexer has to find
    // the substream from the payload itself.
    const auto one = Packetise(0xBD, pes[i].data, uint32_t(pes[i].data.size()));
    packets.insert(packets.end(), one.begin(), one.end());
  }
  SPL::ParserProcessor<ToyPesParser, ToyPesConsumer, ToySystem> demux;
  ToySystem& system = demux.GetStream();
  // Set before the packets are driven through, as streams are created while they are parsed.
  system.hint = E_ESType::kPrivateStream1;
  DriveWindowed(demux, packets, {4096});
  // Detection has to be complete before FinishDetection is called, and the typed stream is looked
  // up after that call.
  ASSERT_TRUE(system.IsDetectionComplete(false));
  system.FinishDetection();
  ASSERT_EQ(system.streams.size(), 1u);
  // The packets carry stream id 0xBD; 0xA0 comes from the first payload byte and has become part
  // of the stream's key.
  EXPECT_EQ(system.streams.begin()->first.sub_stream_id, 0xA0);
  SPL::BaseStream* typed = system.streams.begin()->second;
  // The map holds a general stream, so the cast of its inner stream is what proves that an LPCM
  // one was built.
  EXPECT_NE(dynamic_cast<SPL_LPCM::LPCMStream*>(typed->GetInnerStream()), nullptr);
  const auto* descriptor = dynamic_cast<const SPL_LPCM::LPCMStreamDescriptor*>(typed->GetDescriptor());
  // The cast gives null for a descriptor of another type, so this must stop the test before the
  // values are read.
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->GetSamplingRate(), 48000u);
  EXPECT_EQ(descriptor->GetChannels(), 2);
  EXPECT_EQ(descriptor->GetBitsPerSample(), 16);
}

}  // namespace
