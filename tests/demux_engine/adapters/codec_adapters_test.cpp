// The media clocks of the codec adapters, fed straight through their payload hook: MPEG video counts a
// frame per picture plus the fields and frames that repeat_first_field adds, and hands the clock on only
// for pictures later in display order than all before them in their GOP; the audio adapters step from frame
// to frame by the frames' sizes, across payload boundaries and headers cut by them, and never count a sync
// pattern inside frame data.
#include <gtest/gtest.h>

#include <vector>

#include "demux_engine/adapters/codec_adapters.h"
#include "demux_engine/carriers/pes_carrier.h"
#include "support/h264_bits.h"
#include "support/mpeg_es_builders.h"

namespace {

using namespace vqtest;
using DMX::DPSPESStream;
using SPL::TIME_NONE;

const SPL::StreamKey kKey(1, 0xE0, 0, 0, 0);
constexpr SPL::RefTime kFrame = 400'000;  // frame_rate_code 3: 25 frames a second

// One payload, at the input position behind the last one (with a PES header's worth of bytes between).
void Feed(DPSPESStream& adapter, const std::vector<uint8_t>& bytes) {
  static int64_t position = 0;
  position += 20;
  adapter.OnPayload(position, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  position += static_cast<int64_t>(bytes.size());
}

std::vector<uint8_t> Picture(uint32_t temporalReference, const std::vector<uint8_t>& extension = {}) {
  std::vector<uint8_t> unit = PictureHeader(2, temporalReference);
  unit.insert(unit.end(), extension.begin(), extension.end());
  const std::vector<uint8_t> slice = Slice();
  unit.insert(unit.end(), slice.begin(), slice.end());
  return unit;
}

TEST(VESAdapterTest, OnlyPicturesLaterInDisplayOrderHandTheClockOn) {
  DMX::DStreamVES<DPSPESStream> adapter(kKey, nullptr, nullptr, nullptr, 0);
  Feed(adapter, SequenceHeader());
  EXPECT_EQ(adapter.GetMediaClock(), 0);
  const uint32_t order[] = {2, 0, 1, 5, 3, 4, 8, 6, 7};
  const bool updates[] = {true, true, true, true, false, false, true, false, false};
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    adapter.SetMediaClock(TIME_NONE);
    Feed(adapter, Picture(order[i]));
    EXPECT_EQ(adapter.GetClock(), kFrame * static_cast<SPL::RefTime>(i + 1));
    EXPECT_EQ(adapter.GetMediaClock(), updates[i] ? adapter.GetClock() : TIME_NONE);
  }
  // A drop from 10 to 0 starts a new GOP.
  Feed(adapter, Picture(10));
  adapter.SetMediaClock(TIME_NONE);
  Feed(adapter, Picture(0));
  EXPECT_EQ(adapter.GetMediaClock(), adapter.GetClock());

  // A reset starts the clock and the carrier's media clock again at 0.
  adapter.Reset();
  EXPECT_EQ(adapter.GetClock(), 0);
  EXPECT_EQ(adapter.GetMediaClock(), 0);
}

TEST(VESAdapterTest, PicturesCutByPayloadEndsAreCountedOnce) {
  std::vector<uint8_t> stream = SequenceHeader();
  for (uint32_t tr = 0; tr < 12; ++tr) {
    const std::vector<uint8_t> picture = Picture(tr);
    stream.insert(stream.end(), picture.begin(), picture.end());
  }
  for (const size_t piece : {1u, 2u, 5u, 9u, 40u}) {
    SCOPED_TRACE(piece);
    DMX::DStreamVES<DPSPESStream> adapter(kKey, nullptr, nullptr, nullptr, 0);
    for (size_t at = 0; at < stream.size(); at += piece) {
      Feed(adapter, std::vector<uint8_t>(
                        stream.begin() + static_cast<ptrdiff_t>(at),
                        stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), at + piece))));
    }
    EXPECT_EQ(adapter.GetClock(), 12 * kFrame);
  }
}

