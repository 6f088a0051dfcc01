// Supplemental enhancement information of H.264 (7.3.2.3, Annex D): the payload types met in one SEI NAL
// unit, with the buffering-period and picture-timing messages read against the sequence parameter set.
// The consumer owns one; the engine reads the picture timing for the display duration of a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_seq_par_set.h"

namespace SPL_H264 {

enum class SeiPayloadType : uint32_t {
  kBufferingPeriod = 0,
  kPicTiming = 1,
  kLastKnown = 18,  // types above are not recognised, and end the parse
};

// clock_timestamp fields of pic_timing(), D.1.3.
struct H264ClockTimestamp {
  uint8_t clock_timestamp_flag = 0;
  uint8_t ct_type = 0;
  uint8_t nuit_field_based_flag = 0;
  uint8_t counting_type = 0;
  uint8_t full_timestamp_flag = 0;
  uint8_t discontinuity_flag = 0;
  uint8_t cnt_dropped_flag = 0;
  uint8_t n_frames = 0;
  uint8_t seconds_flag = 0;
  uint8_t seconds_value = 0;
  uint8_t minutes_flag = 0;
  uint8_t minutes_value = 0;
  uint8_t hours_flag = 0;
  uint8_t hours_value = 0;
  uint32_t time_offset = 0;
};

// pic_timing(), D.1.3.
struct H264PictureTiming {
  uint8_t present = 0;
  uint32_t cpb_removal_delay = 0;
  uint32_t dpb_output_delay = 0;
  int32_t pic_struct = -1;
  int32_t NumClockTS = 0;
  float repeatFactor = 0;  // the picture's display duration in frame periods
  H264ClockTimestamp clockTimestamps[3];

  // false when the payload is to be dropped: no timing info, or a pic_struct without timestamps.
  bool Parse(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps);
};

// buffering_period(), D.1.2.
struct H264BufferingPeriod {
  uint32_t present = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t nalCount = 0;
  uint32_t nal_initial_cpb_removal_delay[kMaxCpbCount] = {};
  uint32_t nal_initial_cpb_removal_delay_offset[kMaxCpbCount] = {};
  uint32_t vclCount = 0;
  uint32_t vcl_initial_cpb_removal_delay[kMaxCpbCount] = {};
  uint32_t vcl_initial_cpb_removal_delay_offset[kMaxCpbCount] = {};

  void Parse(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps);
};

class H264HdrSEI : public SPL::BaseHeaderSimple, public H264NalFields {
 public:
  // The SEI is examined on at most this many bytes of its NAL unit.
  static constexpr uint32_t kScratchSize = 512;

  H264PictureTiming pictureTiming;
  H264BufferingPeriod bufferingPeriod;
  std::vector<uint32_t> payloadTypes;  // recorded types of the last parsed unit, in order

  H264HdrSEI();
  H264HdrSEI(const H264HdrSEI&) = default;
  H264HdrSEI& operator=(const H264HdrSEI&) = default;

  // Empties payloadTypes (keeping its memory) and clears the valid flag.
  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);  // without a parameter set: false
  // data at a start code; the parameter set must be valid.
  bool Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet& sps);
  bool HasPayloadType(uint32_t type) const;

 private:
  bool ParseMessages(const uint8_t* rbsp, uint32_t length, bool cut, const H264HdrSeqParSet& sps);
};

}  // namespace SPL_H264
