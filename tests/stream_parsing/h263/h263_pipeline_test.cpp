// The H.263 pipeline and probe over FFmpeg's H.263 and H.263+ streams cut into chunks of many sizes, and
// the probe's rule of three pictures over pictures written bit by bit.
#include <gtest/gtest.h>

#include <cstring>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "support/media.h"
#include "support/stream_parsing_core_toys.h"
#include "support/video2_bits.h"
#include "support/video2_listener.h"
#include "support/video2_media.h"

namespace {

using namespace SPL_H263;
using Processor = SPL::ParserProcessor<H263Parser, H263ParserConsumer, H263Stream>;

// Drives the H.263 parser pipeline and the stream descriptor, and compares their reports with two
// references: the picture offsets found by a plain splitter and the facts stored in a CSV beside
// each media file. The pipeline test collects picture positions through a listener, while the
// descriptor tests hand a whole buffer to Detect at once. Hand-built pictures that differ only in
// source format then pin down the detection rule.
const char* const kMedia[] = {"video2_qcif.h263", "video2_cif24p.h263", "video2_custom15.h263"};

std::vector<int64_t> PictureOffsets(const std::vector<uint8_t>& data) {
  std::vector<int64_t> out;
  for (const auto& u : vqtest::video2::SplitH263Pictures(data)) out.push_back(int64_t(u.offset));
  return out;
}

// A version-1 picture of the given source format, padded so that the scanner's margin is passed.
std::vector<uint8_t> Picture(uint32_t sourceFormat) {
  // The first 22 bits are the start code: sixteen zeros, a one and five zeros. Source format 2
  // gives the bytes 00 00 80 06 08 08, followed by one more flag bit and the alignment. The 0x55
  // tail holds no zero byte, so it cannot form another start code.
  return vqtest::BitWriter()
      .Put(0x20, 22)
      .Put(1, 8)
      .Put(0b10, 2)
      .Put(0, 3)
      .Put(sourceFormat, 3)
      .Put(0, 5)
      .Put(8, 5)
      .Bit(false)
      .Align()
      .Raw({0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55})
      .Take();
}

TEST(H263Pipeline, FindsEveryPictureWhateverTheChunkSizes) {
  for (const char* name : kMedia) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    const auto facts = vqtest::video2::ReadVideoFacts(vqtest::Media(std::string(name) + ".probe.csv"));
    const auto expected = PictureOffsets(data);
    // The splitter must agree with the recorded picture count first, or the positions compared
    // below would prove nothing.
    ASSERT_EQ(expected.size(), facts.pictures) << name;
    // Chunks of one byte spread each start code over several chunks, and the uneven sizes move the
    // cuts through the headers.
    for (const std::vector<uint32_t>& chunks : {std::vector<uint32_t>{1}, {5, 11, 333}, {184}, {1u << 24}}) {
      uint32_t wrong = 0;
      // Mismatches are only counted here and checked once after the run, so one misread field does
      // not print a failure for each picture.
      vqtest::video2::StateRecorder recorder([&](const SPL::StreamStateHelper& s) {
        const H263HdrPicture* p = s.GetEvent()->As<H263HdrPicture>()->header;
        wrong += p->GetWidth() != facts.width || p->GetHeight() != facts.height ||
                 p->GetFrameDuration() != facts.frameDuration;
      });
      Processor p;
      p.GetStream().AddListener(&recorder);
      vqtest::toy::DriveWindowed(p, data, chunks);
      EXPECT_EQ(recorder.Positions(int32_t(E_H263StreamState::kPicture)), expected)
          << name << " " << chunks[0];
      EXPECT_EQ(wrong, 0u) << name << " " << chunks[0];
    }
  }
}

TEST(H263StreamDescriptor, DetectsFfmpegStreamsAndKeepsTheFirstPicture) {
  for (const char* name : kMedia) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    const auto facts = vqtest::video2::ReadVideoFacts(vqtest::Media(std::string(name) + ".probe.csv"));
    H263StreamDescriptor d;
    ASSERT_TRUE(d.Detect(data.data(), uint32_t(data.size()))) << name;
    EXPECT_EQ(d.picture.GetWidth(), facts.width) << name;
    EXPECT_EQ(d.picture.GetHeight(), facts.height) << name;
    EXPECT_EQ(d.picture.GetFrameDuration(), facts.frameDuration) << name;
    const auto first = vqtest::video2::SplitH263Pictures(data).front();
    ASSERT_EQ(d.GetHeaderByteCount(), first.size) << name;
    EXPECT_EQ(0, memcmp(d.GetHeaderBytes(), &data[first.offset], first.size)) << name;
    // The resume position is a pointer into the buffer given to Detect, so it is meaningful only
    // while that buffer lives.
    EXPECT_EQ(d.resumePosition, data.data() + first.offset);

    H263StreamDescriptor copy;
    copy = d;
    EXPECT_TRUE(copy.IsDetected());
    EXPECT_EQ(copy.picture.GetWidth(), facts.width);
    // Assignment carries the detected state and the picture over, but not the pointer into the
    // caller's data.
    EXPECT_EQ(copy.resumePosition, nullptr);
  }
}

// Three pictures in a row, the first and third of one source format; there is no second chance.
TEST(H263StreamDescriptor, RuleOfThreePictures) {
  const auto qcif = Picture(2), cif = Picture(3);
  struct Case {
    std::vector<uint8_t> data;
    bool detected;
  } cases[] = {
      {vqtest::Concat({qcif, qcif, qcif}), true},
      {vqtest::Concat({qcif, cif, qcif}), true},  // the second picture is only a unit start
      {vqtest::Concat({qcif, qcif}), false},
      {vqtest::Concat({qcif, qcif, cif}), false},
      {vqtest::Concat({qcif, qcif, cif, qcif, qcif, qcif}), false},
      {std::vector<uint8_t>(1000, 0), false},
  };
  for (const auto& c : cases) {
    H263StreamDescriptor d;
    EXPECT_EQ(d.Detect(c.data.data(), uint32_t(c.data.size())), c.detected) << c.data.size();
    EXPECT_EQ(d.IsDetected(), c.detected);
  }
}

// These formats begin their units with 00 00 01, while an H.263 picture has 0x80 to 0x83 as its
// third byte.
TEST(H263StreamDescriptor, RefusesOtherVideoFormats) {
  for (const char* name : {"video2_near.h264", "video2_near.m2v", "video2_qcif.m4v", "video2_qpel.m4v"}) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    H263StreamDescriptor d;
    EXPECT_FALSE(d.Detect(data.data(), uint32_t(data.size()))) << name;
  }
}

}  // namespace
