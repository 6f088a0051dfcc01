// The VC-1 header stage, typed stream and probe over streams written bit by bit from SMPTE 421M.
#include <gtest/gtest.h>

#include <cstring>

#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"
#include "support/media.h"
#include "support/video2_bits.h"
#include "support/video2_listener.h"
#include "support/video2_vc1.h"

namespace {

using namespace SPL_VC1;
namespace vc1 = vqtest::vc1;
using vc1::Ptype;

// Runs every unit of data through a consumer and a stream as the processor would, and records the states.
std::vector<vqtest::video2::Published> Publish(const std::vector<uint8_t>& data,
                                               VC1ParserConsumer& consumer) {
  // The stream takes the consumer's events one at a time and the recorder notes what it publishes.
  // The consumer belongs to the caller, who can look at the kept sequence layer afterwards.
  VC1Stream stream;
  vqtest::video2::StateRecorder recorder;
  stream.AddListener(&recorder);
  for (const auto& u : vqtest::video2::SplitAtStartCodes(data)) {
    // The consumer gets everything from the start code to the end of the data, not just the one
    // unit, so it must not rely on the size to find where the unit ends.
    SPL::BaseEvent* e =
        consumer.Consume(int64_t(u.offset), &data[u.offset], uint32_t(data.size() - u.offset));
    SPL::ConsumeInfo info;
    // No event means that the unit was dropped, which is normal for user data, skipped frames and
    // refused headers.
    if (!e) continue;
    EXPECT_TRUE(stream.OnEvent(e, &info));
    // info is new for each unit, so a count of 1 shows that this very event was taken, at once and
    // in full.
    EXPECT_EQ(info.consumed, 1u);
  }
  stream.Release();
  return recorder.published;
}

// Keeps only the state codes, so that a whole run can be compared with one expected list.
std::vector<int32_t> States(const std::vector<vqtest::video2::Published>& published) {
  std::vector<int32_t> out;
  out.reserve(published.size());
  for (const auto& p : published) out.push_back(p.state);
  return out;
}

// The stream's state codes written as plain numbers, so a change in their numbering fails these
// tests.
constexpr int32_t kEntry = 0, kPicture = 1, kSequence = 2;

TEST(VC1ParserConsumer, NothingBeforeTheFirstGoodSequenceLayer) {
  const auto seq = vc1::SequenceHeader{}.Build();
  const auto ep = vc1::EntryPoint{}.Build();
  // The first entry point and frame have no sequence layer before them, and the header with
  // profile 2 is refused, so the frame after it is dropped too. From seq on, six units count: the
  // sequence layer, the entry point and the I, P, B and BI frames. The skipped frame, the user
  // data, the LEVEL 5 header and the end of sequence publish nothing.
  const auto data = vqtest::Concat(
      {ep, vc1::Frame(Ptype::kI), vc1::SequenceHeader{.profile = 2}.Build(), vc1::Frame(Ptype::kI), seq, ep,
       vc1::Frame(Ptype::kI), vc1::Frame(Ptype::kP), vc1::Frame(Ptype::kSkipped), vc1::UserData(0x1D),
       vc1::Frame(Ptype::kB), vc1::SequenceHeader{.level = 5}.Build(), vc1::Frame(Ptype::kBI),
       vc1::EndOfSequence(), std::vector<uint8_t>(16, 0x55)});
  VC1ParserConsumer consumer;
  EXPECT_EQ(States(Publish(data, consumer)),
            (std::vector<int32_t>{kSequence, kEntry, kPicture, kPicture, kPicture, kPicture}));
  // The broken sequence layer (LEVEL 5) left the good one in force.
  EXPECT_TRUE(consumer.GetSequenceLayer().IsValid());
  // 2 is the level of the default header, 5 that of the refused one.
  EXPECT_EQ(consumer.GetSequenceLayer().LEVEL, 2);
}

TEST(VC1ParserConsumer, ANewSequenceLayerReplacesTheKeptOne) {
  const auto data = vqtest::Concat({vc1::SequenceHeader{.interlace = true}.Build(), vc1::EntryPoint{}.Build(),
                                    vc1::Frame(Ptype::kI, true, 2), vc1::SequenceHeader{}.Build(),
                                    vc1::Frame(Ptype::kI, true, 2), std::vector<uint8_t>(16, 0x55)});
  VC1ParserConsumer consumer;
  std::vector<VC1PictureType> types;
  VC1Stream stream;
  for (const auto& u : vqtest::video2::SplitAtStartCodes(data)) {
    SPL::BaseEvent* e =
        consumer.Consume(int64_t(u.offset), &data[u.offset], uint32_t(data.size() - u.offset));
    // Sequence and entry point events are passed over here, and so are units without an event. The
    // type is copied at once, before the next unit is consumed.
    if (auto* p = e ? e->As<VC1HdrPictureLayer>() : nullptr) types.push_back(p->header->pictureType);
  }
  // 10 110: a frame-interlaced I picture under INTERLACE, then a B picture under the progressive layer.
  EXPECT_EQ(types, (std::vector<VC1PictureType>{VC1PictureType::kI, VC1PictureType::kB}));
  EXPECT_EQ(consumer.GetSequenceLayer().INTERLACE, 0);
}

// Sequence layer, user data, entry point, a skipped frame and a P frame: detected at the P frame, with the
// header bytes from the sequence layer to the unit after the entry point.
TEST(VC1StreamDescriptor, DetectsAtTheFirstCodedFrame) {
  const auto seq =
      vc1::SequenceHeader{.displayExt = true, .framerateFlag = true, .framerateNr = 2, .framerateDr = 1}
          .Build();
  const auto ud = vc1::UserData(0x1F);
  const auto ep = vc1::EntryPoint{.codedSize = true, .codedWidth = 359, .codedHeight = 287}.Build();
  const auto skipped = vc1::Frame(Ptype::kSkipped);
  // Bytes to be skipped: a frame start code with no sequence layer before it, and the start code
  // of an MPEG video sequence header. Neither may start or spoil the detection.
  const auto junk = std::vector<uint8_t>{0x12, 0x00, 0x00, 0x01, 0x0D, 0xFF, 0x00, 0x00, 0x01, 0xB3, 0x44};
  const auto data =
      vqtest::Concat({junk, seq, ud, ep, skipped, vc1::Frame(Ptype::kP), std::vector<uint8_t>(16, 0x55)});
  VC1StreamDescriptor d;
  ASSERT_TRUE(d.Detect(data.data(), uint32_t(data.size())));
  EXPECT_TRUE(d.IsDetected());
  // The skipped frame comes first but does not complete the detection, so the picture kept is the
  // P frame behind it.
  EXPECT_EQ(d.pictureLayer.pictureType, VC1PictureType::kP);
  EXPECT_EQ(d.entryPoint.CODED_WIDTH, 359);
  EXPECT_EQ(d.sequenceLayer.GetFrameDuration(), 400'000u);
  // The saved bytes are the three units exactly as they stood in the input, start codes and user
  // data included, without the junk before or the skipped frame after.
  const auto headers = vqtest::Concat({seq, ud, ep});
  ASSERT_EQ(d.GetHeaderByteCount(), headers.size());
  EXPECT_EQ(0, memcmp(d.GetHeaderBytes(), headers.data(), headers.size()));
  // This points into the caller's buffer, at the sequence layer, and so means something only while
  // that buffer lives.
  EXPECT_EQ(d.resumePosition, data.data() + junk.size());

  VC1StreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.GetHeaderByteCount(), headers.size());
  EXPECT_EQ(copy.entryPoint.CODED_WIDTH, 359);
  EXPECT_EQ(copy.pictureLayer.pictureType, VC1PictureType::kP);
  // The copy keeps the headers and the parsed records but not the position in a buffer it knows
  // nothing of.
  EXPECT_EQ(copy.resumePosition, nullptr);
}

TEST(VC1StreamDescriptor, RefusesNearMisses) {
  const auto seq = vc1::SequenceHeader{}.Build();
  const auto ep = vc1::EntryPoint{}.Build();
  const auto pad = std::vector<uint8_t>(16, 0x55);
  // Each entry lacks one thing that detection needs: an entry point, a coded frame, an acceptable
  // sequence layer, the right order, or enough bytes after the frame. The padding in the others
  // keeps that last reason from hiding the one under test.
  const std::vector<std::vector<uint8_t>> misses = {
      vqtest::Concat({seq, vc1::Frame(Ptype::kI), vc1::Frame(Ptype::kP), pad}),  // no entry point
      vqtest::Concat({seq, ep, vc1::Frame(Ptype::kSkipped), vc1::Frame(Ptype::kSkipped), pad}),
      vqtest::Concat({vc1::SequenceHeader{.level = 5}.Build(), ep, vc1::Frame(Ptype::kI), pad}),
      vqtest::Concat({vc1::SequenceHeader{.colordiffFormat = 3}.Build(), ep, vc1::Frame(Ptype::kI), pad}),
      vqtest::Concat({ep, vc1::Frame(Ptype::kI), seq, pad}),
      vqtest::Concat({seq, ep, vc1::Frame(Ptype::kI, false, 0, 2)}),  // a frame in the last 10 bytes
  };
  for (const auto& miss : misses) {
    VC1StreamDescriptor d;
    EXPECT_FALSE(d.Detect(miss.data(), uint32_t(miss.size())));
    EXPECT_FALSE(d.IsDetected());
  }
  // Streams of other video formats, some of which use the same kind of start codes, must not be
  // detected either.
  for (const char* name : {"video2_near.h264", "video2_near.m2v", "video2_qcif.m4v", "video2_qcif.h263"}) {
    const auto data = vqtest::ReadFile(vqtest::Media(name));
    VC1StreamDescriptor d;
    EXPECT_FALSE(d.Detect(data.data(), uint32_t(data.size()))) << name;
  }
}

}  // namespace
