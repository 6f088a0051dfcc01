// The H.264 pipelines over libx264's streams: every access unit is found whatever sizes the input is cut
// into, in Annex B and in 4-byte length-prefixed framing, and the frame count agrees with ffprobe's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_parser_processor_nalu.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/h264/h264_stream.h"
#include "support/ffprobe_report.h"
#include "support/h264_bits.h"
#include "support/media.h"

namespace SPL_H264 {
namespace {

using vqtest::Bytes;

// Follows the stream's state as the engine's H.264 stream does: keeps the parameter set, feeds every
// slice to a frame tracker and counts the frames.
class FrameCounter : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* event = source->GetEvent();
    if (const auto* e = event->As<H264HdrSeqParSet>()) sps = *e->header;
    if (const auto* e = event->As<H264HdrSlice>()) {
      slices.push_back(e->GetPosition());
      tracker.Update(*e->header, sps);
      if (tracker.IsNewFrame()) ++frames;
    }
    if (event->Is<H264HdrSeqParSet>() || event->Is<H264HdrPictParSet>() || event->Is<H264HdrSEI>()) ++others;
  }
  H264HdrSeqParSet sps;
  H264StateSlices tracker;
  int frames = 0;
  std::vector<int64_t> slices;  // stream positions of the slice events
  int others = 0;
};

struct Truth {
  int frames = 0;
  std::vector<int64_t> slices;          // where each slice's start code begins (a four-byte one at its zero)
  std::vector<int64_t> prefixedSlices;  // where each slice's length prefix begins in the prefixed framing
  int parameterSetsAndSei = 0;
};

Truth TruthOf(const std::string& name, const Bytes& stream) {
  Truth t;
  t.frames = std::stoi(vqtest::ReadKeyValues(vqtest::Media(name + ".probe.txt"))["nb_read_packets"]);
  int64_t prefixed = 0;
  for (const Bytes& unit : vqtest::h264::SplitAnnexB(stream)) {
    const int type = unit[0] & 31;
    if (type == 1 || type == 5) t.prefixedSlices.push_back(prefixed);
    if (type == 6 || type == 7 || type == 8) ++t.parameterSetsAndSei;
    prefixed += 4 + int64_t(unit.size());
  }
  for (size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
    const int type = stream[i + 3] & 31;
    if (type == 1 || type == 5) t.slices.push_back(int64_t(i > 0 && stream[i - 1] == 0 ? i - 1 : i));
  }
  return t;
}

// Chunk sizes: a fixed size, or (size 0) a random one between 1 and 3000.
std::vector<uint32_t> Cuts(size_t total, uint32_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> cuts;
  for (size_t at = 0; at < total;) {
    const uint32_t n = std::min<uint32_t>(size ? size : 1 + random() % 3000, uint32_t(total - at));
    cuts.push_back(n);
    at += n;
  }
  return cuts;
}

// The caller's side of the processor contract: drop what was processed, present the rest again with the
// next chunk, skip the carry-over, and end with the final pass.
void DriveAnnexB(SPL::ParserProcessorBase& processor, const Bytes& stream,
                 const std::vector<uint32_t>& cuts) {
  Bytes window;
  int64_t windowPosition = 0;
  size_t at = 0;
  uint32_t skip = 0;
  for (uint32_t n : cuts) {
    const uint32_t skipped = std::min(skip, n);
    skip -= skipped;
    window.insert(window.end(), stream.begin() + long(at + skipped), stream.begin() + long(at + n));
    if (skipped) windowPosition += skipped;
    at += n;
    if (window.empty()) continue;
    processor.Process(windowPosition, window.data(), uint32_t(window.size()), 0, 0);
    const uint32_t processed = processor.GetProcessed();
    ASSERT_LE(processed, window.size());
    window.erase(window.begin(), window.begin() + processed);
    windowPosition += processed;
    skip = processor.GetCarrySkip();
  }
  processor.ProcessFinal(windowPosition, window.data(), uint32_t(window.size()), 0);
}

struct CutCase {
  const char* name;
  uint32_t chunk;  // 0: random sizes
};

class H264Pipelines : public testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    stream = vqtest::ReadFile(vqtest::Media(std::string(GetParam().name) + ".264"));
    truth = TruthOf(GetParam().name, stream);
    ASSERT_FALSE(truth.slices.empty());
  }
  void Expect(const FrameCounter& counter, const char* how, bool prefixed = false) {
    EXPECT_EQ(counter.frames, truth.frames) << how;
    EXPECT_EQ(counter.slices, prefixed ? truth.prefixedSlices : truth.slices) << how;
  }
  Bytes stream;
  Truth truth;
};

