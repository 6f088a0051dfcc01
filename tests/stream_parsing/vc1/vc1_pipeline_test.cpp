// The VC-1 pipeline (the MPEG video scanner, the VC-1 header stage and typed stream) over a bit-built
// stream cut into chunks of many sizes: every coded frame is found at its offset, skipped frames are not.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "support/stream_parsing_core_toys.h"
#include "support/video2_bits.h"
#include "support/video2_listener.h"
#include "support/video2_vc1.h"

namespace {

using namespace SPL_VC1;
namespace vc1 = vqtest::vc1;
using vc1::Ptype;
using Processor = SPL::ParserProcessor<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream>;
using InPlace = SPL::ParserProcessorInPlace<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream>;

// The input and what must be found in it. frames and types run in parallel: entry i of both
// describes the same coded frame.
struct Fixture {
  std::vector<uint8_t> data;
  std::vector<int64_t> frames;  // offsets of the coded frames
  std::vector<VC1PictureType> types;
};

// Two sequences of an interlaced 25 Hz stream, with user data, skipped frames, frame-interlaced pictures,
// large frames and an end of sequence; the last frame ends the input.
Fixture Build() {
  Fixture f;
  // Appends a unit. A unit given with a type is also expected in the output, and its offset is
  // taken before the append so that it points at the start code. The default type marks units that
  // must not come out as pictures.
  auto add = [&f](const std::vector<uint8_t>& unit, VC1PictureType type = VC1PictureType::kUnknown) {
    if (type != VC1PictureType::kUnknown) {
      f.frames.push_back(int64_t(f.data.size()));
      f.types.push_back(type);
    }
    f.data.insert(f.data.end(), unit.begin(), unit.end());
  };
  const auto seq = vc1::SequenceHeader{.interlace = true,
                                       .displayExt = true,
                                       .framerateFlag = true,
                                       .framerateNr = 2,
                                       .framerateDr = 1,
                                       .hrdBuckets = 2}
                       .Build();
  const auto ep = vc1::EntryPoint{.extendedMv = true, .hrdBuckets = 2}.Build();
  for (int gop = 0; gop < 2; ++gop) {
    add(seq);
    add(vc1::UserData(0x1F));
    add(ep);
    add(vc1::Frame(Ptype::kI, true, 0, 3000), VC1PictureType::kI);
    add(vc1::Frame(Ptype::kP, true, 2, 700), VC1PictureType::kP);
    // Given no type on purpose: the skipped frame is in the data but not among the expected
    // frames.
    add(vc1::Frame(Ptype::kSkipped, true, 0, 1));
    add(vc1::Frame(Ptype::kB, true, 0, 20), VC1PictureType::kB);
    add(vc1::UserData(0x1D));
    add(vc1::Frame(Ptype::kBI, true, 2, 5), VC1PictureType::kBI);
    add(vc1::Frame(Ptype::kP, true, 0, 9000), VC1PictureType::kP);
  }
  add(vc1::EndOfSequence());
  // No new sequence layer follows the end of sequence, so this frame is found only if the old
  // layer stays in force after that unit. With five frames in each of the two rounds, it is the
  // eleventh expected.
  add(vc1::Frame(Ptype::kI, true, 0, 8), VC1PictureType::kI);
  return f;
}

TEST(VC1Pipeline, FindsEveryCodedFrameWhateverTheChunkSizes) {
  const Fixture f = Build();
  // Chunks of one byte split every start code and header, and the mixed lists move the cuts about.
  for (const std::vector<uint32_t>& chunks :
       {std::vector<uint32_t>{1}, {2, 9, 184}, {188}, {1000, 3}, {65536}}) {
    // Both processors must give the same result for the same cuts. Each run makes its own
    // processor, so no state passes from one chunk list to the next.
    for (bool inPlace : {false, true}) {
      std::vector<VC1PictureType> types;
      uint32_t badDurations = 0;
      // The recorder is declared before the processor that points to it, and so outlives it. The
      // callback reads the picture type and the duration while the state is being published.
      vqtest::video2::StateRecorder recorder([&](const SPL::StreamStateHelper& s) {
        if (s.GetStateCode() == int32_t(E_VC1StreamState::kPictureLayer))
          types.push_back(s.GetEvent()->As<VC1HdrPictureLayer>()->header->pictureType);
        if (s.GetStateCode() == int32_t(E_VC1StreamState::kSequenceLayer))
          badDurations += s.GetEvent()->As<VC1HdrSequenceLayer>()->header->GetFrameDuration() != 400'000;
      });
      if (inPlace) {
        InPlace p;
        p.GetStream().AddListener(&recorder);
        vqtest::toy::DriveChunks(p, f.data, chunks);
      } else {
        Processor p;
        p.GetStream().AddListener(&recorder);
        vqtest::toy::DriveWindowed(p, f.data, chunks);
      }
      SCOPED_TRACE(testing::Message() << "chunk " << chunks[0] << (inPlace ? " in place" : ""));
      // The whole lists are compared, so a missing frame, an extra one or an offset wrong by one
      // byte fails. Sequence layers and entry points must come once per round.
      EXPECT_EQ(recorder.Positions(int32_t(E_VC1StreamState::kPictureLayer)), f.frames);
      EXPECT_EQ(types, f.types);
      EXPECT_EQ(recorder.Count(int32_t(E_VC1StreamState::kSequenceLayer)), 2u);
      EXPECT_EQ(recorder.Count(int32_t(E_VC1StreamState::kEntryPoint)), 2u);
      EXPECT_EQ(badDurations, 0u);
    }
  }
}

TEST(VC1Pipeline, TheSequenceLayerSurvivesAReset) {
  const Fixture f = Build();
  Processor p;
  vqtest::video2::StateRecorder recorder;
  p.GetStream().AddListener(&recorder);
  vqtest::toy::DriveWindowed(p, f.data, {4096});
  // Reset comes between two inputs on the same processor, and the second input has no sequence
  // header of its own.
  p.Reset();
  // A frame alone after the reset is still parsed against the kept sequence layer.
  const auto frame = vqtest::Concat({vc1::Frame(Ptype::kI, true, 0, 30), std::vector<uint8_t>(16, 0x55)});
  // Counted after the reset, so the difference covers the second input alone.
  const size_t before = recorder.Count(int32_t(E_VC1StreamState::kPictureLayer));
  vqtest::toy::DriveWindowed(p, frame, {4096});
  EXPECT_EQ(recorder.Count(int32_t(E_VC1StreamState::kPictureLayer)), before + 1);
}

}  // namespace
