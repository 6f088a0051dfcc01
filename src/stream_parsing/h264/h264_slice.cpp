/*
 * Decodes the header of an H.264 slice, from the NAL header byte through the deblocking fields,
 * with the help of the given sequence and picture parameter sets. The entry points strip the start
 * code and check the unit type; ReadHeader then walks the syntax on one reader and calls the
 * helpers for list reordering, weight tables and reference marking at their places in it. Parts
 * that are not stored are still decoded code by code, since the position of the next field depends
 * on them. The record becomes valid only when ReadHeader succeeds and the reader has not run past
 * the end.
 */
#include "stream_parsing/h264/h264_slice.h"

namespace SPL_H264 {
namespace {

// Bounds of the command loops: 7.4.3.1 allows at most num_ref_idx_lX_active_minus1 + 1 modifications of a
// list (32) before the closing command; the memory-management commands of one picture are bounded by
// their effects on at most 16 frames and their fields, for which 66 is ample.
constexpr int kMaxReorderingCommands = 33;
constexpr int kMaxMemoryManagementCommands = 66;

bool IsSliceUnitType(uint8_t type) {
  return type == uint8_t(NalUnitType::kNonIdrSlice) || type == uint8_t(NalUnitType::kIdrSlice);
}

}  // namespace

void H264HdrSlice::Reset() { *this = H264HdrSlice(); }

// Which fields a slice header has, and how wide they are, depends on the parameter sets, so
// without them this overload can only clear the record and fail.
bool H264HdrSlice::Parse(const uint8_t*, uint32_t) {
  Reset();
  return false;
}

bool H264HdrSlice::Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet& sps,
                         const H264HdrPictParSet& pps) {
  Reset();
  if (!sps.IsValid() || !pps.IsValid()) return false;
  const uint8_t codeLength = StartCodeLength(data, size);
  if (codeLength == 0 || size <= codeLength) return false;
  const bool parsed = ParseNALU(data + codeLength, size - codeLength, sps, pps);
  // Set last, since the Reset inside ParseNALU would clear it.
  startCodeLength = codeLength;
  return parsed;
}

bool H264HdrSlice::ParseNALU(const uint8_t* nal, uint32_t size, const H264HdrSeqParSet& sps,
                             const H264HdrPictParSet& pps) {
  Reset();
  if (size < 2) return false;
  SetHeaderByte(nal[0]);
  if (!IsSliceUnitType(nal_unit_type) || (nal[0] & kForbiddenZeroBit)) return false;
  SPL::BitstreamReader bits(true);
  bits.Init(nal + 1, size - 1);
  return SetValid(ReadHeader(bits, sps, pps) && !bits.Overrun());
}