TEST_P(H264Pipelines, GenericProcessorFindsEveryAccessUnit) {
  for (uint32_t chunk : {GetParam().chunk, 0u, 1u}) {
    SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream> processor;
    FrameCounter counter;
    processor.GetStream().AddListener(&counter);
    DriveAnnexB(processor, stream, Cuts(stream.size(), chunk, 7));
    Expect(counter, "generic");
    EXPECT_EQ(counter.others, truth.parameterSetsAndSei);
  }
}

TEST_P(H264Pipelines, InPlaceProcessorFindsEveryAccessUnit) {
  for (uint32_t chunk : {GetParam().chunk, 0u, 1u}) {
    SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream> processor;
    FrameCounter counter;
    processor.GetStream().AddListener(&counter);
    size_t at = 0;
    for (uint32_t n : Cuts(stream.size(), chunk, 11)) {
      processor.Process(int64_t(at), stream.data() + at, n, 0, at == 0);
      at += n;
    }
    processor.ProcessFinal(int64_t(at), nullptr, 0, 0);
    Expect(counter, "in place");
    EXPECT_EQ(counter.others, truth.parameterSetsAndSei);
  }
}

// The in-place processor scans a chunk where it lies and keeps only the last bytes for the next one: a
// start code cut anywhere near a chunk's end, in the few bytes kept or in those the scan still had to
// look at, is found once and where it is.
TEST_P(H264Pipelines, InPlaceProcessorFindsAStartCodeCutAtAnyByte) {
  const int64_t slice = truth.slices.size() > 1 ? truth.slices[1] : truth.slices[0];
  for (int64_t shift = -24; shift <= 12; ++shift) {
    SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream> processor;
    FrameCounter counter;
    processor.GetStream().AddListener(&counter);
    // Chunks of 184 bytes, one of them ending `shift` bytes after the slice's first.
    const int64_t end = slice + shift;
    size_t at = 0;
    const auto feed = [&](size_t n) {
      n = std::min(n, stream.size() - at);
      processor.Process(int64_t(at), stream.data() + at, uint32_t(n), 0, at == 0);
      at += n;
    };
    if (end > 0) feed(size_t(end % 184 == 0 ? 184 : end % 184));
    while (at < stream.size()) feed(184);
    processor.ProcessFinal(int64_t(at), nullptr, 0, 0);
    SCOPED_TRACE(testing::Message() << "chunk ending " << shift << " bytes after the slice's start");
    Expect(counter, "in place");
    EXPECT_EQ(counter.others, truth.parameterSetsAndSei);
  }
}