TEST(VESAdapterTest, RepeatedFieldsAndFramesAddTheirDisplayTime) {
  struct Case {
    uint32_t progressiveSequence;
    uint32_t topFieldFirst;
    uint32_t repeatFirstField;
    uint32_t progressiveFrame;
    SPL::RefTime perPicture;
  };
  for (const Case& c :
       {Case{1, 1, 1, 1, 3 * kFrame}, Case{1, 0, 1, 1, 2 * kFrame}, Case{0, 1, 1, 1, kFrame * 3 / 2},
        Case{0, 1, 1, 0, kFrame}, Case{1, 0, 0, 1, kFrame}}) {
    SCOPED_TRACE(c.progressiveSequence * 1000 + c.topFieldFirst * 100 + c.repeatFirstField * 10 +
                 c.progressiveFrame);
    DMX::DStreamVES<DPSPESStream> adapter(kKey, nullptr, nullptr, nullptr, 0);
    std::vector<uint8_t> head = SequenceHeader();
    SequenceExtensionFields ext;
    ext.progressive = c.progressiveSequence;
    const std::vector<uint8_t> extension = SequenceExtension(ext);
    head.insert(head.end(), extension.begin(), extension.end());
    Feed(adapter, head);
    for (uint32_t tr = 0; tr < 4; ++tr) {
      Feed(adapter,
           Picture(tr, PictureCodingExtension(3, c.topFieldFirst, c.repeatFirstField, c.progressiveFrame)));
    }
    EXPECT_EQ(adapter.GetClock(), 4 * c.perPicture);
  }
}

// Frames whose data holds a copy of a frame header halfway: a sync pattern that counting would take.
std::vector<uint8_t> FramesWithFalseSyncs(const std::vector<uint8_t>& frame, uint32_t count) {
  std::vector<uint8_t> stream;
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> f = frame;
    std::copy(frame.begin(), frame.begin() + 16, f.begin() + static_cast<ptrdiff_t>(f.size() / 2));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  return stream;
}

template <class Adapter>
void ExpectFramesCounted(const std::vector<uint8_t>& frame, SPL::RefTime duration) {
  constexpr uint32_t kFrames = 40;
  const std::vector<uint8_t> stream = FramesWithFalseSyncs(frame, kFrames);
  // Payloads of many sizes, so that frames and their headers are cut everywhere.
  for (const uint32_t piece : {1u, 3u, 7u, 100u, 333u, 1000u, 100'000u}) {
    SCOPED_TRACE(piece);
    Adapter adapter(kKey, nullptr, nullptr, nullptr, 0);
    for (size_t at = 0; at < stream.size(); at += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, stream.size() - at));
      adapter.OnPayload(static_cast<int64_t>(at), stream.data() + at, n, true);
    }
    EXPECT_EQ(adapter.GetClock(), kFrames * duration);
    EXPECT_EQ(adapter.GetMediaClock(), adapter.GetClock());
  }
}

