/*
 * Decodes an H.264 sequence parameter set from its bits into a record and derives picture size,
 * frame duration and bit rate from that record. Input with a start code enters through Parse,
 * which strips the code and hands on to ParseNALU; input without one enters ParseNALU directly.
 * From there the section parsers run on one shared reader, each continuing where the previous one
 * stopped, so the syntax fixes their order. A false from one ends the parse before SetValid,
 * leaving the fields read so far in place. The static getters work on a finished record and change
 * nothing.
 */
#include "stream_parsing/h264/h264_seq_par_set.h"

#include <array>
#include <cstddef>

namespace SPL_H264 {
namespace {

// The zigzag scans of 8.5.6 (Table 8-12 for 4x4, Table 8-13 for 8x8, frame macroblocks), given as raster
// positions (row-major); the records store the column-major positions, their transposes.
constexpr uint8_t kZigzag4x4Raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigzag8x8Raster[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                          12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                          35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Transposes a scan table at compile time: raster position r is row r / N and column r % N, and
// becomes column * N + row. For N = 4, raster 6 is row 1, column 2 and turns into 2 * 4 + 1 = 9.
template <std::size_t N>
constexpr std::array<uint8_t, N * N> ColumnMajor(const uint8_t (&raster)[N * N]) {
  std::array<uint8_t, N * N> out{};
  for (std::size_t j = 0; j < N * N; ++j) out[j] = uint8_t((raster[j] % N) * N + raster[j] / N);
  return out;
}
constexpr auto kZigzag4x4 = ColumnMajor<4>(kZigzag4x4Raster);
constexpr auto kZigzag8x8 = ColumnMajor<8>(kZigzag8x8Raster);
static_assert(kZigzag4x4[1] == 4 && kZigzag4x4[5] == 8 && kZigzag8x8[1] == 8 && kZigzag8x8[7] == 17);

// scaling_list(), 7.3.2.1.1.1. False when a delta_scale lies outside -128..127 (7.4.2.1.1.1).
template <std::size_t Size>
bool ReadScalingList(SPL::BitstreamReader& bits, uint16_t* list, const std::array<uint8_t, Size>& zigzag,
                     uint8_t* useDefault) {
  constexpr int32_t kMinDeltaScale = -128;
  constexpr int32_t kMaxDeltaScale = 127;
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  for (std::size_t j = 0; j < Size; ++j) {
    // A nextScale of 0 ends the coded part of the list: no further delta is read, and the
    // remaining positions repeat the last value.
    if (nextScale != 0) {
      const int32_t delta_scale = bits.ReadSE();
      if (delta_scale < kMinDeltaScale || delta_scale > kMaxDeltaScale) return false;
      // Wraps into 0..255; the added 256 is needed because % keeps the sign in C++. From 8, a
      // delta of -10 gives -2, then 254.
      nextScale = ((lastScale + delta_scale) % 256 + 256) % 256;
      // Only a zero at the first coefficient selects the default matrix. A first delta of -8 sets
      // the flag and fills the list with 8, so the flag has to be looked at before the entries.
      if (j == 0) *useDefault = nextScale == 0;
    }
    const int32_t value = nextScale == 0 ? lastScale : nextScale;
    list[zigzag[j]] = uint16_t(value);
    lastScale = value;
  }
  return true;
}

}  // namespace

bool HasChromaFormatFields(uint8_t profile_idc) {
  switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case kHigh444Profile2005:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

bool H264HrdParameters::Parse(SPL::BitstreamReader& bits) {
  cpb_cnt_minus1 = bits.ReadUE();
  // Checked before the loop, which includes cpb_cnt_minus1 itself: 31 fills all 32 array entries,
  // 32 would write past them.
  if (cpb_cnt_minus1 >= kMaxCpbCount) return false;
  bit_rate_scale = bits.Read(4);
  cpb_size_scale = bits.Read(4);
  for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
    bit_rate_value_minus1[i] = bits.ReadUE();
    cpb_size_value_minus1[i] = bits.ReadUE();
    cbr_flag[i] = uint8_t(bits.ReadBit());
  }
  initial_cpb_removal_delay_length_minus1 = bits.Read(5);
  cpb_removal_delay_length_minus1 = bits.Read(5);
  dpb_output_delay_length_minus1 = bits.Read(5);
  time_offset_length = bits.Read(5);
  return !bits.Overrun();
}

// Assigning a fresh object restores the member initialisers, also those that are not 0, such as
// chroma_format_idc = 1, so no value of an earlier set survives in a field the next one omits.
void H264HdrSeqParSet::Reset() { *this = H264HdrSeqParSet(); }

bool H264HdrSeqParSet::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  const uint8_t codeLength = StartCodeLength(data, size);
  if (codeLength == 0 || size <= codeLength) return false;
  if ((data[codeLength] & 31) != uint8_t(NalUnitType::kSequenceParameterSet)) return false;
  const bool parsed = ParseNALU(data + codeLength, size - codeLength);
  // Stored after ParseNALU because that begins with a Reset, which would wipe it. It is set even
  // when the parse failed.
  startCodeLength = codeLength;
  return parsed;
}

// seq_parameter_set_data(), 7.3.2.1.1.
bool H264HdrSeqParSet::ParseNALU(const uint8_t* nal, uint32_t size) {
  Reset();
  if (size < 2) return false;
  SetHeaderByte(nal[0]);
  if (Type() != NalUnitType::kSequenceParameterSet || (nal[0] & kForbiddenZeroBit)) return false;

  SPL::BitstreamReader bits(true);
  bits.Init(nal + 1, size - 1);
  profile_idc = uint8_t(bits.Read(8));
  constraint_set0_flag = uint8_t(bits.ReadBit());
  constraint_set1_flag = uint8_t(bits.ReadBit());
  constraint_set2_flag = uint8_t(bits.ReadBit());
  constraint_set3_flag = uint8_t(bits.ReadBit());
  constraint_set4_flag = uint8_t(bits.ReadBit());
  constraint_set5_flag = uint8_t(bits.ReadBit());
  reserved_zero_2bits = uint8_t(bits.Read(2));
  level_idc = uint8_t(bits.Read(8));
  seq_parameter_set_id = bits.ReadUE();
  if (reserved_zero_2bits != 0 || seq_parameter_set_id > kMaxSeqParameterSetId) return false;
  if (HasChromaFormatFields(profile_idc) && !ParseChromaFormat(bits)) return false;
  if (!ParsePicOrderCnt(bits) || !ParseFrameGeometry(bits)) return false;
  vui_parameters_present_flag = uint8_t(bits.ReadBit());
  if (vui_parameters_present_flag && !ParseVui(bits)) return false;
  // Single reads above are not checked for running off the end, so this last test decides whether
  // the record is valid.
  return SetValid(!bits.Overrun());
}

bool H264HdrSeqParSet::ParseChromaFormat(SPL::BitstreamReader& bits) {
  chroma_format_idc = bits.ReadUE();
  if (chroma_format_idc > kMaxChromaFormatIdc) return false;
  if (chroma_format_idc == 3) residual_colour_transform_flag = uint8_t(bits.ReadBit());
  bit_depth_luma_minus8 = bits.ReadUE();
  bit_depth_chroma_minus8 = bits.ReadUE();
  if (bit_depth_luma_minus8 > kMaxBitDepthMinus8 || bit_depth_chroma_minus8 > kMaxBitDepthMinus8)
    return false;
  qpprime_y_zero_transform_bypass_flag = uint8_t(bits.ReadBit());
  seq_scaling_matrix_present_flag = uint8_t(bits.ReadBit());
  if (seq_scaling_matrix_present_flag) {
    // Four more 8x8 lists for the chroma planes of 4:4:4, except in the 2005 edition's High 4:4:4, whose
    // syntax has eight lists whatever the chroma format.
    const int lists = chroma_format_idc == 3 && profile_idc != kHigh444Profile2005 ? 12 : 8;
    for (int i = 0; i < lists; ++i) {
      seq_scaling_list_present_flag[i] = uint8_t(bits.ReadBit());
      if (!seq_scaling_list_present_flag[i]) continue;
      // Lists 0-5 are 4x4; from 6 on the 8x8 arrays count from 0, so eight lists reach only 8x8
      // entries 0 and 1. Entries of an absent list keep the zeros of Reset.
      const bool read =
          i < 6 ? ReadScalingList(bits, ScalingList4x4[i], kZigzag4x4, &UseDefaultScalingMatrix4x4Flag[i])
                : ReadScalingList(bits, ScalingList8x8[i - 6], kZigzag8x8,
                                  &UseDefaultScalingMatrix8x8Flag[i - 6]);
      if (!read) return false;
    }
  }
  return !bits.Overrun();
}

bool H264HdrSeqParSet::ParsePicOrderCnt(SPL::BitstreamReader& bits) {
  log2_max_frame_num_minus4 = bits.ReadUE();
  // At most 12 means that frame_num has 4 to 16 bits, which bounds the shift in MaxFrameNum and
  // the slice header's read.
  if (log2_max_frame_num_minus4 > kMaxLog2Minus4) return false;
  const uint32_t type = bits.ReadUE();
  // Tested on the full value before narrowing: 256 would become 0 as uint8_t and pass for type 0.
  // Type 2 carries no further fields.
  if (type > 2) return false;
  pic_order_cnt_type = uint8_t(type);
  if (pic_order_cnt_type == 0) {
    log2_max_pic_order_cnt_lsb_minus4 = bits.ReadUE();
    if (log2_max_pic_order_cnt_lsb_minus4 > kMaxLog2Minus4) return false;
  } else if (pic_order_cnt_type == 1) {
    delta_pic_order_always_zero_flag = uint8_t(bits.ReadBit());
    offset_for_non_ref_pic = bits.ReadSE();
    offset_for_top_to_bottom_field = bits.ReadSE();
    num_ref_frames_in_pic_order_cnt_cycle = bits.ReadUE();
    if (num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFramesInPicOrderCntCycle) return false;
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && !bits.Overrun(); ++i) {
      offset_for_ref_frame[i] = bits.ReadSE();
    }
  }
  return !bits.Overrun();
}