TEST_P(H264Pipelines, LengthPrefixedProcessorFindsEveryAccessUnit) {
  const Bytes prefixed = vqtest::h264::ToLengthPrefixed(stream);
  for (uint32_t chunk : {GetParam().chunk, 0u, 1u, 3u}) {
    H264ParserProcessorNALU processor;
    FrameCounter counter;
    processor.GetStream().AddListener(&counter);
    size_t at = 0;
    for (uint32_t n : Cuts(prefixed.size(), chunk, 13)) {
      EXPECT_TRUE(processor.Process(int64_t(at), prefixed.data() + at, n, 0, at == 0));
      at += n;
    }
    processor.ProcessFinal(int64_t(at), nullptr, 0, 0);
    Expect(counter, "length-prefixed", true);
  }
  // One chunk per unit, only the first flagged as a unit start: a unit that ends with its chunk leaves
  // the processor ready for the next.
  H264ParserProcessorNALU processor;
  FrameCounter counter;
  processor.GetStream().AddListener(&counter);
  size_t at = 0;
  for (const Bytes& unit : vqtest::h264::SplitAnnexB(stream)) {
    const uint32_t n = uint32_t(unit.size()) + 4;
    EXPECT_TRUE(processor.Process(int64_t(at), prefixed.data() + at, n, 0, at == 0));
    at += n;
  }
  Expect(counter, "one unit per chunk", true);
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264Pipelines,
                         testing::Values(CutCase{"h264_baseline", 188}, CutCase{"h264_high", 184},
                                         CutCase{"h264_high422", 1000}, CutCase{"h264_high10", 333},
                                         CutCase{"h264_high444", 2048}, CutCase{"h264_rgb", 7},
                                         CutCase{"h264_ildct", 188}, CutCase{"h264_slices", 500},
                                         CutCase{"h264_pyramid", 64}, CutCase{"h264_opengop", 188},
                                         CutCase{"h264_nob_g17", 97}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(H264ParserProcessorNALU, RefusesDataItCannotPlace) {
  const Bytes stream = vqtest::ReadFile(vqtest::Media("h264_baseline.264"));
  const Bytes prefixed = vqtest::h264::ToLengthPrefixed(stream);
  H264ParserProcessorNALU processor;
  EXPECT_FALSE(processor.Process(0, prefixed.data() + 1, 100, 0, 0)) << "no unit start yet";
  EXPECT_TRUE(processor.Process(0, prefixed.data(), 100, 0, 1));
  EXPECT_FALSE(processor.Process(500, prefixed.data() + 500, 100, 1, 0)) << "after a gap";
}

TEST(H264ParserProcessorNALU, AHugeLengthIsPassedOver) {
  // FF FF FF FC plus four wraps to 0 in 32 bits; it must neither loop nor stop the stream.
  const Bytes stream = vqtest::ReadFile(vqtest::Media("h264_baseline.264"));
  Bytes data = {0xFF, 0xFF, 0xFF, 0xFC};
  const Bytes prefixed = vqtest::h264::ToLengthPrefixed(stream);
  data.insert(data.end(), prefixed.begin(), prefixed.end());
  H264ParserProcessorNALU processor;
  FrameCounter counter;
  processor.GetStream().AddListener(&counter);
  EXPECT_TRUE(processor.Process(0, data.data(), uint32_t(data.size()), 0, 1));
  EXPECT_EQ(processor.GetPendingSkip(), 0x1'0000'0000ull - data.size());
  EXPECT_TRUE(counter.slices.empty());
  // A unit start after a gap is followed again.
  EXPECT_TRUE(processor.Process(0, prefixed.data(), uint32_t(prefixed.size()), 1, 1));
  EXPECT_EQ(counter.frames, 50);
}

TEST(H264ParserConsumer, KeepsGoodParameterSetsOnly) {
  const Bytes stream = vqtest::ReadFile(vqtest::Media("h264_high.264"));
  const auto units = vqtest::h264::SplitAnnexB(stream);
  Bytes sps, pps, idr;
  for (const Bytes& u : units) {
    const int type = u[0] & 31;
    if (type == 7 && sps.empty())
      sps = vqtest::h264::Nal(u[0], {}, 4), sps.insert(sps.end(), u.begin() + 1, u.end());
    if (type == 8 && pps.empty())
      pps = vqtest::h264::Nal(u[0], {}, 4), pps.insert(pps.end(), u.begin() + 1, u.end());
    if (type == 5 && idr.empty())
      idr = vqtest::h264::Nal(u[0], {}, 4), idr.insert(idr.end(), u.begin() + 1, u.end());
  }
  H264ParserConsumer consumer;
  EXPECT_EQ(consumer.Consume(0, idr.data(), uint32_t(idr.size())), nullptr) << "no parameter sets yet";
  ASSERT_NE(consumer.Consume(0, sps.data(), uint32_t(sps.size())), nullptr);
  EXPECT_EQ(consumer.Consume(0, idr.data(), uint32_t(idr.size())), nullptr) << "no picture parameter set yet";
  ASSERT_NE(consumer.Consume(0, pps.data(), uint32_t(pps.size())), nullptr);
  // A sequence parameter set cut short does not replace the kept one.
  EXPECT_EQ(consumer.Consume(0, sps.data(), 8), nullptr);
  ASSERT_TRUE(consumer.SeqParSet().IsValid());
  consumer.Reset();
  SPL::BaseEvent* event = consumer.Consume(100, idr.data(), uint32_t(idr.size()));
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(event->Is<H264HdrSlice>());
  EXPECT_EQ(event->GetPosition(), 100);
  EXPECT_TRUE(H264HdrSlice::IsIDR(*event->As<H264HdrSlice>()->header));
  // Without start code the same unit gives the same slice.
  event = consumer.ConsumeNALU(0, idr.data() + 4, uint32_t(idr.size() - 4));
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event->Is<H264HdrSlice>());
}

}  // namespace
}  // namespace SPL_H264
