// AAC in stream-type detection with the real probe table: ADTS under the ADTS and MPEG audio hints, LATM
// at packet starts, and the typed stream that detection builds carrying FFmpeg's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/detection/detect_streams.h"
#include "support/audio2_bits.h"
#include "support/audio2_media.h"
#include "support/media.h"
#include "support/stream_parsing_core_toys.h"

namespace {

using SPL::E_ESType;

// ADTS and LATM bytes go through the detector here, from single probes up to a demultiplexer that
// swaps in a typed stream. AacRecorder derives from the detector and keeps what its OnAAC callback
// reports, together with the number of calls, so that the tests can check that a stream is
// reported exactly once. AddInPieces feeds it the way packets would, and FrameCounter listens to
// the finished stream. Expected values come from the CSV files beside the media or are constants.
struct AacRecorder : SPL::DetectStreams {
  using DetectStreams::DetectStreams;
  void OnAAC(const SPL_AAC::AACStreamDescriptor* d) override {
    ++calls;
    rate = d->GetSamplingRate();
    channels = d->GetChannels();
    latm = d->IsLATM();
  }
  int calls = 0;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint8_t latm = 0;
};

void AddInPieces(SPL::DetectStreams& d, const std::vector<uint8_t>& bytes, uint32_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const uint32_t n = uint32_t(std::min<size_t>(piece, bytes.size() - at));
    // Offsets are multiples of piece, so with 184 the flag is set at 0 and next at 47104, the
    // first common multiple of 184 and 2048. A 3000-byte input therefore has a packet start on its
    // first piece only.
    d.AddData(bytes.data() + at, n, at % 2048 == 0);
  }
}

TEST(AacDetection, AdtsUnderTheAdtsAndTheMpegAudioHints) {
  const auto file = vqtest::ReadFile(vqtest::Media("adts_44k_1ch.aac"));
  // The hint steers detection but does not decide it: an MPEG audio hint, or none at all, must
  // still end in ADTS.
  for (const auto& [hint, id] : {std::pair{E_ESType::kAacAdts, 0xC0}, std::pair{E_ESType::kMpegAudio, 0xC0},
                                 std::pair{E_ESType::kNone, 0xC1}}) {
    AacRecorder d(SPL::StreamKey(0, uint8_t(id), 0, 0, 0), hint);
    // 3000 bytes make 16 pieces of 184 and a last one of 56, so frames are split across AddData
    // calls. The file must hold at least 3000 bytes.
    AddInPieces(d, std::vector<uint8_t>(file.begin(), file.begin() + 3000), 184);
    EXPECT_TRUE(d.Detect(true)) << int(hint);
    EXPECT_EQ(d.GetDetectedType(), E_ESType::kAacAdts);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.rate, 44100u);
    EXPECT_EQ(d.channels, 1u);
    EXPECT_EQ(d.latm, 0);
  }
}

TEST(AacDetection, LatmIsRecognisedAtTheFirstPacketStartWithItsOwnConfiguration) {
  vqtest::LatmFields same;
  // With this bit set the frame refers to an earlier configuration and carries none, so there is
  // no rate or channel count to read from it.
  same.useSameStreamMux = 1;
  const auto reused = vqtest::MakeLatmFrame(same);
  vqtest::LatmFields sbr;
  sbr.objectType = 5;
  sbr.samplingFrequencyIndex = 6;  // 24 kHz core, 48 kHz out
  const auto configured = vqtest::MakeLatmFrame(sbr);
  AacRecorder d(SPL::StreamKey(0, 0, 0, 0x101, 1), E_ESType::kAacLatm);
  d.AddData(reused.data(), uint32_t(reused.size()), true);
  d.AddData(configured.data(), uint32_t(configured.size()), false);  // not a packet start: not probed
  // Neither call may count so far: the first frame was at a packet start but had no configuration,
  // the second had one but was not at a packet start.
  EXPECT_FALSE(d.Detect(false));
  d.AddData(configured.data(), uint32_t(configured.size()), true);
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.GetDetectedType(), E_ESType::kAacLatm);
  EXPECT_EQ(d.calls, 1);
  // The reported rate is the output rate after SBR, not the 24000 of the core.
  EXPECT_EQ(d.rate, 48000u);
  EXPECT_EQ(d.channels, 2u);
  EXPECT_EQ(d.latm, 1);
}