// slice_header(), 7.3.3, up to the deblocking filter fields.
bool H264HdrSlice::ReadHeader(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps,
                              const H264HdrPictParSet& pps) {
  first_mb_in_slice = bits.ReadUE();
  const uint32_t type = bits.ReadUE();
  if (type > kMaxSliceType) return false;
  slice_type = uint8_t(type);
  // Stored but not compared with pps: the caller has to pass the set this id names and the sps
  // belonging to it, or later fields are read with wrong widths and conditions.
  pic_parameter_set_id = bits.ReadUE();
  if (sps.residual_colour_transform_flag) colour_plane_id = uint8_t(bits.Read(2));
  frame_num = bits.Read(sps.log2_max_frame_num_minus4 + 4);
  if (!sps.frame_mbs_only_flag) {
    field_pic_flag = uint8_t(bits.ReadBit());
    if (field_pic_flag) bottom_field_flag = uint8_t(bits.ReadBit());
  }
  if (IsIDR(*this)) idr_pic_id = bits.ReadUE();
  if (sps.pic_order_cnt_type == 0) {
    pic_order_cnt_lsb = bits.Read(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (pps.pic_order_present_flag && !field_pic_flag) delta_pic_order_cnt_bottom = bits.ReadSE();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    delta_pic_order_cnt[0] = bits.ReadSE();
    if (pps.pic_order_present_flag && !field_pic_flag) delta_pic_order_cnt[1] = bits.ReadSE();
  }
  if (pps.redundant_pic_cnt_present_flag) redundant_pic_cnt = bits.ReadUE();
  const bool isB = IsBSlice(*this);
  const bool isP = IsPSlice(*this);
  if (isB) direct_spatial_mv_pred_flag = uint8_t(bits.ReadBit());
  // The counts of the picture parameter set hold unless the slice overrides them, so they are
  // copied before the flag is read.
  num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_active_minus1;
  num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_active_minus1;
  if (isP || isB) {
    num_ref_idx_active_override_flag = uint8_t(bits.ReadBit());
    if (num_ref_idx_active_override_flag) {
      num_ref_idx_l0_active_minus1 = bits.ReadUE();
      if (isB) num_ref_idx_l1_active_minus1 = bits.ReadUE();
    }
  }
  // Has to precede the weight table, whose loops run to these counts plus one.
  if (num_ref_idx_l0_active_minus1 > kMaxRefIdxActiveMinus1 ||
      num_ref_idx_l1_active_minus1 > kMaxRefIdxActiveMinus1) {
    return false;
  }
  if (!ReadRefPicListReordering(bits)) return false;
  // A weighted_bipred_idc of 2 derives the weights implicitly and has no table in the header,
  // hence the test for exactly 1.
  const bool weighted = (pps.weighted_pred_flag && isP) || (pps.weighted_bipred_idc == 1 && isB);
  if (weighted && !SkipPredWeightTable(bits, sps)) return false;
  if (nal_ref_idc != 0 && !ReadDecRefPicMarking(bits)) return false;
  if (pps.entropy_coding_mode_flag && !IsISlice(*this)) {
    cabac_init_idc = bits.ReadUE();
  }
  slice_qp_delta = bits.ReadSE();
  const bool isSP = Is(*this, SliceType::kSP);
  if (isSP || Is(*this, SliceType::kSI)) {
    if (isSP) sp_for_switch_flag = uint8_t(bits.ReadBit());
    slice_qs_delta = uint8_t(bits.ReadSE());
  }
  if (pps.deblocking_filter_control_present_flag) {
    disable_deblocking_filter_idc = bits.ReadUE();
    // Value 1 turns the filter off and carries no offsets; 0 and 2 are followed by both.
    if (disable_deblocking_filter_idc != 1) {
      slice_alpha_c0_offset_div2 = bits.ReadSE();
      slice_beta_offset_div2 = bits.ReadSE();
    }
  }
  return true;
}

// ref_pic_list_modification(), 7.3.3.1: list 0 for every slice that is not I or SI, list 1 for B.
bool H264HdrSlice::ReadRefPicListReordering(SPL::BitstreamReader& bits) {
  // Reads the commands of one list up to the closing 3. Each command overwrites the same fields,
  // so the last values remain: (0, 5), (2, 1), 3 leaves abs_diff_pic_num_minus1 = 5 and
  // long_term_pic_num = 1. List 1 writes to them after list 0.
  const auto readList = [&](uint8_t* flag) {
    *flag = uint8_t(bits.ReadBit());
    if (!*flag) return true;
    for (int command = 0; command < kMaxReorderingCommands && !bits.Overrun(); ++command) {
      const uint32_t idc = bits.ReadUE();
      reordering_of_pic_nums_idc = uint8_t(idc);
      // Tested at full width: 259 narrowed to uint8_t would look like the closing 3.
      if (idc == 3) return true;
      if (idc == 0 || idc == 1) {
        abs_diff_pic_num_minus1 = uint8_t(bits.ReadUE());
      } else if (idc == 2) {
        long_term_pic_num = uint8_t(bits.ReadUE());
      } else {
        return false;
      }
    }
    return false;
  };
  if (!IsISlice(*this) && !readList(&ref_pic_list_reordering_flag_l0)) {
    return false;
  }
  if (IsBSlice(*this) && !readList(&ref_pic_list_reordering_flag_l1)) return false;
  return true;
}

// pred_weight_table(), 7.3.3.2; the weights are read past. Chroma entries exist only when ChromaArrayType
// is not 0.
bool H264HdrSlice::SkipPredWeightTable(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps) {
  const bool chroma = sps.ChromaArrayType() != 0;
  luma_log2_weight_denom = uint8_t(bits.ReadUE());
  if (chroma) chroma_log2_weight_denom = uint8_t(bits.ReadUE());
  const auto skipList = [&](uint32_t entries) {
    for (uint32_t i = 0; i < entries && !bits.Overrun(); ++i) {
      if (bits.ReadBit()) {  // luma_weight_lX_flag
        bits.ReadSE();
        bits.ReadSE();
      }
      // The order of the operands matters: without chroma the stream has no flag here, so no bit
      // may be consumed. The four codes are a weight and an offset for each of the two chroma
      // planes.
      if (chroma && bits.ReadBit()) {  // chroma_weight_lX_flag
        for (int j = 0; j < 4; ++j) bits.ReadSE();
      }
    }
  };
  skipList(num_ref_idx_l0_active_minus1 + 1);
  if (IsBSlice(*this)) skipList(num_ref_idx_l1_active_minus1 + 1);
  return !bits.Overrun();
}

// dec_ref_pic_marking(), 7.3.3.3; the commands are read past.
bool H264HdrSlice::ReadDecRefPicMarking(SPL::BitstreamReader& bits) {
  if (IsIDR(*this)) {
    no_output_of_prior_pics_flag = uint8_t(bits.ReadBit());
    long_term_reference_flag = uint8_t(bits.ReadBit());
    return true;
  }
  adaptive_ref_pic_marking_mode_flag = uint8_t(bits.ReadBit());
  if (!adaptive_ref_pic_marking_mode_flag) return true;
  for (int command = 0; command < kMaxMemoryManagementCommands && !bits.Overrun(); ++command) {
    const uint32_t operation = bits.ReadUE();
    if (operation == 0) return true;
    if (operation > 6) return false;
    // Operation 3 has two operands and passes two of these tests, in stream order; operation 5 has
    // none. The codes 3, 4, 0, 0 are one command with operands 4 and 0, then the closing 0.
    if (operation == 1 || operation == 3) bits.ReadUE();  // difference_of_pic_nums_minus1
    if (operation == 2) bits.ReadUE();                    // long_term_pic_num
    if (operation == 3 || operation == 6) bits.ReadUE();  // long_term_frame_idx
    if (operation == 4) bits.ReadUE();                    // max_long_term_frame_idx_plus1
  }
  return false;
}

}  // namespace SPL_H264
