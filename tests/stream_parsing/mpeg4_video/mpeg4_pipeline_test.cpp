// The MPEG-4 Part 2 pipeline (scanner, header stage, typed stream) and the probe over FFmpeg's streams, with
// and without their visual object headers, cut into chunks of many sizes.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "support/media.h"
#include "support/stream_parsing_core_toys.h"
#include "support/video2_bits.h"
#include "support/video2_listener.h"
#include "support/video2_media.h"

namespace {

using namespace SPL_MPEG4;
using vqtest::BitWriter;
using Processor = SPL::ParserProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>;
using InPlace = SPL::ParserProcessorInPlace<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>;

// The state codes are cast once to int32_t, the form in which they are compared with
// GetStateCode() and handed to the recorder.
constexpr int32_t kPlane = int32_t(E_MPEG4StreamState::kVideoObjectPlane);
constexpr int32_t kLayer = int32_t(E_MPEG4StreamState::kVideoObjectLayer);
constexpr int32_t kVisualObject = int32_t(E_MPEG4StreamState::kVisualObject);

// One-byte chunks put a cut inside every start code; 1u << 24 is 16,777,216 bytes.
const std::vector<std::vector<uint32_t>> kChunkings = {{1}, {3, 17, 250}, {188}, {4096}, {1u << 24}};

// Builds the expected positions without the parser under test. The byte after the 00 00 01 prefix
// is the unit's code, and 0xB6 marks a video object plane.
std::vector<int64_t> PlaneOffsets(const std::vector<uint8_t>& data) {
  std::vector<int64_t> out;
  for (const auto& u : vqtest::video2::SplitAtStartCodes(data))
    if (data[u.offset + 3] == 0xB6) out.push_back(int64_t(u.offset));
  return out;
}

// Predicate for DropUnits, given a pointer to the unit's prefix: 0xB0 opens a visual object
// sequence and 0xB5 a visual object. Layers (0x20) and planes (0xB6) do not match, so they stay in
// the stream.
bool IsVisualObjectHeader(const uint8_t* unit) { return unit[3] == 0xB0 || unit[3] == 0xB5; }

struct Medium {
  const char* name;
  bool stripVisualObjects;
};

// Every plane is found at its offset, and every layer tells ffprobe's size, however the input is cut and
// whether or not the stream carries visual object headers.
TEST(MPEG4Pipeline, FindsEveryPlaneWhateverTheChunkSizes) {
  for (const Medium m : {Medium{"video2_qcif.m4v", false}, Medium{"video2_qpel.m4v", false},
                         Medium{"video2_qcif.m4v", true}, Medium{"video2_qpel.m4v", true}}) {
    auto data = vqtest::ReadFile(vqtest::Media(m.name));
    if (m.stripVisualObjects) data = vqtest::video2::DropUnits(data, IsVisualObjectHeader);
    const auto facts = vqtest::video2::ReadVideoFacts(vqtest::Media(std::string(m.name) + ".probe.csv"));
    // Must come after the stripping, because dropped units shift every later offset and the
    // recorder's positions refer to the bytes really fed.
    const auto expected = PlaneOffsets(data);
    // Ties the start-code split to ffprobe's picture count first, so that a wrong expectation is
    // not mistaken for a pipeline error below.
    ASSERT_EQ(expected.size(), facts.pictures);
    for (const auto& chunks : kChunkings) {
      for (bool inPlace : {false, true}) {
        uint32_t badLayers = 0;
        // The recorder lives outside the branches below, so it outlasts the processor that holds a
        // pointer to it. The callback only counts mismatches; they are judged once after the run.
        vqtest::video2::StateRecorder recorder([&](const SPL::StreamStateHelper& s) {
          // The event is read as a layer below, which is right for this state alone, so other
          // states leave first.
          if (s.GetStateCode() != kLayer) return;
          const auto* l = s.GetEvent()->As<MPEG4HdrVidObjLayer>()->header;
          // The comparison yields 0 or 1, so a layer wrong in both width and height still counts
          // once.
          badLayers += l->videoObjectLayerWidth != facts.width || l->videoObjectLayerHeight != facts.height;
        });
        if (inPlace) {
          InPlace p;
          p.GetStream().AddListener(&recorder);
          vqtest::toy::DriveChunks(p, data, chunks);
        } else {
          Processor p;
          p.GetStream().AddListener(&recorder);
          vqtest::toy::DriveWindowed(p, data, chunks);
        }
        SCOPED_TRACE(testing::Message() << m.name << (m.stripVisualObjects ? " without VO" : "") << " chunk "
                                        << chunks[0] << (inPlace ? " in place" : ""));
        EXPECT_EQ(recorder.Positions(kPlane), expected);
        // Without this check, badLayers == 0 would also pass on a run that published no layer at
        // all.
        EXPECT_GE(recorder.Count(kLayer), 1u);
        EXPECT_EQ(badLayers, 0u);
        // In the untouched files one visual object state goes with each layer; in the stripped
        // ones none may appear, though the layers still do.
        EXPECT_EQ(recorder.Count(kVisualObject), m.stripVisualObjects ? 0u : recorder.Count(kLayer));
      }
    }
  }
}

// Fills the consumer from a real file, resets the processor, then hands the consumer a bad layer
// directly. The kept layer has to outlive both.
TEST(MPEG4Pipeline, KeptRecordsSurviveAResetAndABrokenLayer) {
  const auto data = vqtest::ReadFile(vqtest::Media("video2_qcif.m4v"));
  Processor p;
  vqtest::toy::DriveWindowed(p, data, {4096});
  const uint32_t width = p.GetConsumer().GetLayer().videoObjectLayerWidth;
  EXPECT_EQ(width, 176u);
  p.Reset();
  ASSERT_TRUE(p.GetConsumer().GetLayer().IsValid());
  // A layer whose marker before the time resolution is 0 does not replace the kept one.
  auto broken =
      BitWriter().StartCode(0x20).Bit(false).Put(1, 8).Bit(false).Put(1, 4).Bit(false).Put(0, 2).Bit(false);
  // The zero bytes carry the unit on well past the cleared marker.
  auto bytes = broken.Stuffing().Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Take();
  // Bypasses the scanner and gives the consumer one whole unit; null is its answer to a refused
  // unit.
  EXPECT_EQ(p.GetConsumer().Consume(0, bytes.data(), uint32_t(bytes.size())), nullptr);
  // A consumer that parsed straight into its kept record would fail here, since the refused unit
  // would already have overwritten it.
  EXPECT_EQ(p.GetConsumer().GetLayer().videoObjectLayerWidth, width);
  EXPECT_TRUE(p.GetConsumer().GetLayer().IsValid());
}

TEST(MPEG4StreamDescriptor, DetectsFfmpegStreamsWithAndWithoutVisualObjects) {
  for (bool strip : {false, true}) {
    auto data = vqtest::ReadFile(vqtest::Media("video2_qcif.m4v"));
    if (strip) data = vqtest::video2::DropUnits(data, IsVisualObjectHeader);
    MPEG4StreamDescriptor d;
    ASSERT_TRUE(d.Detect(data.data(), uint32_t(data.size())));
    EXPECT_TRUE(d.IsDetected());
    EXPECT_EQ(d.videoObjectLayer.videoObjectLayerWidth, 176u);
    EXPECT_EQ(d.videoObjectLayer.vopTimeIncrementResolution, 25);
    // The header bytes are the layer header, up to the next unit.
    const auto units = vqtest::video2::SplitAtStartCodes(data);
    const auto layer =
        std::find_if(units.begin(), units.end(), [&](auto& u) { return data[u.offset + 3] == 0x20; });
    ASSERT_NE(layer, units.end());
    // This has to be an ASSERT: the next check reads layer->size bytes through GetHeaderBytes(),
    // which is valid only if the descriptor holds that many.
    ASSERT_EQ(d.GetHeaderByteCount(), layer->size);
    EXPECT_EQ(std::vector<uint8_t>(d.GetHeaderBytes(), d.GetHeaderBytes() + layer->size),
              std::vector<uint8_t>(data.begin() + layer->offset, data.begin() + layer->offset + layer->size));
    // resumePosition points into the caller's buffer, at the layer rather than at the start of the
    // data, so headers in front of the layer are skipped.
    EXPECT_EQ(d.resumePosition, data.data() + layer->offset);

    // A copy keeps the detected state, the header byte count and the parsed layer, but not
    // resumePosition, which belongs to the buffer given to Detect.
    const MPEG4StreamDescriptor copy(d);
    EXPECT_TRUE(copy.IsDetected());
    EXPECT_EQ(copy.GetHeaderByteCount(), d.GetHeaderByteCount());
    EXPECT_EQ(copy.videoObjectLayer.videoObjectLayerHeight, 144u);
    EXPECT_EQ(copy.resumePosition, nullptr);
  }
}

// A layer, user data, a group of VOPs, a P plane and an I plane: detected at the I plane; without the I
// plane, or before a layer, not.
TEST(MPEG4StreamDescriptor, NeedsALayerThenAnIPlane) {
  const auto data = vqtest::ReadFile(vqtest::Media("video2_qcif.m4v"));
  const auto units = vqtest::video2::SplitAtStartCodes(data);
  // Returns the nth unit with this code, counting from 0, or an empty vector. The && lets nth fall
  // only on a match: for unit(0xB6, 1) the first plane takes nth from 1 to 0 and the second is
  // returned.
  auto unit = [&](uint8_t code, int nth = 0) {
    for (const auto& u : units)
      if (data[u.offset + 3] == code && nth-- == 0)
        return std::vector<uint8_t>(data.begin() + u.offset, data.begin() + u.offset + u.size);
    return std::vector<uint8_t>();
  };
  const auto layer = unit(0x20), userData = unit(0xB2), gov = unit(0xB3), iPlane = unit(0xB6, 0),
             pPlane = unit(0xB6, 1);
  ASSERT_EQ(pPlane[4] >> 6, 1) << "the second plane of the medium is a P plane";
  // Bytes of 0x55 cannot complete a 00 00 01 prefix, so the tail adds data but no further unit.
  const auto tail = std::vector<uint8_t>(20, 0x55);

  MPEG4StreamDescriptor d;
  auto good = vqtest::Concat({layer, userData, gov, pPlane, iPlane, tail});
  EXPECT_TRUE(d.Detect(good.data(), uint32_t(good.size())));
  const std::vector<std::vector<uint8_t>> misses = {
      vqtest::Concat({layer, userData, gov, pPlane, pPlane, tail}),
      vqtest::Concat({iPlane, userData, gov, iPlane, tail}),
      vqtest::Concat({layer, tail}),
      std::vector<uint8_t>(4096, 0),
  };
  for (const auto& miss : misses) {
    // A fresh descriptor for each case, so that IsDetected() cannot reflect an earlier one.
    MPEG4StreamDescriptor m;
    EXPECT_FALSE(m.Detect(miss.data(), uint32_t(miss.size())));
    EXPECT_FALSE(m.IsDetected());
  }
}

TEST(MPEG4StreamDescriptor, RefusesOtherVideoFormats) {
  // H.264 and MPEG-2 video also use the 00 00 01 prefix, so finding start codes is not enough for
  // a detection.
  for (const char* name : {"video2_near.h264", "video2_near.m2v", "video2_qcif.h263", "video2_cif24p.h263"}) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    MPEG4StreamDescriptor d;
    EXPECT_FALSE(d.Detect(data.data(), uint32_t(data.size()))) << name;
  }
}

}  // namespace