bool H264HdrSeqParSet::ParseFrameGeometry(SPL::BitstreamReader& bits) {
  num_ref_frames = bits.ReadUE();
  gaps_in_frame_num_value_allowed_flag = uint8_t(bits.ReadBit());
  pic_width_in_mbs_minus1 = bits.ReadUE();
  pic_height_in_map_units_minus1 = bits.ReadUE();
  frame_mbs_only_flag = uint8_t(bits.ReadBit());
  if (!frame_mbs_only_flag) mb_adaptive_frame_field_flag = uint8_t(bits.ReadBit());
  direct_8x8_inference_flag = uint8_t(bits.ReadBit());
  frame_cropping_flag = uint8_t(bits.ReadBit());
  // The offsets stay in crop units as coded; GetWidth and GetHeight convert them to luma samples.
  if (frame_cropping_flag) {
    frame_crop_left_offset = bits.ReadUE();
    frame_crop_right_offset = bits.ReadUE();
    frame_crop_top_offset = bits.ReadUE();
    frame_crop_bottom_offset = bits.ReadUE();
  }
  return !bits.Overrun();
}

// vui_parameters(), E.1.1.
bool H264HdrSeqParSet::ParseVui(SPL::BitstreamReader& bits) {
  aspect_ratio_info_present_flag = uint8_t(bits.ReadBit());
  if (aspect_ratio_info_present_flag) {
    aspect_ratio_idc = bits.Read(8);
    if (aspect_ratio_idc == kExtendedSar) {
      sar_width = bits.Read(16);
      sar_height = bits.Read(16);
    }
  }
  overscan_info_present_flag = uint8_t(bits.ReadBit());
  if (overscan_info_present_flag) overscan_appropriate_flag = uint8_t(bits.ReadBit());
  video_signal_type_present_flag = uint8_t(bits.ReadBit());
  if (video_signal_type_present_flag) {
    video_format = bits.Read(3);
    video_full_range_flag = uint8_t(bits.ReadBit());
    colour_description_present_flag = uint8_t(bits.ReadBit());
    if (colour_description_present_flag) {
      colour_primaries = bits.Read(8);
      transfer_characteristics = bits.Read(8);
      matrix_coefficients = bits.Read(8);
    }
  }
  chroma_loc_info_present_flag = uint8_t(bits.ReadBit());
  if (chroma_loc_info_present_flag) {
    chroma_sample_loc_type_top_field = bits.ReadUE();
    chroma_sample_loc_type_bottom_field = bits.ReadUE();
  }
  timing_info_present_flag = uint8_t(bits.ReadBit());
  if (timing_info_present_flag) {
    // The 32-bit value is put together from two halves, the high one first: 0x0001 and 0x86A0 give
    // 100000.
    num_units_in_tick = bits.Read(16) << 16;
    num_units_in_tick |= bits.Read(16);
    time_scale = bits.Read(16) << 16;
    time_scale |= bits.Read(16);
    fixed_frame_rate_flag = uint8_t(bits.ReadBit());
  }
  nal_hrd_parameters_present_flag = uint8_t(bits.ReadBit());
  if (nal_hrd_parameters_present_flag && !nalHrd.Parse(bits)) return false;
  vcl_hrd_parameters_present_flag = uint8_t(bits.ReadBit());
  if (vcl_hrd_parameters_present_flag && !vclHrd.Parse(bits)) return false;
  // One flag serves both HRDs and is coded when at least one is present; reading it otherwise
  // would shift the later fields by a bit.
  if (nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag) {
    low_delay_hrd_flag = uint8_t(bits.ReadBit());
  }
  pic_struct_present_flag = uint8_t(bits.ReadBit());
  bitstream_restriction_flag = uint8_t(bits.ReadBit());
  if (bitstream_restriction_flag) {
    motion_vectors_over_pic_boundaries_flag = uint8_t(bits.ReadBit());
    max_bytes_per_pic_denom = bits.ReadUE();
    max_bits_per_mb_denom = bits.ReadUE();
    log2_max_mv_length_horizontal = bits.ReadUE();
    log2_max_mv_length_vertical = bits.ReadUE();
    num_reorder_frames = bits.ReadUE();
    max_dec_frame_buffering = bits.ReadUE();
  }
  return !bits.Overrun();
}

