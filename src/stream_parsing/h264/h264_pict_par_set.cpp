/*
 * Reads a picture parameter set field by field in stream order, with or without a start code in
 * front. Parse strips the start code and hands the rest to ParseNALU, which resets the record,
 * checks the ids and counts, and lets SkipSliceGroupMap step over the map when there is more than
 * one slice group. Validity is set in the last step, so a failed parse can leave fields filled in.
 */
#include "stream_parsing/h264/h264_pict_par_set.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/core/stream_key.h"

namespace SPL_H264 {

void H264HdrPictParSet::Reset() { *this = H264HdrPictParSet(); }

bool H264HdrPictParSet::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  const uint8_t codeLength = StartCodeLength(data, size);
  if (codeLength == 0 || size <= codeLength) return false;
  if ((data[codeLength] & 31) != uint8_t(NalUnitType::kPictureParameterSet)) return false;
  const bool parsed = ParseNALU(data + codeLength, size - codeLength);
  // ParseNALU resets the whole record, so the length has to be stored after that call.
  startCodeLength = codeLength;
  return parsed;
}

// pic_parameter_set_rbsp(), 7.3.2.2.
bool H264HdrPictParSet::ParseNALU(const uint8_t* nal, uint32_t size) {
  Reset();
  if (size < 2) return false;
  SetHeaderByte(nal[0]);
  if (Type() != NalUnitType::kPictureParameterSet || (nal[0] & kForbiddenZeroBit)) return false;

  SPL::BitstreamReader bits(true);
  bits.Init(nal + 1, size - 1);
  pic_parameter_set_id = bits.ReadUE();
  seq_parameter_set_id = bits.ReadUE();
  entropy_coding_mode_flag = uint8_t(bits.ReadBit());
  pic_order_present_flag = uint8_t(bits.ReadBit());
  const uint32_t sliceGroupsMinus1 = bits.ReadUE();
  if (pic_parameter_set_id > kMaxPicParameterSetId || seq_parameter_set_id > 31 ||
      sliceGroupsMinus1 > kMaxSliceGroupsMinus1) {
    return false;
  }
  // The range test above ran on the unsigned value, so the signed copy is 0 to 7 and can bound the
  // loops over the groups.
  num_slice_groups_minus1 = int32_t(sliceGroupsMinus1);
  if (num_slice_groups_minus1 > 0 && !SkipSliceGroupMap(bits)) return false;
  num_ref_idx_l0_active_minus1 = bits.ReadUE();
  num_ref_idx_l1_active_minus1 = bits.ReadUE();
  if (num_ref_idx_l0_active_minus1 > kMaxRefIdxActiveMinus1 ||
      num_ref_idx_l1_active_minus1 > kMaxRefIdxActiveMinus1) {
    return false;
  }
  weighted_pred_flag = uint8_t(bits.ReadBit());
  weighted_bipred_idc = uint8_t(bits.Read(2));
  pic_init_qp_minus26 = bits.ReadSE();
  pic_init_qs_minus26 = bits.ReadSE();
  chroma_qp_index_offset = bits.ReadSE();
  deblocking_filter_control_present_flag = uint8_t(bits.ReadBit());
  constrained_intra_pred_flag = uint8_t(bits.ReadBit());
  redundant_pic_cnt_present_flag = uint8_t(bits.ReadBit());
  return SetValid(!bits.Overrun());
}

// The slice-group map is read past; only the change parameters of types 3-5 and the map size are kept. The
// loops are driven by the stream and end with its data.
bool H264HdrPictParSet::SkipSliceGroupMap(SPL::BitstreamReader& bits) {
  const uint32_t type = bits.ReadUE();
  // Tested before the narrowing to eight bits, which would turn 256 into type 0.
  if (type > kMaxSliceGroupMapType) return false;
  slice_group_map_type = uint8_t(type);
  switch (SliceGroupMapType(slice_group_map_type)) {
    case SliceGroupMapType::kInterleaved:
      for (int32_t group = 0; group <= num_slice_groups_minus1 && !bits.Overrun(); ++group) {
        bits.ReadUE();  // run_length_minus1
      }
      break;
    case SliceGroupMapType::kForeground:
      // One rectangle fewer than there are groups, since the last group is the background: with
      // three groups, two pairs are read.
      for (int32_t group = 0; group < num_slice_groups_minus1 && !bits.Overrun(); ++group) {
        bits.ReadUE();  // top_left
        bits.ReadUE();  // bottom_right
      }
      break;
    case SliceGroupMapType::kBoxOut:
    case SliceGroupMapType::kRasterScan:
    case SliceGroupMapType::kWipe:
      slice_group_change_direction_flag = uint8_t(bits.ReadBit());
      slice_group_change_rate_minus1 = bits.ReadUE();
      break;
    case SliceGroupMapType::kExplicit: {
      pic_size_in_map_units_minus1 = bits.ReadUE();
      const uint32_t width = SPL::BitWidth(uint32_t(num_slice_groups_minus1) + 1);
      // The counter is 64 bits wide because the bound comes from the stream: at 0xFFFFFFFF a
      // 32-bit counter would wrap to 0 and never exceed it. The overrun test ends the loop as soon
      // as the data runs out.
      for (uint64_t unit = 0; unit <= pic_size_in_map_units_minus1 && !bits.Overrun(); ++unit) {
        bits.Read(width);  // slice_group_id
      }
      break;
    }
    case SliceGroupMapType::kDispersed:
      break;
  }
  return !bits.Overrun();
}

}  // namespace SPL_H264
