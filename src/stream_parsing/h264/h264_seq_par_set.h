// The sequence parameter set of H.264 (7.3.2.1) with its video usability information and hypothetical
// reference decoder parameters (Annex E). The most widely shared record of the system: the consumer keeps
// the last good one, and the probe, the engine, the registry and navigation keep copies by value.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/h264/h264_nal_unit.h"

namespace SPL_H264 {

// Limits of the standard that bound the loops, shifts and arrays driven by values of the stream.
inline constexpr uint32_t kMaxCpbCount = 32;                      // cpb_cnt_minus1 0..31, E.2.2
inline constexpr uint32_t kMaxRefFramesInPicOrderCntCycle = 255;  // 7.4.2.1.1
inline constexpr uint32_t kMaxLog2Minus4 = 12;                    // log2_max_frame_num / pic_order_cnt_lsb
inline constexpr uint32_t kMaxSeqParameterSetId = 31;
inline constexpr uint32_t kMaxChromaFormatIdc = 3;
inline constexpr uint32_t kMaxBitDepthMinus8 = 6;

// hrd_parameters(), E.1.2.
struct H264HrdParameters {
  uint32_t cpb_cnt_minus1 = 0;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t bit_rate_value_minus1[kMaxCpbCount] = {};
  uint32_t cpb_size_value_minus1[kMaxCpbCount] = {};
  uint8_t cbr_flag[kMaxCpbCount] = {};
  uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t cpb_removal_delay_length_minus1 = 0;
  uint32_t dpb_output_delay_length_minus1 = 0;
  uint32_t time_offset_length = 0;

  bool Parse(SPL::BitstreamReader& bits);
};

// profile_idc values whose sequence parameter sets carry chroma_format_idc, the bit depths and the scaling
// matrices (7.3.2.1.1): the High profiles and their scalable, multiview and depth relatives, and the High
// 4:4:4 profile of the 2005 edition, which later editions replaced by 244.
bool HasChromaFormatFields(uint8_t profile_idc);
inline constexpr uint8_t kHigh444Profile2005 = 144;

class H264HdrSeqParSet : public SPL::BaseHeaderSimple, public H264NalFields {
 public:
  static constexpr uint32_t kDefaultFrameDuration = 333'333;
  static constexpr uint32_t kPalFrameDuration = 400'000;
  static constexpr uint8_t kExtendedSar = 255;

  uint8_t profile_idc = 0;
  uint8_t constraint_set0_flag = 0;
  uint8_t constraint_set1_flag = 0;
  uint8_t constraint_set2_flag = 0;
  uint8_t constraint_set3_flag = 0;
  uint8_t constraint_set4_flag = 0;
  uint8_t constraint_set5_flag = 0;
  uint8_t reserved_zero_2bits = 0;
  uint8_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint8_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint8_t delta_pic_order_always_zero_flag = 0;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
  int32_t offset_for_ref_frame[kMaxRefFramesInPicOrderCntCycle] = {};
  uint32_t num_ref_frames = 0;
  uint8_t gaps_in_frame_num_value_allowed_flag = 0;
  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  uint8_t frame_mbs_only_flag = 0;
  uint8_t mb_adaptive_frame_field_flag = 0;
  uint8_t direct_8x8_inference_flag = 0;
  uint8_t frame_cropping_flag = 0;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;
  uint8_t vui_parameters_present_flag = 0;

  // Only for the profiles of HasChromaFormatFields; otherwise 4:2:0 at 8 bits, as 7.4.2.1.1 infers.
  uint32_t chroma_format_idc = 1;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint8_t qpprime_y_zero_transform_bypass_flag = 0;
  uint8_t residual_colour_transform_flag = 0;  // separate_colour_plane_flag of the current standard
  uint8_t seq_scaling_matrix_present_flag = 0;
  uint8_t seq_scaling_list_present_flag[12] = {};  // 8 lists, 12 for 4:4:4
  uint16_t ScalingList4x4[6][16] = {};             // lists 0-5, column-major coefficient positions
  uint16_t ScalingList8x8[6][64] = {};             // lists 6-11, likewise
  uint8_t UseDefaultScalingMatrix4x4Flag[6] = {};
  uint8_t UseDefaultScalingMatrix8x8Flag[6] = {};

  // vui_parameters(), E.1.1.
  uint8_t aspect_ratio_info_present_flag = 0;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  uint8_t overscan_info_present_flag = 0;
  uint8_t overscan_appropriate_flag = 0;
  uint8_t video_signal_type_present_flag = 0;
  uint32_t video_format = 0;
  uint8_t video_full_range_flag = 0;
  uint8_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 0;
  uint32_t transfer_characteristics = 0;
  uint32_t matrix_coefficients = 0;
  uint8_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint8_t timing_info_present_flag = 0;
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  uint8_t fixed_frame_rate_flag = 0;
  uint8_t nal_hrd_parameters_present_flag = 0;
  uint8_t vcl_hrd_parameters_present_flag = 0;
  uint8_t low_delay_hrd_flag = 0;
  uint8_t pic_struct_present_flag = 0;
  uint8_t bitstream_restriction_flag = 0;
  uint8_t motion_vectors_over_pic_boundaries_flag = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_mb_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 0;
  uint32_t log2_max_mv_length_vertical = 0;
  uint32_t num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 0;
  H264HrdParameters nalHrd;
  H264HrdParameters vclHrd;

  void Reset() override;
  // data at a start code.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // nal at the NAL header byte, without start code (AVC decoder configurations, length-prefixed streams).
  bool ParseNALU(const uint8_t* nal, uint32_t size);

  // The frame duration in 100-ns units; never 0.
  static uint32_t GetFrameDuration(const H264HdrSeqParSet& sps);
  // The nominal bit rate in bit/s of the NAL HRD's first schedule (E-37), 0 when none is stated.
  static uint32_t GetBitRate(const H264HdrSeqParSet& sps);
  // The size of the picture that is output, in luma samples, after cropping (7.4.2.1.1).
  static uint32_t GetWidth(const H264HdrSeqParSet& sps);
  static uint32_t GetHeight(const H264HdrSeqParSet& sps);

  uint32_t MaxFrameNum() const { return 1u << (log2_max_frame_num_minus4 + 4); }
  uint32_t MaxPicOrderCntLsb() const { return 1u << (log2_max_pic_order_cnt_lsb_minus4 + 4); }
  // ChromaArrayType (7.4.2.1.1): 0 for monochrome and for separately coded colour planes.
  uint32_t ChromaArrayType() const { return residual_colour_transform_flag ? 0 : chroma_format_idc; }

 private:
  bool ParseChromaFormat(SPL::BitstreamReader& bits);
  bool ParsePicOrderCnt(SPL::BitstreamReader& bits);
  bool ParseFrameGeometry(SPL::BitstreamReader& bits);
  bool ParseVui(SPL::BitstreamReader& bits);
};

}  // namespace SPL_H264