uint32_t H264HdrSeqParSet::GetFrameDuration(const H264HdrSeqParSet& sps) {
  if (!sps.IsValid()) return kDefaultFrameDuration;
  if (sps.vui_parameters_present_flag && sps.timing_info_present_flag && sps.num_units_in_tick != 0 &&
      sps.time_scale != 0) {
    // A frame lasts two ticks (E.2.1, with field-based timing): 2 x 10^7 x num_units_in_tick / time_scale.
    const uint64_t duration = uint64_t(sps.num_units_in_tick) * 20'000'000u / sps.time_scale;
    // A result of 0 (one unit at a time_scale of 27,000,000) or one beyond 32 bits falls through
    // to the choice by height, so 0 is not returned.
    if (duration != 0 && duration <= UINT32_MAX) return uint32_t(duration);
  }
  // Without usable timing the coded height, before cropping, picks the duration. With
  // frame_mbs_only_flag 0 a map unit covers two macroblock rows: 18 units give 18 * 16 * 2 = 576,
  // hence the PAL value.
  uint32_t height = (sps.pic_height_in_map_units_minus1 + 1) * 16;
  if (!sps.frame_mbs_only_flag) height *= 2;
  return height == 576 || height == 288 ? kPalFrameDuration : kDefaultFrameDuration;
}