// FFmpeg's LATM in a transport stream: detection sees each packet start as the first transport packet's
// payload; the configuration is in some of them only, and the first one with it decides.
TEST(AacDetection, LatmPidOfFfmpegsTransportStream) {
  const auto file = vqtest::ReadFile(vqtest::Media("latm_48k_2ch.ts"));
  const auto stream = vqtest::ReadCsv(vqtest::Media("latm_48k_2ch.ts.streams.csv"));
  const auto pes = vqtest::TransportStreamPayloads(file, 0x100);
  ASSERT_GE(pes.size(), 5u);
  uint32_t refused = 0;
  for (const auto& p : pes) {
    // A fresh descriptor for each packet, so that a configuration found in one cannot help the
    // next.
    SPL_AAC::AACStreamDescriptor d;
    // Only the head of each packet is offered, at most 162 bytes, and the same cap applies to the
    // recorder below.
    const uint32_t first = uint32_t(std::min<size_t>(p.data.size(), 162));
    if (!d.DetectLATM(p.data.data(), first)) {
      ++refused;
      continue;
    }
    EXPECT_EQ(d.GetSamplingRate(), std::stoul(stream[0][0]));
    EXPECT_EQ(d.GetChannels(), std::stoul(stream[0][1]));
  }
  // Both bounds matter: some packets must lack the configuration and at least one must have it, or
  // the recorder below would not show that detection waits for the right packet.
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, pes.size());
  AacRecorder d(SPL::StreamKey(0, 0, 0, 0x100, 1), E_ESType::kAacLatm);
  for (const auto& p : pes) d.AddData(p.data.data(), uint32_t(std::min<size_t>(p.data.size(), 162)), true);
  EXPECT_TRUE(d.Detect(true));
  // One report, however many of the packets carry a configuration.
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(d.rate, 48000u);
}

class FrameCounter : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    // As gives null for an event of another type, so only ADTS headers are counted.
    if (source->GetEvent()->As<SPL_AAC::AACHdr>()) ++frames;
  }
  size_t frames = 0;
};

// A system stream from its first packets to the typed AAC stream, which then takes every frame.
TEST(AacDetection, TheTypedStreamTakesEveryFrame) {
  using namespace vqtest::toy;
  const auto file = vqtest::ReadFile(vqtest::Media("adts_48k_2ch.aac"));
  const auto frames = vqtest::ReadCsv(vqtest::Media("adts_48k_2ch.frames.csv"));
  SPL::ParserProcessor<ToyPesParser, ToyPesConsumer, ToySystem> demux;
  ToySystem& system = demux.GetStream();
  system.hint = E_ESType::kAacAdts;
  // Column 3 is the byte position of a frame; that of entry 20 is where the first 20 frames end,
  // so the split falls on a frame boundary and no frame is lost between the two halves.
  const size_t split = std::stoul(frames[20][3]);  // detection sees the first 20 frames
  DriveWindowed(demux, Packetise(0xC0, {file.begin(), file.begin() + split}, 184), {4096});
  ASSERT_TRUE(system.IsDetectionComplete(true));
  // The typed stream is looked up only after this call, which is what puts it into the system's
  // map.
  system.FinishDetection();
  ASSERT_EQ(system.streams.size(), 1u);
  SPL::BaseStream* typed = system.streams.begin()->second;
  auto* inner = dynamic_cast<SPL_AAC::AACStream*>(typed->GetInnerStream());
  ASSERT_NE(inner, nullptr);
  const auto* descriptor = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(typed->GetDescriptor());
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->GetSamplingRate(), 48000u);
  EXPECT_GT(descriptor->GetHeaderByteCount(), 0u);
  FrameCounter counter;
  // The listener joins after detection, so the first 20 frames never reach the counter.
  inner->AddListener(&counter);
  // The same demultiplexer goes on with the rest of the file, now in windows of mixed size, so
  // that frames are cut at varying places.
  DriveWindowed(demux, Packetise(0xC0, {file.begin() + split, file.end()}, 184), {4096, 188});
  // Drained before counting, so that a final frame still held back is included.
  typed->Drain();
  EXPECT_EQ(counter.frames, frames.size() - 20);
}

}  // namespace
