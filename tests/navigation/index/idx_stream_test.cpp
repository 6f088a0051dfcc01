// Index streams driven with hand-made headers: audio frames timed by their durations, an MPEG-2 GOP timed
// along temporal_reference and ranked, field pairs, a D picture that ends its GOP's entries, MPEG-4 times
// from the time increments (and none without a clock), VC-1 pictures held until Flush.
#include <gtest/gtest.h>

#include <vector>

#include "navigation/index/idx_stream_audio.h"
#include "navigation/index/idx_stream_base.h"
#include "navigation/index/idx_stream_mpeg4.h"
#include "navigation/index/idx_stream_vc1.h"
#include "navigation/index/idx_stream_ves.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;

const SPL::StreamKey kKey(0, 0xE0, 0, 0, 0);

// A header that reads as parsed.
template <class H>
struct Parsed : H {
  Parsed() { this->SetValid(true); }
};

struct Expected {
  SPL::RefTime time;
  uint32_t index;
  uint32_t type;
};
void ExpectEntries(const std::vector<UnitEntry>& entries, const std::vector<Expected>& expected) {
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].time, expected[i].time);
    EXPECT_EQ(entries[i].index, expected[i].index);
    EXPECT_EQ(entries[i].type, expected[i].type);
  }
}

TEST(IDXStreamAudio, FramesAreTimedByTheDurationsBeforeThem) {
  IDXStreamAudio audio(&kKey);
  SPL_AES::AESHdr frame;
  frame.duration = 240'000;  // 1152 samples at 48 kHz
  for (int i = 0; i < 3; ++i) audio.OnMpegAudioFrame(1000 * i + 20, 1000 * i, &frame, 90'000 + i);
  audio.Flush();
  ExpectEntries(audio.GetEntries(), {{0, 0, 0}, {240'000, 1, 0}, {480'000, 2, 0}});
  EXPECT_EQ(audio.GetEntries()[2].position, 2000);
  EXPECT_EQ(audio.GetEntries()[2].pts, 90'002);
  EXPECT_EQ(audio.GetRunningTime(), 720'000);
  // A reset restarts the time line and the ordinals; the entries stay.
  audio.Reset();
  audio.OnMpegAudioFrame(5000, 5000, &frame, TIME_NONE);
  EXPECT_EQ(audio.GetEntries().back().time, 0);
  EXPECT_EQ(audio.GetEntries().back().index, 0u);
  EXPECT_EQ(audio.GetEntries().size(), 4u);
}

class Mpeg2Index : public ::testing::Test {
 protected:
  Mpeg2Index() : stream_(&kKey, Detector()) {}
  static SPL_VES::VESStreamDetector Detector() {
    SPL_VES::VESStreamDetector d;
    d.sequenceHeader.frameDuration = 400'000;
    return d;
  }
  void Picture(uint32_t type, uint16_t reference) {
    Parsed<SPL_VES::VESPictureHdr> h;
    h.pictureType = type;
    h.temporal_reference = reference;
    stream_.OnPictureHeader(position_, position_, &h, TIME_NONE);
    position_ += 1000;
  }
  void GopHeader() {
    Parsed<SPL_VES::VESGop> g;
    stream_.OnGopHeader(position_, position_, &g);
    position_ += 100;
  }
  IDXStreamVES stream_;
  int64_t position_ = 0;
};

TEST_F(Mpeg2Index, AGopIsTimedAlongTemporalReferenceAndRanked) {
  GopHeader();
  for (auto [type, reference] : {std::pair{1, 2}, {3, 0}, {3, 1}, {2, 5}, {3, 3}, {3, 4}})
    Picture(type, static_cast<uint16_t>(reference));
  EXPECT_TRUE(stream_.GetEntries().empty());
  Picture(1, 2);  // the next GOP's I picture hands this one over
  ExpectEntries(
      stream_.GetEntries(),
      {{800'000, 2, 1}, {0, 0, 3}, {400'000, 1, 3}, {2'000'000, 5, 2}, {1'200'000, 3, 3}, {1'600'000, 4, 3}});
  EXPECT_EQ(stream_.GetEntries()[0].position, 0);  // from its GOP header
  EXPECT_EQ(stream_.GetEntries()[1].position, 1100);
  EXPECT_EQ(stream_.GetRunningTime(), 2'400'000);
  EXPECT_EQ(stream_.GetUnitCount(), 6);
}

TEST_F(Mpeg2Index, TheSecondFieldIsPartOfItsFrame) {
  Picture(1, 0);
  Picture(1, 0);  // second field: same temporal_reference, no header between
  Picture(2, 1);
  Picture(2, 1);
  stream_.Flush();
  ExpectEntries(stream_.GetEntries(), {{0, 0, 1}, {400'000, 1, 2}});
  // With a GOP header between them the same temporal_reference is a new picture in a new GOP.
  Picture(1, 0);
  GopHeader();
  Picture(1, 0);
  stream_.Flush();
  EXPECT_EQ(stream_.GetEntries().size(), 4u);
  EXPECT_EQ(stream_.GetUnitCount(), 4);
}

TEST_F(Mpeg2Index, ADPictureEndsTheEntriesOfItsGop) {
  Picture(1, 0);
  Picture(4, 1);
  Picture(2, 2);
  stream_.Flush();
  ExpectEntries(stream_.GetEntries(), {{0, 0, 1}});
  EXPECT_EQ(stream_.GetUnitCount(), 3);
  // Nothing held, nothing gathered: Flush changes nothing.
  stream_.Flush();
  EXPECT_EQ(stream_.GetUnitCount(), 3);
  EXPECT_EQ(stream_.GetRunningTime(), 1'200'000);
}

TEST(IDXStreamMPEG4, TimesFollowTheTimeIncrements) {
  SPL_MPEG4::MPEG4StreamDescriptor descriptor;
  descriptor.videoObjectLayer.vopTimeIncrementResolution = 30;
  IDXStreamMPEG4 stream(&kKey, descriptor);
  Parsed<SPL_MPEG4::MPEG4HdrVidObjPlane> vop;
  vop.vopCodingType = vop.vopType = 1;  // P
  for (uint32_t increment : {28u, 29u, 0u, 1u}) {
    vop.vopTimeIncrement = increment;
    stream.OnVideoObjectPlane(increment * 100, increment * 100, &vop, TIME_NONE);
  }
  stream.Flush();
  // Numbers 28 to 31: ranked in that order.
  ExpectEntries(stream.GetEntries(),
                {{9'333'333, 0, 2}, {9'666'666, 1, 2}, {10'000'000, 2, 2}, {10'333'333, 3, 2}});

  // Without a video object layer there is no clock to time by.
  IDXStreamMPEG4 unclocked(&kKey, SPL_MPEG4::MPEG4StreamDescriptor());
  for (uint32_t increment : {5u, 0u, 7u}) {
    vop.vopTimeIncrement = increment;
    unclocked.OnVideoObjectPlane(increment, increment, &vop, TIME_NONE);
  }
  unclocked.Flush();
  ASSERT_EQ(unclocked.GetEntries().size(), 3u);
  for (const UnitEntry& e : unclocked.GetEntries()) EXPECT_EQ(e.time, TIME_NONE);
}

TEST(IDXStreamVC1, PicturesWaitForFlushAndKeepDecodeOrder) {
  IDXStreamVC1 stream(&kKey, 400'000);
  SPL_VC1::VC1HdrEntryPoint entry;
  SPL_VC1::VC1HdrPictureLayer picture;
  stream.OnVc1EntryPoint(10, 10, &entry);
  for (auto type : {SPL_VC1::VC1PictureType::kI, SPL_VC1::VC1PictureType::kP, SPL_VC1::VC1PictureType::kB}) {
    picture.pictureType = type;
    stream.OnVc1Picture(100, 100, &picture, TIME_NONE);
  }
  EXPECT_TRUE(stream.GetEntries().empty());
  stream.Flush();
  ExpectEntries(stream.GetEntries(), {{0, 0, 1}, {400'000, 1, 2}, {800'000, 2, 3}});
  EXPECT_EQ(stream.GetEntries()[0].position, 10);  // the entry point opens the first picture
  EXPECT_EQ(stream.GetEntries()[1].position, 100);
}

TEST(IDXStreamBase, TheBareStreamMakesNoEntries) {
  IDXStreamBase bare(&kKey);
  SPL_AES::AESHdr frame;
  bare.OnMpegAudioFrame(0, 0, &frame, 0);
  bare.Reset();
  EXPECT_TRUE(bare.GetEntries().empty());
}

}  // namespace
