// Slice headers and SEI messages, built field by field for the branches of their syntax.
#include <gtest/gtest.h>

#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_slice.h"
#include "support/h264_bits.h"

namespace SPL_H264 {
namespace {

using vqtest::BitWriter;
using vqtest::Bytes;
using vqtest::h264::Nal;
using vqtest::h264::PpsSpec;
using vqtest::h264::SliceSpec;
using vqtest::h264::SpsSpec;

// Builds parameter sets, slice headers and SEI messages bit by bit and checks how they are parsed.
// Sets parses an SPS and a PPS from the specifications that also go to the slice writer; the two
// must match, since a slice header can only be read with the sets it was written for. In the SEI
// half, payload builders and Message assemble the unit body, and ParseSei wraps and parses it
// against an SPS. A failure inside a helper is recorded but does not stop the test.
struct Sets {
  H264HdrSeqParSet sps;
  H264HdrPictParSet pps;
  Sets(const SpsSpec& s, const PpsSpec& p) {
    const Bytes spsUnit = Nal(0x67, vqtest::h264::SpsRbsp(s));
    const Bytes ppsUnit = Nal(0x68, vqtest::h264::PpsRbsp(p));
    EXPECT_TRUE(sps.Parse(spsUnit.data(), uint32_t(spsUnit.size())));
    EXPECT_TRUE(pps.Parse(ppsUnit.data(), uint32_t(ppsUnit.size())));
  }
};

TEST(H264HdrSlice, WeightTablesUseTheReferenceCountsInForce) {
  SpsSpec sps;
  PpsSpec pps;
  pps.refIdxL0 = 2;
  pps.refIdxL1 = 1;
  pps.weightedPred = true;
  pps.weightedBipred = 1;
  pps.deblockingControl = true;
  pps.cabac = true;
  const Sets sets(sps, pps);
  // Types 5 to 9 repeat the meaning of 0 to 4, so 0 and 5 are P slices and 1 and 6 are B slices.
  for (uint32_t sliceType : {0u, 5u, 1u, 6u}) {
    SliceSpec spec;
    spec.sliceType = sliceType;
    spec.frameNum = 3;
    spec.pocLsb = 6;
    // 0x41 is a non-IDR slice with reference index 2. Being a reference, it carries the marking
    // flag checked below.
    const Bytes unit = Nal(0x41, vqtest::h264::SliceRbsp(spec, false, true, sps, pps));
    H264HdrSlice slice;
    ASSERT_TRUE(slice.Parse(unit.data(), uint32_t(unit.size()), sets.sps, sets.pps)) << sliceType;
    EXPECT_EQ(slice.num_ref_idx_l0_active_minus1, 2u);
    // Expected for P slices as well, which do not use list 1: the count from the picture parameter
    // set is in force either way.
    EXPECT_EQ(slice.num_ref_idx_l1_active_minus1, 1u);
    EXPECT_EQ(slice.luma_log2_weight_denom, 5);
    EXPECT_EQ(slice.chroma_log2_weight_denom, 5);
    // The fields behind the table read right only if the table was read to its end.
    EXPECT_EQ(slice.adaptive_ref_pic_marking_mode_flag, 0);
    EXPECT_EQ(slice.cabac_init_idc, 1u);
    EXPECT_EQ(slice.slice_qp_delta, -3) << sliceType;
    EXPECT_EQ(slice.slice_alpha_c0_offset_div2, 2);
    EXPECT_EQ(slice.slice_beta_offset_div2, -1);
    EXPECT_EQ(H264HdrSlice::IsBSlice(slice), sliceType % 5 == 1);
    EXPECT_EQ(H264HdrSlice::IsPSlice(slice), sliceType % 5 == 0);
  }
}

TEST(H264HdrSlice, MonochromeWeightTablesHaveNoChromaEntries) {
  BitWriter sps;  // High profile, chroma_format_idc 0
  // The zeros for the frame number and picture order lengths mean four bits each, which the slice
  // below relies on with its two Put(..., 4).
  sps.Put(100, 8).Put(0, 8).Put(30, 8).UE(0).UE(0).UE(0).UE(0).Bit(false).Bit(false);
  sps.UE(0).UE(0).UE(0).UE(4).Bit(false).UE(10).UE(8).Bit(true).Bit(true).Bit(false).Bit(false);
  const Bytes spsUnit = Nal(0x67, sps.Trailing().Data());
  PpsSpec pps;
  pps.weightedPred = true;
  // Only the PPS is taken from here; the slice is parsed with the monochrome SPS instead.
  const Sets sets({}, pps);
  H264HdrSeqParSet mono;
  ASSERT_TRUE(mono.Parse(spsUnit.data(), uint32_t(spsUnit.size())));
  ASSERT_EQ(mono.ChromaArrayType(), 0u);
  BitWriter slice;
  slice.UE(0).UE(0).UE(0).Put(1, 4).Put(2, 4).Bit(false).Bit(false);  // P, lsb 2, no override or reordering
  // A parser that expected a chroma denominator would take the luma flag for it and misread the
  // weights and the QP delta behind them.
  slice.UE(4).Bit(true).SE(1).SE(0);                                  // luma only
  slice.Bit(false).SE(7).Put(0xFF, 8);
  const Bytes unit = Nal(0x41, slice.Trailing().Data());
  H264HdrSlice parsed;
  ASSERT_TRUE(parsed.Parse(unit.data(), uint32_t(unit.size()), mono, sets.pps));
  EXPECT_EQ(parsed.luma_log2_weight_denom, 4);
  EXPECT_EQ(parsed.slice_qp_delta, 7);
}

TEST(H264HdrSlice, PicOrderFieldsByType) {
  SpsSpec sps;
  sps.pocType = 1;
  // With this flag the slice holds no order count deltas, even though the PPS announces the bottom
  // field one. Both must read 0, and the later fields must still line up.
  sps.deltaPocAlwaysZero = true;
  sps.pocCycle = {2};
  PpsSpec pps;
  pps.pocPresent = true;
  const Sets sets(sps, pps);
  const Bytes unit = Nal(0x65, vqtest::h264::SliceRbsp({}, true, true, sps, pps));
  H264HdrSlice slice;
  ASSERT_TRUE(slice.Parse(unit.data(), uint32_t(unit.size()), sets.sps, sets.pps));
  EXPECT_EQ(slice.delta_pic_order_cnt[0], 0);
  EXPECT_EQ(slice.delta_pic_order_cnt[1], 0);
  EXPECT_EQ(slice.long_term_reference_flag, 1);
  EXPECT_EQ(slice.slice_qp_delta, -3);
}

TEST(H264HdrSlice, WithoutStartCodeTheHeaderByteGivesTheReferenceIndex) {
  const Sets sets({}, {});
  // 0x25 is 0 01 00101 in bits, reference index 1 and type 5. The last argument writes no start
  // code, so ParseNALU begins at the header byte.
  const Bytes nal = Nal(0x25, vqtest::h264::SliceRbsp({}, true, true, {}, {}), 0);
  H264HdrSlice slice;
  ASSERT_TRUE(slice.ParseNALU(nal.data(), uint32_t(nal.size()), sets.sps, sets.pps));
  EXPECT_EQ(slice.nal_ref_idc, 1);
  EXPECT_EQ(slice.startCodeLength, 0);
  EXPECT_TRUE(H264HdrSlice::IsIDR(slice));
  EXPECT_FALSE(slice.Parse(nal.data(), uint32_t(nal.size()), sets.sps, sets.pps)) << "no start code";
  EXPECT_FALSE(slice.Parse(nal.data(), uint32_t(nal.size()))) << "no parameter sets";
}

TEST(H264HdrSlice, Classification) {
  const Sets sets({}, {});
  const auto parse = [&](uint32_t sliceType, bool idr) {
    SliceSpec spec;
    spec.sliceType = sliceType;
    H264HdrSlice slice;
    const Bytes unit = Nal(idr ? 0x65 : 0x41, vqtest::h264::SliceRbsp(spec, idr, true, {}, {}));
    EXPECT_TRUE(slice.Parse(unit.data(), uint32_t(unit.size()), sets.sps, sets.pps)) << sliceType;
    return slice;
  };
  // Type 0 is a P slice, but the IDR unit type alone makes it count as intra.
  EXPECT_TRUE(H264HdrSlice::IsIntra(parse(0, true)));
  EXPECT_TRUE(H264HdrSlice::IsIntra(parse(7, false)));
  EXPECT_TRUE(H264HdrSlice::IsISlice(parse(9, false)));
  EXPECT_FALSE(H264HdrSlice::IsIntra(parse(6, false)));
  // Type 10 still parses but belongs to no class, although 10 % 5 is 0, the remainder of a P
  // slice. Type 11 is refused by the parser itself.
  const H264HdrSlice ten = parse(10, false);
  EXPECT_FALSE(H264HdrSlice::IsISlice(ten) || H264HdrSlice::IsPSlice(ten) || H264HdrSlice::IsBSlice(ten));
  SliceSpec eleven;
  eleven.sliceType = 11;
  const Bytes unit = Nal(0x41, vqtest::h264::SliceRbsp(eleven, false, true, {}, {}));
  H264HdrSlice slice;
  EXPECT_FALSE(slice.Parse(unit.data(), uint32_t(unit.size()), sets.sps, sets.pps));
}

TEST(H264HdrSlice, EndlessCommandListsAreRefused) {
  const Sets sets({}, {});
  BitWriter w;
  w.UE(0).UE(0).UE(0).Put(1, 4).Put(2, 4).Bit(false).Bit(true);  // P slice, reordering
  for (int i = 0; i < 200; ++i) w.UE(0).UE(1);                   // never closed by 3
  const Bytes unit = Nal(0x41, w.Trailing().Data());
  H264HdrSlice slice;
  EXPECT_FALSE(slice.Parse(unit.data(), uint32_t(unit.size()), sets.sps, sets.pps));
  BitWriter mm;
  mm.UE(0).UE(0).UE(0).Put(1, 4).Put(2, 4).Bit(false).Bit(false).Bit(true);  // adaptive marking
  // Each command is number 1 with a difference of 0; a command 0 would close the list, but none
  // comes.
  for (int i = 0; i < 200; ++i) mm.UE(1).UE(0);
  const Bytes marking = Nal(0x41, mm.Trailing().Data());
  EXPECT_FALSE(slice.Parse(marking.data(), uint32_t(marking.size()), sets.sps, sets.pps));
}

// SEI ----------------------------------------------------------------------------------------------------

H264HdrSeqParSet TimedSps(bool hrd, bool picStruct) {
  SpsSpec spec;
  spec.vui = true;
  spec.numUnitsInTick = 1;
  spec.timeScale = 50;
  // The HRD decides whether a timing message carries delays, so this choice has to match the flag
  // given to PicTiming.
  spec.nalHrdBitRateMinus1 = hrd ? 999 : -1;
  spec.picStruct = picStruct;
  H264HdrSeqParSet sps;
  const Bytes unit = Nal(0x67, vqtest::h264::SpsRbsp(spec));
  EXPECT_TRUE(sps.Parse(unit.data(), uint32_t(unit.size())));
  return sps;
}

// One message: its type and size with the 0xFF extension, then the payload.
void Message(Bytes& sei, uint32_t type, const Bytes& payload) {
  // 0xFF means that more follows, so exactly 255 has to be written as FF 00; that is why the loop
  // runs on >= and a final byte is always added.
  for (; type >= 255; type -= 255) sei.push_back(0xFF);
  sei.push_back(uint8_t(type));
  uint32_t size = uint32_t(payload.size());
  for (; size >= 255; size -= 255) sei.push_back(0xFF);
  sei.push_back(uint8_t(size));
  sei.insert(sei.end(), payload.begin(), payload.end());
}

Bytes PicTiming(uint32_t picStruct, bool hrd) {
  BitWriter w;
  if (hrd) w.Put(40, 24).Put(2, 24);  // cpb_removal_delay, dpb_output_delay: lengths 23 + 1
  w.Put(picStruct, 4);
  // The number of clock timestamps for each pic_struct from 0 to 8. Larger values are tested
  // before the table is indexed and get no clocks.
  const int clocks[] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
  for (int i = 0; picStruct < 9 && i < clocks[picStruct]; ++i) {
    w.Bit(true).Put(0, 2).Bit(false).Put(4, 5).Bit(true).Bit(false).Bit(false).Put(7, 8);
    w.Put(30, 6).Put(20, 6).Put(10, 5);
    if (hrd) w.Put(5, 24);
  }
  return w.Trailing().Data();
}

Bytes BufferingPeriod() {
  BitWriter w;
  // Set id 0, then one delay and its offset. The 24 bits must equal the delay length in the SPS.
  w.UE(0).Put(90000, 24).Put(1000, 24);
  return w.Trailing().Data();
}

// The result tells whether the unit could be read; which messages were accepted has to be asked of
// the SEI record itself.
bool ParseSei(H264HdrSEI& sei, const Bytes& rbsp, const H264HdrSeqParSet& sps) {
  const Bytes unit = Nal(0x06, rbsp);
  return sei.Parse(unit.data(), uint32_t(unit.size()), sps);
}

TEST(H264HdrSEI, BufferingPeriodAndPictureTiming) {
  const H264HdrSeqParSet sps = TimedSps(true, true);
  Bytes rbsp;
  Message(rbsp, 0, BufferingPeriod());
  Message(rbsp, 1, PicTiming(7, true));
  // The stop bit and its padding, which end the list of messages.
  rbsp.push_back(0x80);
  H264HdrSEI sei;
  ASSERT_TRUE(ParseSei(sei, rbsp, sps));
  EXPECT_TRUE(sei.IsValid());
  EXPECT_TRUE(sei.HasPayloadType(0));
  EXPECT_TRUE(sei.HasPayloadType(1));
  EXPECT_EQ(sei.bufferingPeriod.nalCount, 1u);
  EXPECT_EQ(sei.bufferingPeriod.nal_initial_cpb_removal_delay[0], 90000u);
  EXPECT_EQ(sei.bufferingPeriod.nal_initial_cpb_removal_delay_offset[0], 1000u);
  EXPECT_EQ(sei.pictureTiming.cpb_removal_delay, 40u);
  EXPECT_EQ(sei.pictureTiming.pic_struct, 7);
  EXPECT_EQ(sei.pictureTiming.NumClockTS, 2);
  EXPECT_EQ(sei.pictureTiming.repeatFactor, 2.0f);
  // The second clock reads right only if the first was read to its end, its 24-bit time offset
  // included.
  EXPECT_EQ(sei.pictureTiming.clockTimestamps[1].n_frames, 7);
  EXPECT_EQ(sei.pictureTiming.clockTimestamps[1].hours_value, 10);
  EXPECT_EQ(sei.pictureTiming.clockTimestamps[1].time_offset, 5u);
}

TEST(H264HdrSEI, PictureTimingNeedsTimingInfoAndClockTimestamps) {
  Bytes rbsp;
  Message(rbsp, 1, PicTiming(0, false));
  H264HdrSEI sei;
  SpsSpec untimed;
  H264HdrSeqParSet sps;
  const Bytes spsUnit = Nal(0x67, vqtest::h264::SpsRbsp(untimed));
  ASSERT_TRUE(sps.Parse(spsUnit.data(), uint32_t(spsUnit.size())));
  ASSERT_TRUE(ParseSei(sei, rbsp, sps));
  // Without timing information in the SPS the message cannot be interpreted. It is passed over,
  // and the unit as a whole still parses.
  EXPECT_FALSE(sei.HasPayloadType(1));

  Bytes twelve;
  // 12 lies outside the defined values 0 to 8, so this message is left out of the list in the same
  // way.
  Message(twelve, 1, PicTiming(12, false));
  ASSERT_TRUE(ParseSei(sei, twelve, TimedSps(false, true)));
  EXPECT_FALSE(sei.HasPayloadType(1));
  EXPECT_FALSE(ParseSei(sei, rbsp, H264HdrSeqParSet())) << "needs a valid parameter set";
}

TEST(H264HdrSEI, LongTypesAndSizesUseTheFFExtension) {
  const H264HdrSeqParSet sps = TimedSps(false, true);
  Bytes rbsp;
  Message(rbsp, 5, Bytes(300, 0x5A));  // user data: size FF 2D
  Message(rbsp, 1, PicTiming(5, false));
  H264HdrSEI sei;
  ASSERT_TRUE(ParseSei(sei, rbsp, sps));
  EXPECT_TRUE(sei.IsValid());
  ASSERT_EQ(sei.payloadTypes.size(), 2u);
  EXPECT_EQ(sei.payloadTypes[0], 5u);
  // The timing message is found only if the size before it was summed as 255 + 45 = 300.
  // pic_struct 5 shows three fields, hence one and a half frames.
  EXPECT_EQ(sei.pictureTiming.repeatFactor, 1.5f);

  Bytes unknown;
  Message(unknown, 256, Bytes(4, 1));  // FF 01: type 256
  Message(unknown, 1, PicTiming(5, false));
  // An unknown type is no parse error, but it ends the reading: the timing message behind it is
  // not taken, and the record is not valid.
  EXPECT_TRUE(ParseSei(sei, unknown, sps));
  EXPECT_FALSE(sei.IsValid());
  EXPECT_TRUE(sei.payloadTypes.empty());
}

TEST(H264HdrSEI, AMessageIsHeldToItsUnit) {
  const H264HdrSeqParSet sps = TimedSps(false, true);
  Bytes rbsp;
  Message(rbsp, 1, PicTiming(0, false));
  rbsp.resize(rbsp.size() - 1);  // the payload claims a byte more than there is
  H264HdrSEI sei;
  EXPECT_FALSE(ParseSei(sei, rbsp, sps));
  // The next start code ends the unit, whatever the size field claims.
  Bytes claimed;
  Message(claimed, 4, Bytes(3, 9));
  // Byte 1 is the size, raised from 3 to 200. The 300 bytes of the next unit would be enough to
  // satisfy it, so a check against the buffer's end alone would let it pass.
  claimed[1] = 200;
  const Bytes unit = vqtest::Concat({Nal(0x06, claimed), Nal(0x41, Bytes(300, 0x77))});
  EXPECT_FALSE(sei.Parse(unit.data(), uint32_t(unit.size()), sps));
  // A long message cut by the examined 512 bytes is not the stream's fault.
  Bytes longer;
  Message(longer, 1, PicTiming(0, false));
  // The size 700 is written FF FF BE, as 255 + 255 + 190. The timing message stands before it and
  // has to survive the cut.
  Message(longer, 5, Bytes(700, 0x5A));
  EXPECT_TRUE(ParseSei(sei, longer, sps));
  EXPECT_TRUE(sei.HasPayloadType(1));
}

}  // namespace
}  // namespace SPL_H264
