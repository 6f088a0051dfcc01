// The MPEG-4 systems descriptors of ISO/IEC 14496-1 as they reach a transport stream: the walker, each
// record's syntax, the SL packet header under its configuration, and the writers against the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_config.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_iod.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_od.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"
#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"

namespace {

using namespace SPL_MPEG4;
using Bytes = std::vector<uint8_t>;

// Records what a walk hands to its callbacks.
struct Recorder : MPEG4DescriptorParser {
  // The whole descriptor is copied, so its nested ES_Descriptors can be examined after the walk;
  // for the other kinds an ID or a count is enough.
  void OnOD(const MPEG4DescriptorOD& od) override { ods.push_back(od); }
  void OnES(const MPEG4DescriptorES& es) override { esIds.push_back(es.ES_ID); }
  void OnSLConfig(const MPEG4DescriptorSLConfig&) override { ++slConfigs; }
  void OnDecoderConfig(const MPEG4DescriptorDecoderConfig&) override { ++decoderConfigs; }
  void OnIOD(const MPEG4DescriptorIOD&) override { ++iods; }
  // Sums the calls of all five callbacks, so zero means that the walk delivered nothing of any
  // kind.
  size_t Calls() const { return ods.size() + esIds.size() + slConfigs + decoderConfigs + iods; }
  std::vector<MPEG4DescriptorOD> ods;
  std::vector<uint16_t> esIds;
  int slConfigs = 0, decoderConfigs = 0, iods = 0;
};

void Walk(MPEG4DescriptorParser& p, const Bytes& b) { p.Walk(b.data(), static_cast<int32_t>(b.size())); }

TEST(MPEG4Walker, PassesOverUnknownAndShortDescriptors) {
  // The first run is tag 0x0A with two body bytes and then a three-byte SLConfig that ends the
  // run; the second is a tag with no size. The last is empty, where data() may be null, so the
  // walker has to cope with a length of 0.
  for (const Bytes& run : {Bytes{0x0A, 0x02, 0xAA, 0xBB, 0x06, 0x01, 0x02}, Bytes{0x03}, Bytes{}}) {
    Recorder r;
    Walk(r, run);
    EXPECT_EQ(r.Calls(), 0u);
  }
}

TEST(MPEG4Walker, DescriptorClaimingMoreThanRemainsEndsTheWalk) {
  Recorder r;
  // The size 0x20 claims 32 bytes where three remain. Those three still hold ES_ID 1 and the
  // flags, so the descriptor is delivered before the walk stops.
  Walk(r, {0x03, 0x20, 0x00, 0x01, 0x00});
  EXPECT_EQ(r.esIds, std::vector<uint16_t>{1});
}

TEST(MPEG4Walker, InitialObjectDescriptorIsNotTakenInsideAWalk) {
  Recorder r;
  // Tag 0x1D with size 9 covers eleven bytes in all. The walker has to step over them as one unit
  // to land on the ES_Descriptor with ES_ID 7 behind it.
  Walk(r, {0x1D, 0x09, 0x01, 0x01, 0x02, 0x05, 0x00, 0x4F, 0xFF, 0xFF, 0xFF, 0x03, 0x03, 0x00, 0x07, 0x00});
  EXPECT_EQ(r.iods, 0);
  EXPECT_EQ(r.esIds, std::vector<uint16_t>{7});
}

TEST(MPEG4Walker, DeepNestingIsCutAndCostsLittle) {
  // 3000 ObjectDescriptors and ES_Descriptors nested in one another, each with the four-byte size form.
  Bytes run;
  for (int i = 0; i < 3000; ++i) {
    const uint8_t tag = i % 2 ? 0x03 : 0x01;
    // Counts the seven bytes of this descriptor and all that follow, which is five more than lie
    // behind its size field. For i = 0 it is 21000, written as 80 81 A4 08: seven bits a byte,
    // with the top bit set while more bytes come.
    const uint32_t size = (3000 - i) * 7;
    run.insert(run.end(), {tag, uint8_t(0x80 | (size >> 21)), uint8_t(0x80 | ((size >> 14) & 0x7F)),
                           uint8_t(0x80 | ((size >> 7) & 0x7F)), uint8_t(size & 0x7F), 0x00, 0x01});
  }
  Recorder r;
  const auto start = std::chrono::steady_clock::now();
  Walk(r, run);
  // The result alone would not reveal a walk whose cost climbs steeply with depth; the time limit
  // does. A steady clock keeps adjustments of the system time out of the measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // An ASSERT, because the next check indexes the first element.
  ASSERT_EQ(r.ods.size(), 1u);
  // The outermost descriptor holds one level of ES_Descriptors; what lies deeper is not walked.
  EXPECT_EQ(r.ods[0].esDescriptors.size(), 1u);
}

TEST(MPEG4ES, FlagsOptionalFieldsAndNestedRun) {
  // streamDependenceFlag and OCRstreamFlag set; the nested run carries an SLConfig (predefined 2).
  const Bytes b{0x03, 0x0B, 0x00, 0x01, 0xA0, 0x00, 0x05, 0x00, 0x07, 0x06, 0x01, 0x02, 0xEE};
  MPEG4DescriptorES es;
  uint32_t consumed = 0;
  ASSERT_TRUE(es.Parse(b.data(), static_cast<int32_t>(b.size()), &consumed));
  // Tag and size take two bytes and the body eleven; the caller moves on by this count.
  EXPECT_EQ(consumed, 13u);
  EXPECT_EQ(es.ES_ID, 1);
  EXPECT_EQ(es.streamDependenceFlag, 1);
  EXPECT_EQ(es.OCRstreamFlag, 1);
  EXPECT_EQ(es.OCR_ES_Id, 7);
  EXPECT_TRUE(es.slConfig.IsValid());
  EXPECT_EQ(es.slConfig.useTimeStampsFlag, 1);
}

TEST(MPEG4ES, ExpandableSizeIsRead) {
  // sizeOfInstance 11 written in four bytes (ISO/IEC 14496-1, 8.3.3).
  const Bytes b{0x03, 0x80, 0x80, 0x80, 0x0B, 0x12, 0x34, 0x00, 0x06, 0x01, 0x02, 0, 0, 0, 0, 0, 0x99};
  MPEG4DescriptorES es;
  uint32_t consumed = 0;
  ASSERT_TRUE(es.Parse(b.data(), static_cast<int32_t>(b.size()), &consumed));
  // One tag byte, four size bytes and eleven body bytes.
  EXPECT_EQ(consumed, 16u);
  EXPECT_EQ(es.ES_ID, 0x1234);
  EXPECT_EQ(es.streamDependenceFlag, 0);
  EXPECT_TRUE(es.slConfig.IsValid());
}

TEST(MPEG4ES, LaterSLConfigReplacesEarlier) {
  const Bytes b{0x03, 0x19, 0x00, 0x02, 0x00,
                // SLConfig predefined 0, timeStampLength 8, then one with timeStampLength 16
                0x06, 0x0A, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0,  //
                0x06, 0x09, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0};
  MPEG4DescriptorES es;
  uint32_t consumed = 0;
  ASSERT_TRUE(es.Parse(b.data(), static_cast<int32_t>(b.size()), &consumed));
  EXPECT_EQ(es.slConfig.predefined, 0);
  // With predefined 0 the flags are coded in the byte after it, where the bit 0x04 is
  // useTimeStampsFlag.
  EXPECT_EQ(es.slConfig.useTimeStampsFlag, 1);
}

// A predefined value stands in for the coded fields. Value 1 sets a resolution of 1000 and 32-bit
// stamps but no per-packet stamps, so two start stamps follow in the descriptor, here 5 for
// decoding and 9 for composition. Values 2 and 3 have a one-byte body; the two zeros after it are
// outside the descriptor.
TEST(MPEG4SLConfig, PredefinedForms) {
  struct Case {
    Bytes bytes;
    uint8_t useTimeStamps;
    uint32_t resolution;
    uint8_t length;
    uint64_t startComposition;
  };
  const Case cases[] = {
      {{0x06, 0x09, 0x01, 0, 0, 0, 5, 0, 0, 0, 9}, 0, 1000, 32, 9},
      {{0x06, 0x01, 0x02, 0, 0}, 1, 0, 0, 0},
      {{0x06, 0x01, 0x03, 0, 0}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    MPEG4DescriptorSLConfig sl;
    uint32_t consumed = 0;
    ASSERT_TRUE(sl.Parse(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &consumed));
    EXPECT_TRUE(sl.IsValid());
    EXPECT_EQ(sl.useTimeStampsFlag, c.useTimeStamps);
    EXPECT_EQ(sl.timeStampResolution, c.resolution);
    EXPECT_EQ(sl.timeStampLength, c.length);
    EXPECT_EQ(sl.startCompositionTimeStamp, c.startComposition);
    // None of the three forms turns on access unit flags.
    EXPECT_EQ(sl.useAccessUnitStartFlag, 0);
  }
}

// Time stamps count the configuration's resolution; 0 stands for the 90 kHz of the systems clock.
TEST(MPEG4SLConfig, StampsAreTimedAtTheirResolution) {
  // Times are in units of 100 ns, so one second is 10,000,000. The division truncates: one tick at
  // 90 kHz is 111.1 units and gives 111.
  struct Case {
    uint32_t resolution;
    uint64_t stamp;
    int64_t time;
  };
  const Case cases[] = {
      {0, 90'000, 10'000'000},
      {90'000, 1, 111},
      {1'000, 1'500, 15'000'000},
      {30, 3, 1'000'000},
      {1u << 20, uint64_t{1} << 40, (int64_t{1} << 20) * 10'000'000},  // no overflow on the way
  };
  for (const Case& c : cases) {
    MPEG4DescriptorSLConfig sl;
    sl.timeStampResolution = c.resolution;
    // In the last case the stamp times 10,000,000 is about 1.1e19, beyond the signed 64-bit limit
    // of about 9.2e18, although the result itself fits easily. Multiplying first in int64_t would
    // break it.
    EXPECT_EQ(sl.StampToTime(c.stamp), c.time) << c.resolution;
  }
}

// A configuration built by hand, without Parse, which is why valid is set here. The flags decide
// which bits a packet header has at all, so a header can be read only together with the
// configuration it was written under.
MPEG4DescriptorSLConfig AccessUnitConfig() {
  MPEG4DescriptorSLConfig sl;
  sl.useAccessUnitStartFlag = sl.useAccessUnitEndFlag = sl.useRandomAccessPointFlag = 1;
  sl.useTimeStampsFlag = 1;
  sl.timeStampLength = 33;
  sl.valid = true;
  return sl;
}

TEST(MPEG4SyncLayer, HeadersUnderTheirConfiguration) {
  MPEG4HdrSyncLayer h;
  // The first five bits of 0xEC are 1 1 1 0 1: start, end, random access point, no decoding stamp,
  // composition stamp present.
  const Bytes full{0xEC, 0x00, 0x00, 0x00, 0x14};
  ASSERT_TRUE(h.Parse(full.data(), 5, AccessUnitConfig()));
  EXPECT_EQ(h.accessUnitStartFlag, 1);
  EXPECT_EQ(h.accessUnitEndFlag, 1);
  EXPECT_EQ(h.randomAccessPointFlag, 1);
  EXPECT_EQ(h.decodingTimeStampFlag, 0);
  EXPECT_EQ(h.compositionTimeStampFlag, 1);
  EXPECT_EQ(h.compositionTimeStamp, 5u);
  // Five flag bits and a 33-bit stamp make 38 bits, rounded up to five whole bytes.
  EXPECT_EQ(h.headerLength, 5u);

  // In bits 01: not a start, but an end. Without the start flag neither the random access flag nor
  // the stamps are coded, so two bits are the entire header.
  const uint8_t continuation = 0x40;
  ASSERT_TRUE(h.Parse(&continuation, 1, AccessUnitConfig()));
  EXPECT_EQ(h.accessUnitStartFlag, 0);
  EXPECT_EQ(h.accessUnitEndFlag, 1);
  // The same object held a stamp from the packet before, so Parse has to clear what the new header
  // lacks.
  EXPECT_EQ(h.compositionTimeStampFlag, 0);
  EXPECT_EQ(h.headerLength, 1u);

  // This form uses no start, end or other per-packet flags, so the header is empty and the payload
  // begins at byte 0, even though useTimeStampsFlag is set.
  MPEG4DescriptorSLConfig mp4;
  mp4.predefined = 2;
  mp4.useTimeStampsFlag = 1;
  ASSERT_TRUE(h.Parse(full.data(), 5, mp4));
  EXPECT_EQ(h.headerLength, 0u);
  EXPECT_EQ(h.compositionTimeStampFlag, 0);

  MPEG4DescriptorSLConfig idle;
  // Without useAccessUnitEndFlag the second bit of the same 0x40 is now idleFlag: the meaning of a
  // bit depends on the configuration alone.
  idle.useAccessUnitStartFlag = idle.useIdleFlag = 1;
  ASSERT_TRUE(h.Parse(&continuation, 1, idle));
  EXPECT_EQ(h.idleFlag, 1);
  EXPECT_EQ(h.headerLength, 1u);

  MPEG4DescriptorSLConfig padding;
  padding.usePaddingFlag = 1;
  padding.AU_seqNumLength = 8;
  const uint8_t padded = 0x80;  // paddingFlag 1, paddingBits 0: nothing follows
  ASSERT_TRUE(h.Parse(&padded, 1, padding));
  // One flag bit and three paddingBits, rounded up to one byte.
  EXPECT_EQ(h.headerLength, 1u);

  // Without a configuration the bits cannot be assigned to fields, so the header is refused.
  EXPECT_FALSE(h.Parse(full.data(), 5));
}

TEST(MPEG4SyncLayer, WideConfigurationReadsNothingOutsideTheBytes) {
  MPEG4DescriptorSLConfig sl = AccessUnitConfig();
  // The largest length these fields are given here, far wider than a 64-bit value and far longer
  // than the single byte supplied.
  sl.timeStampLength = 255;
  sl.AU_Length = 255;
  const uint8_t one = 0xFF;
  MPEG4HdrSyncLayer h;
  ASSERT_TRUE(h.Parse(&one, 1, sl));  // ASan would see a read past the byte
  // Parse returns true although the header runs past the data. A caller therefore has to compare
  // headerLength with the size it holds before using it as an offset.
  EXPECT_GT(h.headerLength, 1u);
}

TEST(MPEG4DecoderConfig, DecoderSpecificInfoOnlyWhenRoomForIt) {
  Bytes b{0x04, 15, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x02, 0x12, 0x10};
  // The fixed fields take 13 bytes. Size 15 leaves two, no more than the tag and size of the
  // nested descriptor, and it is not taken; size 16 leaves a first body byte as well, and it is.
  for (uint8_t size : {15, 16}) {
    b[1] = size;
    MPEG4DescriptorDecoderConfig dc;
    uint32_t consumed = 0;
    ASSERT_TRUE(dc.Parse(b.data(), static_cast<int32_t>(b.size()), &consumed));
    EXPECT_EQ(dc.objectTypeIndication, 0x40);
    // The stream type is the upper six bits of 0x15, binary 000101.
    EXPECT_EQ(dc.streamType, 5);
    EXPECT_EQ(dc.decoderSpecificInfo.IsValid(), size == 16);
  }
}

TEST(MPEG4DecoderSpecificInfo, AudioAndRawForms) {
  using DSI = MPEG4DescriptorDecoderSpecificInfo;
  DSI dsi;
  uint32_t consumed = 0;
  const Bytes aac{0x05, 0x02, 0x12, 0x10};
  // Object type 0x40 with stream type 5 selects the audio form. The bytes 12 10 split into 00010,
  // 0100 and 0010: object type 2, frequency index 4 for 44100 Hz, two channels.
  ASSERT_TRUE(dsi.Parse(aac.data(), 4, &consumed, 0x40, 5));
  EXPECT_EQ(dsi.audio.audioObjectType, 2);
  EXPECT_EQ(dsi.audio.samplingFrequencyIndex, 4);
  EXPECT_EQ(dsi.audio.samplingFrequency, 44100u);
  EXPECT_EQ(dsi.audio.channelConfiguration, 2);
  EXPECT_EQ(dsi.audio.configLength, 2u);

  // Index 15 is the escape: the frequency follows as a 24-bit number, here 0xBB80 or 48000, and
  // the channel bits come after it. The config grows from two bytes to five.
  const Bytes escaped{0x05, 0x05, 0x17, 0x80, 0x5D, 0xC0, 0x10};
  ASSERT_TRUE(dsi.Parse(escaped.data(), 7, &consumed, 0x40, 5));
  EXPECT_EQ(dsi.audio.samplingFrequencyIndex, 15);
  EXPECT_EQ(dsi.audio.samplingFrequency, 48000u);
  EXPECT_EQ(dsi.audio.channelConfiguration, 2);
  EXPECT_EQ(dsi.audio.configLength, 5u);

  DSI other;
  // The same bytes under object type 0x41 are kept unread as raw; the type passed in, not the
  // content, picks the form.
  ASSERT_TRUE(other.Parse(aac.data(), 4, &consumed, 0x41, 5));
  EXPECT_TRUE(other.raw.present);
  EXPECT_EQ(other.raw.ByteCount(), 2u);
  EXPECT_FALSE(other.audio.present);

  DSI copy;
  copy = dsi;
  EXPECT_EQ(copy.audio.samplingFrequency, 48000u);
  EXPECT_TRUE(copy.IsValid());
}

// One configuration record with the parameter sets expected from it; present says whether the
// record is accepted as a whole.
struct AvcCase {
  Bytes record;
  bool present;
  std::vector<Bytes> sps;
  std::vector<Bytes> pps;
};

TEST(MPEG4DecoderSpecificInfo, AvcRecords) {
  // The low five bits of 0xE5 announce five sequence parameter sets. Three are kept, and the other
  // two still have to be stepped over by their lengths, or the picture parameter set behind them
  // would be read from the wrong place.
  Bytes five{0x01, 0x64, 0x00, 0x28, 0xFF, 0xE5};
  for (uint8_t i = 0; i < 5; ++i) five.insert(five.end(), {0x00, 0x02, 0x67, i});
  five.insert(five.end(), {0x01, 0x00, 0x02, 0x68, 0xCE});
  const AvcCase cases[] = {
      {{0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42, 0xC0, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE},
       true,
       {{0x67, 0x42, 0xC0, 0x1E}},
       {{0x68, 0xCE}}},
      {{0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE2, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x67, 0x4D, 0x01, 0x00, 0x02,
        0x68, 0xCE},
       true,
       {{0x67, 0x42}, {0x67, 0x4D}},
       {{0x68, 0xCE}}},
      {{0x01, 0x42, 0xC0, 0x1E, 0x03, 0xE1, 0x00, 0x04, 0x67}, false, {}, {}},
      {{0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x09, 0x67}, false, {}, {}},  // set runs past the end
      {five, true, {{0x67, 0}, {0x67, 1}, {0x67, 2}}, {{0x68, 0xCE}}},
  };
  for (const auto& c : cases) {
    Bytes d{0x05, static_cast<uint8_t>(c.record.size())};
    d.insert(d.end(), c.record.begin(), c.record.end());
    MPEG4DescriptorDecoderSpecificInfo dsi;
    uint32_t consumed = 0;
    ASSERT_TRUE(dsi.Parse(d.data(), static_cast<int32_t>(d.size()), &consumed, 0x21, 4));
    // The descriptor stays valid even where the AVC record is refused: present reports on the
    // record, IsValid on the descriptor around it.
    EXPECT_TRUE(dsi.IsValid());
    const auto& avc = dsi.avc;
    EXPECT_EQ(avc.present, c.present);
    EXPECT_EQ(avc.configurationVersion, 1);
    EXPECT_EQ(avc.AVCLevelIndication, c.record[3]);
    // The record's full length is reported in both outcomes.
    EXPECT_EQ(avc.ByteCount(), c.record.size());
    // Checks one slot beyond the three that can be filled, so leftover or surplus sets show up; an
    // unused slot must have length 0.
    for (size_t i = 0; i < 4; ++i) {
      const Bytes sps(avc.sps[i].bytes, avc.sps[i].bytes + avc.sps[i].length);
      EXPECT_EQ(sps, i < c.sps.size() ? c.sps[i] : Bytes{});
      const Bytes pps(avc.pps[i].bytes, avc.pps[i].bytes + avc.pps[i].length);
      EXPECT_EQ(pps, i < c.pps.size() ? c.pps[i] : Bytes{});
    }
    if (c.present) {
      // The low two bits of 0xFF give 3, meaning NAL unit lengths of four bytes.
      EXPECT_EQ(avc.lengthSizeMinusOne, 3);
    }
  }
}

TEST(MPEG4IOD, ParsedFromProgramInfoWithFollowingDescriptors) {
  const Bytes b{0x1D, 0x0F, 0x01, 0x01, 0x02, 0x0B, 0x00, 0x4F, 0xFF,
                0xFF, 0xFF, 0xFE, 0xFF, 0x03, 0x03, 0x00, 0x0C, 0x00,  // ES_Descriptor ES_ID 12 inside
                0x03, 0x03, 0x00, 0x0D, 0x00,                          // and one after the IOD_descriptor
                0x03, 0x03, 0x00, 0x0C, 0x1F};
  MPEG4DescriptorIOD iod;
  uint32_t consumed = 0;
  ASSERT_TRUE(iod.Parse(b.data(), static_cast<int32_t>(b.size()), &consumed));
  // Tag and size plus the 15 bytes announced. The count covers the IOD_descriptor alone, although
  // the descriptors behind it were gathered too.
  EXPECT_EQ(consumed, 17u);
  EXPECT_EQ(iod.Scope_of_IOD_label, 1);
  EXPECT_EQ(iod.IOD_label, 1);
  EXPECT_EQ(iod.ObjectDescriptorID, 1);
  EXPECT_EQ(iod.URL_Flag, 0);
  EXPECT_EQ(iod.includeInlineProfileLevelFlag, 0);
  EXPECT_EQ(iod.visualProfileLevelIndication, 0xFE);
  EXPECT_EQ(iod.graphicsProfileLevelIndication, 0xFF);
  // A successful Parse does not by itself make the descriptor valid.
  EXPECT_FALSE(iod.IsValid());
  // Both descriptors with ES_ID 12 are in the list: duplicates are kept, and FindES settles which
  // one is used. The later one has priority 31 from its flags byte 0x1F.
  ASSERT_EQ(iod.esDescriptors.size(), 3u);
  ASSERT_NE(iod.FindES(12), nullptr);
  EXPECT_EQ(iod.FindES(12)->streamPriority, 0);  // the first of the two with ES_ID 12
  EXPECT_NE(iod.FindES(13), nullptr);
  EXPECT_EQ(iod.FindES(14), nullptr);

  Bytes wrong = b;
  // Replaces the inner tag 0x02. The descriptor is refused, but consumed is still set so a caller
  // can step past it, and the label read before the tag remains.
  wrong[4] = 0x03;
  MPEG4DescriptorIOD refused;
  EXPECT_FALSE(refused.Parse(wrong.data(), static_cast<int32_t>(wrong.size()), &consumed));
  EXPECT_EQ(consumed, 17u);
  EXPECT_EQ(refused.IOD_label, 1);

  for (int32_t cut = 0; cut < 13; ++cut) {  // every prefix: nothing read beyond it
    // A separate vector of exactly this length makes a read beyond the prefix leave the
    // allocation, where ASan can see it. The result is ignored, since the reading itself is under
    // test.
    Bytes part(b.begin(), b.begin() + cut);
    MPEG4DescriptorIOD shortIod;
    shortIod.Parse(part.data(), cut, &consumed);
  }
}

// Builds an ObjectDescriptor by calling OnES, the callback a walk uses for nested descriptors; the
// pairs are ES_ID and streamPriority.
MPEG4DescriptorOD MakeOD(uint16_t id, std::initializer_list<std::pair<uint16_t, uint8_t>> es) {
  MPEG4DescriptorOD od;
  od.ObjectDescriptorID = id;
  for (auto [esId, priority] : es) {
    MPEG4DescriptorES e;
    e.ES_ID = esId;
    e.streamPriority = priority;
    od.OnES(e);
  }
  return od;
}

TEST(MPEG4OD, TenBitIdUpdateAndCopies) {
  const Bytes b{0x01, 0x02, 0x4B, 0x1F};  // ObjectDescriptorID 300
  MPEG4DescriptorOD od;
  uint32_t consumed = 0;
  ASSERT_TRUE(od.Parse(b.data(), 4, &consumed));
  // Ten bits across two bytes: 0x4B gives 75, the top two bits of 0x1F are 0, and 75 * 4 + 0 is
  // 300.
  EXPECT_EQ(od.ObjectDescriptorID, 300);

  MPEG4DescriptorOD kept = MakeOD(1, {{1, 0}, {2, 0}});
  // Update merges by ES_ID: 2 is replaced where it stands, 3 is appended, and 1 stays although the
  // update does not mention it.
  kept.Update(MakeOD(1, {{2, 9}, {3, 0}}));
  ASSERT_EQ(kept.esDescriptors.size(), 3u);
  EXPECT_EQ(kept.esDescriptors[0]->ES_ID, 1);
  EXPECT_EQ(kept.esDescriptors[1]->streamPriority, 9);
  EXPECT_EQ(kept.esDescriptors[2]->ES_ID, 3);

  MPEG4DescriptorOD copy(kept);
  // Clearing the source must not empty the copy, although both reach their elements through
  // pointers.
  kept.Reset();
  EXPECT_EQ(copy.esDescriptors.size(), 3u);
}

TEST(MPEG4Writers, ObjectDescriptorRoundTrip) {
  MPEG4DescriptorOD od;
  od.ObjectDescriptorID = 1;
  MPEG4DescriptorES es;
  es.ES_ID = 1;
  es.slConfig.predefined = 2;
  es.slConfig.useTimeStampsFlag = 1;
  // Marks the nested descriptor as one to write. The decoderConfig is left unmarked, and no tag
  // 0x04 appears in the expected bytes.
  es.slConfig.valid = true;
  od.OnES(es);
  uint8_t buffer[64] = {};
  SPL::BitstreamWriter out(buffer, sizeof buffer);
  ASSERT_TRUE(od.Write(out));
  // The sizes nest: the SLConfig body is 1, the ES_Descriptor 3 + 3 = 6, the ObjectDescriptor 2 +
  // 8 = 10. In 00 5F the ID 1 takes ten bits, the URL flag is 0 and the five reserved bits are
  // ones.
  const Bytes expected{0x01, 0x0A, 0x00, 0x5F, 0x03, 0x06, 0x00, 0x01, 0x00, 0x06, 0x01, 0x02};
  EXPECT_EQ(Bytes(buffer, buffer + out.GetPosition()), expected);

  Recorder r;
  Walk(r, expected);
  ASSERT_EQ(r.ods.size(), 1u);
  ASSERT_EQ(r.ods[0].esDescriptors.size(), 1u);
  EXPECT_EQ(r.ods[0].esDescriptors[0]->ES_ID, 1);

  // A buffer one byte short refuses the descriptor and is not written past.
  for (uint32_t room : {0u, 4u, 11u}) {
    SCOPED_TRACE(room);
    uint8_t small[16];
    std::fill(std::begin(small), std::end(small), 0x55);
    // The writer is told of less room than the array has, so an overrun lands in the 0x55 bytes,
    // where the loop finds it.
    SPL::BitstreamWriter tight(small, room);
    EXPECT_FALSE(od.Write(tight));
    for (uint32_t i = room; i < sizeof small; ++i) EXPECT_EQ(small[i], 0x55) << i;
  }
  uint8_t exact[12] = {};
  SPL::BitstreamWriter fits(exact, sizeof exact);
  // Twelve bytes for twelve: the writer must not ask for spare room.
  EXPECT_TRUE(od.Write(fits));
  EXPECT_EQ(Bytes(exact, exact + sizeof exact), expected);
}

TEST(MPEG4Writers, FullEsDescriptorReadsBackAndLongBodiesAreRefused) {
  MPEG4DescriptorES es;
  es.ES_ID = 0x101;
  es.OCRstreamFlag = 1;
  es.OCR_ES_Id = 5;
  // Object type 0x21 with stream type 4 makes the reader take the specific info as an AVC record,
  // so the two must be written for the record to come back.
  es.decoderConfig.objectTypeIndication = 0x21;
  es.decoderConfig.streamType = 4;
  es.decoderConfig.valid = true;
  // A reference into es, so the change to the set length further down alters what es.Write sees.
  auto& avc = es.decoderConfig.decoderSpecificInfo.avc;
  avc.present = true;
  avc.configurationVersion = 1;
  avc.numOfSequenceParameterSets = avc.numOfPictureParameterSets = 1;
  avc.sps[0].length = 4;
  avc.sps[0].bytes[0] = 0x67;
  avc.pps[0].length = 2;
  avc.pps[0].bytes[0] = 0x68;
  es.decoderConfig.decoderSpecificInfo.valid = true;
  // Predefined 0 has the individual fields written out; the flag and the 33-bit length could not
  // survive the round trip otherwise.
  es.slConfig.predefined = 0;
  es.slConfig.useAccessUnitStartFlag = 1;
  es.slConfig.timeStampLength = 33;
  es.slConfig.valid = true;
  uint8_t buffer[512] = {};
  SPL::BitstreamWriter out(buffer, sizeof buffer);
  ASSERT_TRUE(es.Write(out));

  MPEG4DescriptorES back;
  uint32_t consumed = 0;
  ASSERT_TRUE(back.Parse(buffer, static_cast<int32_t>(out.GetPosition()), &consumed));
  EXPECT_EQ(consumed, out.GetPosition());
  EXPECT_EQ(back.OCR_ES_Id, 5);
  EXPECT_EQ(back.decoderConfig.streamType, 4);
  EXPECT_TRUE(back.decoderConfig.decoderSpecificInfo.avc.present);
  EXPECT_EQ(back.decoderConfig.decoderSpecificInfo.avc.sps[0].length, 4u);
  EXPECT_EQ(back.slConfig.timeStampLength, 33);
  EXPECT_EQ(back.slConfig.useAccessUnitStartFlag, 1);

  // The size is written as one byte with seven usable bits, at most 127, and a set of 200 bytes
  // exceeds that. The buffer has 512 bytes, so lack of room is not the reason for the refusal.
  avc.sps[0].length = 200;
  SPL::BitstreamWriter again(buffer, sizeof buffer);
  EXPECT_FALSE(es.Write(again));
}

}  // namespace