uint32_t H264HdrSeqParSet::GetBitRate(const H264HdrSeqParSet& sps) {
  if (!sps.vui_parameters_present_flag || !sps.nal_hrd_parameters_present_flag) return 0;
  // bit_rate_scale has 4 bits, so the shift is at most 21. A value of 15624 with scale 0 gives
  // 15625 * 64 = 1,000,000 bit/s.
  const uint64_t rate = (uint64_t(sps.nalHrd.bit_rate_value_minus1[0]) + 1)
                        << (6 + sps.nalHrd.bit_rate_scale);
  return uint32_t(rate);
}

// 7.4.2.1.1, equations 7-18 to 7-22 and the CropUnit equations.
uint32_t H264HdrSeqParSet::GetWidth(const H264HdrSeqParSet& sps) {
  const uint32_t coded = (sps.pic_width_in_mbs_minus1 + 1) * 16;
  if (!sps.frame_cropping_flag) return coded;
  const uint32_t type = sps.ChromaArrayType();
  const uint32_t cropUnitX = type == 0 ? 1 : (type == 3 ? 1 : 2);
  const uint64_t crop = (uint64_t(sps.frame_crop_left_offset) + sps.frame_crop_right_offset) * cropUnitX;
  // Cropping that leaves nothing gives 0 instead of a wrapped unsigned difference; the 64-bit sum
  // keeps large offsets from wrapping into a small crop.
  return crop < coded ? uint32_t(coded - crop) : 0;
}

uint32_t H264HdrSeqParSet::GetHeight(const H264HdrSeqParSet& sps) {
  const uint32_t frameHeightInMbs = (2 - sps.frame_mbs_only_flag) * (sps.pic_height_in_map_units_minus1 + 1);
  const uint32_t coded = frameHeightInMbs * 16;
  if (!sps.frame_cropping_flag) return coded;
  const uint32_t type = sps.ChromaArrayType();
  const uint32_t subHeightC = type == 1 ? 2 : 1;
  // Only 4:2:0 halves chroma vertically, and the unit doubles when field coding is allowed. For
  // 1080 lines, 68 macroblock rows give 1088, less a bottom offset of 4 * 2, or of 2 * 4 when
  // frame_mbs_only_flag is 0.
  const uint32_t cropUnitY = (type == 0 ? 1 : subHeightC) * (2 - sps.frame_mbs_only_flag);
  const uint64_t crop = (uint64_t(sps.frame_crop_top_offset) + sps.frame_crop_bottom_offset) * cropUnitY;
  return crop < coded ? uint32_t(coded - crop) : 0;
}

}  // namespace SPL_H264
