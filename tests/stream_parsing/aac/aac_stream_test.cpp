// The AAC pipeline (scanner, header stage, typed stream) over FFmpeg's ADTS streams, presented in odd
// chunks as the data parser does: every frame is published once, at its place, with its duration.
#include "stream_parsing/aac/aac_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/core/parser_processor.h"
#include "support/audio2_bits.h"
#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using Processor = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>;

struct Frame {
  int64_t position;
  uint16_t length;
  int64_t duration;
};

class FrameLog : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    auto* state = static_cast<SPL::StreamState<SPL_AAC::E_AACStreamState>*>(source);
    ASSERT_EQ(state->GetState(), SPL_AAC::E_AACStreamState::kHeader);
    const auto* event = state->GetEvent()->As<SPL_AAC::AACHdr>();
    ASSERT_NE(event, nullptr);
    frames.push_back({event->GetPosition(), event->header->frameLength, event->header->duration});
  }
  std::vector<Frame> frames;
};

// Presents the file in chunks of `step` bytes following the caller contract, then the rest as final.
std::vector<Frame> RunPipeline(const std::vector<uint8_t>& file, uint32_t step) {
  Processor processor;
  FrameLog log;
  processor.GetStream().AddListener(&log);
  std::vector<uint8_t> window;
  int64_t windowPosition = 0;
  size_t next = 0;
  while (next < file.size()) {
    const size_t take = std::min<size_t>(step, file.size() - next);
    window.insert(window.end(), file.begin() + next, file.begin() + next + take);
    next += take;
    processor.Process(windowPosition, window.data(), uint32_t(window.size()), 0, 0);
    const uint32_t done = processor.GetProcessed();
    window.erase(window.begin(), window.begin() + done);
    windowPosition += done;
    // A frame taken whole that runs past the window: its tail is skipped in the bytes that follow.
    const size_t skip = std::min<size_t>(processor.GetCarrySkip(), file.size() - next);
    next += skip;
    windowPosition += skip;
  }
  processor.ProcessFinal(windowPosition, window.data(), uint32_t(window.size()), 0);
  return log.frames;
}

class AacStreamFfmpeg : public testing::TestWithParam<std::string> {};

TEST_P(AacStreamFfmpeg, PublishesEveryFrameOnceInAnyChunking) {
  const auto file = vqtest::ReadFile(vqtest::Media(GetParam() + ".aac"));
  const auto probed = vqtest::ReadCsv(vqtest::Media(GetParam() + ".frames.csv"));
  for (const uint32_t step : {4096u, 1000u, 187u}) {
    const auto frames = RunPipeline(file, step);
    ASSERT_EQ(frames.size(), probed.size()) << "step " << step;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].position, std::stoll(probed[i][3])) << i;
      EXPECT_EQ(frames[i].length, std::stoul(probed[i][2])) << i;
      EXPECT_EQ(frames[i].duration, std::stoll(probed[i][1]) * 10'000'000 / 28'224'000) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AacStreamFfmpeg,
                         testing::Values("adts_48k_2ch", "adts_44k_1ch", "adts_48k_8ch"));

TEST(AacStream, ResynchronisesAfterGarbage) {
  // A syncword look-alike whose header does not parse (sampling frequency index 15); the scanner moves on
  // four bytes past it.
  std::vector<uint8_t> data(50, 0x11);
  data[10] = data[11] = data[12] = 0xFF;
  for (int i = 0; i < 3; ++i) {
    const auto frame = vqtest::MakeAdtsFrame({});
    data.insert(data.end(), frame.begin(), frame.end());
  }
  const auto frames = RunPipeline(data, 64);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].position, 50);
  EXPECT_EQ(frames[2].position, 450);
}

TEST(AacStream, RefusesOtherEvents) {
  SPL_AAC::AACStream stream;
  SPL::BaseEvent plain;
  SPL::ConsumeInfo info;
  EXPECT_FALSE(stream.OnEvent(&plain, &info));
  EXPECT_EQ(info.consumed, 0u);
}

}  // namespace

namespace {

// A broadcast recording, cut mid-stream: the AAC PID's PES payloads hold ADTS frames that the probe
// recognises and the pipeline walks, as many as ffprobe reads (559, 48 kHz stereo LC).
TEST(AacStreamRecording, BroadcastAdtsInATransportStream) {
  const auto path = vqtest::Recording("h264_aac.ts");
  if (!path) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
  const auto file = vqtest::ReadFile(*path);
  std::vector<uint8_t> payload;
  for (const auto& pes : vqtest::TransportStreamPayloads(file, 0x64)) {
    payload.insert(payload.end(), pes.data.begin(), pes.data.end());
  }
  SPL_AAC::AACStreamDescriptor descriptor;
  ASSERT_TRUE(descriptor.Detect(payload.data(), uint32_t(payload.size()), true));
  EXPECT_EQ(descriptor.GetSamplingRate(), 48000u);
  EXPECT_EQ(descriptor.GetChannels(), 2);
  EXPECT_EQ(descriptor.GetHeader().profile, 1u);  // LC
  const auto frames = RunPipeline(payload, 184);
  EXPECT_EQ(frames.size(), 559u);
  for (const auto& f : frames) EXPECT_EQ(f.duration, 213333);
}

}  // namespace