TEST(AudioAdapterTest, AC3StepsFromFrameToFrame) {
  // 48 kHz, 128 kbit/s: 512-byte frames of 1536 samples.
  ExpectFramesCounted<DMX::DStreamAC3<DPSPESStream>>(Ac3Frame(0, 16), 320'000);
}

TEST(AudioAdapterTest, MpegAudioStepsFromFrameToFrame) {
  // MPEG-1 layer II, 128 kbit/s at 48 kHz: 384-byte frames of 1152 samples.
  ExpectFramesCounted<DMX::DStreamAES<DPSPESStream>>(MpegAudioFrame(0xFFFD8400), 240'000);
}

}  // namespace

namespace {

using namespace vqtest::h264;

// sei_message(): its type and size, then the payload (ISO/IEC 14496-10, 7.3.2.3.1).
Bytes SeiMessage(uint32_t type, const Bytes& payload) {
  Bytes sei{static_cast<uint8_t>(type), static_cast<uint8_t>(payload.size())};
  sei.insert(sei.end(), payload.begin(), payload.end());
  sei.push_back(0x80);  // rbsp_trailing_bits
  return sei;
}

// pic_timing() without HRD (D.1.3): pic_struct and its clock timestamps, none of them set.
Bytes PicTiming(uint32_t picStruct) {
  BitWriter w;
  w.Put(picStruct, 4);
  const int clocks[] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
  for (int i = 0; i < clocks[picStruct]; ++i) w.Bit(false);
  return w.Trailing().Data();
}

// Frame by frame: the picture-timing SEI, then the frame's two slices, the second of which continues the
// picture; pic_struct 7 doubles a frame and 8 triples it. An access unit delimiter ends the last slice.
// Slice data of zeros and ones with each NAL's escapes, and start codes of both lengths, so that payload
// ends cut prefixes, headers and escapes everywhere.
Bytes TimedStream(const std::vector<uint32_t>& picStructs) {
  SpsSpec sps;
  sps.vui = true;
  sps.numUnitsInTick = 1;
  sps.timeScale = 50;  // 25 frames a second: 400,000 per frame
  sps.picStruct = true;
  const PpsSpec pps;
  Bytes stream = Nal(0x67, SpsRbsp(sps));
  Append(stream, Nal(0x68, PpsRbsp(pps), 3));
  for (uint32_t i = 0; i < picStructs.size(); ++i) {
    Append(stream, Nal(0x06, SeiMessage(1, PicTiming(picStructs[i])), i % 2 ? 3 : 4));
    for (const uint32_t firstMb : {0u, 50u}) {
      SliceSpec slice;
      slice.firstMb = firstMb;
      slice.sliceType = i == 0 ? 7 : 5;
      slice.frameNum = i;
      slice.pocLsb = 2 * i;
      Bytes rbsp = SliceRbsp(slice, i == 0, true, sps, pps);
      for (uint32_t n = 0; n < 30 + 7 * i; ++n) rbsp.push_back(n % 3 == 0 ? 0x00 : n % 3 == 1 ? 0x01 : 0xA5);
      Append(stream, Nal(i == 0 ? 0x65 : 0x41, rbsp, firstMb ? 3 : 4));
    }
  }
  Append(stream, Nal(0x09, {0xF0}));
  return stream;
}

TEST(H264AdapterTest, PictureTimingStretchesTheNextFrame) {
  DMX::DStreamH264<DPSPESStream> adapter(kKey, nullptr, nullptr, nullptr, 0);
  Feed(adapter, TimedStream({0, 7, 0, 8}));
  EXPECT_EQ(adapter.GetClock(), 400'000 + 800'000 + 400'000 + 1'200'000);
  EXPECT_EQ(adapter.GetMediaClock(), adapter.GetClock());
}

// The same stream in payloads of every size up to past a transport packet's: each frame and each timing
// message counts once, wherever a payload boundary cuts its start code or its header.
TEST(H264AdapterTest, UnitsCutByPayloadEndsAreCountedOnce) {
  const std::vector<uint32_t> picStructs = {0, 7, 0, 8, 0, 0, 7, 8, 0, 7};
  const Bytes stream = TimedStream(picStructs);
  SPL::RefTime expected = 0;
  for (const uint32_t s : picStructs) expected += s == 7 ? 800'000 : s == 8 ? 1'200'000 : 400'000;
  for (uint32_t piece = 1; piece <= 200; piece += piece < 12 ? 1 : 17) {
    SCOPED_TRACE(piece);
    DMX::DStreamH264<DPSPESStream> adapter(kKey, nullptr, nullptr, nullptr, 0);
    for (size_t at = 0; at < stream.size(); at += piece) {
      Feed(adapter, Bytes(stream.begin() + static_cast<ptrdiff_t>(at),
                          stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), at + piece))));
    }
    EXPECT_EQ(adapter.GetClock(), expected);
  }
}

}  // namespace
