// The slice header of H.264 (7.3.3), read with the sequence and picture parameter sets it refers to, and
// the slice-type predicates that delivery and navigation classify pictures by. Consumers own one; the
// frame tracker, the pin deliverer and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_seq_par_set.h"

namespace SPL_H264 {

// slice_type, Table 7-6; 5-9 repeat 0-4 for pictures whose slices are all of that type.
enum class SliceType : uint8_t { kP = 0, kB = 1, kI = 2, kSP = 3, kSI = 4 };
inline constexpr uint8_t kMaxSliceType = 10;

class H264HdrSlice : public SPL::BaseHeaderSimple, public H264NalFields {
 public:
  uint32_t first_mb_in_slice = 0;
  uint8_t slice_type = 0;
  uint32_t pic_parameter_set_id = 0;
  uint8_t colour_plane_id = 0;
  uint32_t frame_num = 0;
  uint8_t field_pic_flag = 0;
  uint8_t bottom_field_flag = 0;
  uint32_t idr_pic_id = 0;
  uint32_t pic_order_cnt_lsb = 0;
  int32_t delta_pic_order_cnt_bottom = 0;
  int32_t delta_pic_order_cnt[2] = {};
  uint32_t redundant_pic_cnt = 0;
  uint8_t direct_spatial_mv_pred_flag = 0;
  uint8_t num_ref_idx_active_override_flag = 0;
  uint32_t num_ref_idx_l0_active_minus1 = 0;
  uint32_t num_ref_idx_l1_active_minus1 = 0;
  uint8_t ref_pic_list_reordering_flag_l0 = 0;
  uint8_t reordering_of_pic_nums_idc = 0;  // of the last command read, cut to 8 bits like the next two
  uint8_t abs_diff_pic_num_minus1 = 0;
  uint8_t long_term_pic_num = 0;
  uint8_t ref_pic_list_reordering_flag_l1 = 0;
  uint8_t luma_log2_weight_denom = 0;
  uint8_t chroma_log2_weight_denom = 0;
  uint8_t no_output_of_prior_pics_flag = 0;
  uint8_t long_term_reference_flag = 0;
  uint8_t adaptive_ref_pic_marking_mode_flag = 0;
  uint32_t cabac_init_idc = 0;
  int32_t slice_qp_delta = 0;
  uint8_t sp_for_switch_flag = 0;
  uint8_t slice_qs_delta = 0;
  uint32_t disable_deblocking_filter_idc = 0;
  int32_t slice_alpha_c0_offset_div2 = 0;
  int32_t slice_beta_offset_div2 = 0;

  void Reset() override;
  // Without parameter sets a slice cannot be read: always false.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // data at a start code; both parameter sets must be valid.
  bool Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);
  // nal at the NAL header byte; the parameter sets are taken as they are.
  bool ParseNALU(const uint8_t* nal, uint32_t size, const H264HdrSeqParSet& sps,
                 const H264HdrPictParSet& pps);

  static bool IsIDR(const H264HdrSlice& s) { return s.Type() == NalUnitType::kIdrSlice; }
  static bool IsISlice(const H264HdrSlice& s) { return Is(s, SliceType::kI) || Is(s, SliceType::kSI); }
  static bool IsPSlice(const H264HdrSlice& s) { return Is(s, SliceType::kP) || Is(s, SliceType::kSP); }
  static bool IsBSlice(const H264HdrSlice& s) { return Is(s, SliceType::kB); }
  static bool IsIntra(const H264HdrSlice& s) { return IsIDR(s) || IsISlice(s); }

 private:
  // slice_type 10 is accepted but is of no kind.
  static bool Is(const H264HdrSlice& s, SliceType t) {
    return s.slice_type < kMaxSliceType && SliceType(s.slice_type % 5) == t;
  }
  bool ReadHeader(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);
  bool ReadRefPicListReordering(SPL::BitstreamReader& bits);
  bool SkipPredWeightTable(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps);
  bool ReadDecRefPicMarking(SPL::BitstreamReader& bits);
};

}  // namespace SPL_H264
