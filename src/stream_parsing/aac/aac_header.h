// The ADTS frame header (adts_fixed_header and adts_variable_header, ISO/IEC 13818-7 6.2 and ISO/IEC
// 14496-3 1.A.2.2). A plain value: the AAC consumer owns one and refills it per frame; the probe, the
// engine's cutter and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_AAC {

class AACAudioSpecificConfig;

class AACHdr : public SPL::BaseHeaderSimple {
 public:
  // The fixed and variable headers together; a CRC (protection_absent 0) follows them.
  static constexpr uint32_t kSize = 7;

  void Reset() override;
  // data points at the syncword; size is what is readable from there.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // True when either header is not valid or the two differ in sampling rate or channel count.
  bool Differs(const AACHdr& other) const;
  // The record of a LATM stream, which has no ADTS header: rate, channels and duration as a decoder puts
  // them out, the profile and indices from the AudioSpecificConfig. Valid when the config is.
  bool SetFromConfig(const AACAudioSpecificConfig& config);

  static constexpr bool IsSyncword(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

  uint32_t id = 0;  // 1 = MPEG-2, 0 = MPEG-4
  uint8_t layer = 0;
  uint8_t protectionAbsent = 0;
  uint32_t profile = 0;
  uint8_t samplingFrequencyIndex = 0;
  uint8_t privateBit = 0;
  uint8_t channelConfiguration = 0;
  uint8_t originalCopy = 0;
  uint8_t home = 0;
  uint8_t copyrightIdBit = 0;
  uint8_t copyrightIdStart = 0;
  uint16_t frameLength = 0;  // bytes of the whole frame, header included
  uint16_t bufferFullness = 0;
  uint8_t rawDataBlocks = 0;  // number_of_raw_data_blocks_in_frame: blocks - 1
  uint32_t samplingRate = 0;  // Hz
  uint8_t channels = 0;
  int64_t duration = 0;  // 100-ns units per frame
};

// Output channels of a channel configuration (ISO/IEC 14496-3, table 1.19): 1 to 6 name as many
// channels, 7 names 7.1 (eight), 0 leaves the layout to a program_config_element.
constexpr uint8_t ChannelsOfConfiguration(uint32_t configuration) {
  constexpr uint8_t kChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 0, 8, 0};
  return kChannels[configuration & 15];
}

}  // namespace SPL_AAC
