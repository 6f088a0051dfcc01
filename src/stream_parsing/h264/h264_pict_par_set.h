// The picture parameter set of H.264 (7.3.2.2), up to redundant_pic_cnt_present_flag; the High-profile
// extension behind it is not read. The consumer keeps the last good one; descriptors keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/h264/h264_nal_unit.h"

namespace SPL_H264 {

inline constexpr uint32_t kMaxPicParameterSetId = 255;
inline constexpr uint32_t kMaxSliceGroupsMinus1 = 7;
inline constexpr uint32_t kMaxSliceGroupMapType = 6;
inline constexpr uint32_t kMaxRefIdxActiveMinus1 = 31;

enum class SliceGroupMapType : uint8_t {
  kInterleaved = 0,
  kDispersed = 1,
  kForeground = 2,
  kBoxOut = 3,
  kRasterScan = 4,
  kWipe = 5,
  kExplicit = 6,
};

class H264HdrPictParSet : public SPL::BaseHeaderSimple, public H264NalFields {
 public:
  uint32_t pic_parameter_set_id = 0;
  uint32_t seq_parameter_set_id = 0;
  uint8_t entropy_coding_mode_flag = 0;
  uint8_t pic_order_present_flag = 0;  // bottom_field_pic_order_in_frame_present_flag
  int32_t num_slice_groups_minus1 = 0;
  uint8_t slice_group_map_type = 0;
  uint8_t slice_group_change_direction_flag = 0;
  uint32_t slice_group_change_rate_minus1 = 0;
  uint32_t pic_size_in_map_units_minus1 = 0;
  uint32_t num_ref_idx_l0_active_minus1 = 0;
  uint32_t num_ref_idx_l1_active_minus1 = 0;
  uint8_t weighted_pred_flag = 0;
  uint8_t weighted_bipred_idc = 0;
  int32_t pic_init_qp_minus26 = 0;
  int32_t pic_init_qs_minus26 = 0;
  int32_t chroma_qp_index_offset = 0;
  uint8_t deblocking_filter_control_present_flag = 0;
  uint8_t constrained_intra_pred_flag = 0;
  uint8_t redundant_pic_cnt_present_flag = 0;

  void Reset() override;
  // data at a start code.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // nal at the NAL header byte, without start code.
  bool ParseNALU(const uint8_t* nal, uint32_t size);

 private:
  bool SkipSliceGroupMap(SPL::BitstreamReader& bits);
};

}  // namespace SPL_H264
