// The sampling-frequency tables of AAC: the 12 entries that an ADTS header can name (ISO/IEC 13818-7,
// table 35) and the 13 of an AudioSpecificConfig (ISO/IEC 14496-3, table 1.18), which adds 7350 Hz.
// Shared by the ADTS header and the LATM configuration records.
#pragma once

#include <cstdint>

namespace SPL_AAC {

inline constexpr uint32_t kSamplingFrequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                      22050, 16000, 12000, 11025, 8000,  7350};

// ADTS: indices 12 and above are reserved there.
constexpr uint32_t AdtsSamplingFrequency(uint32_t index) {
  return index < 12 ? kSamplingFrequencies[index] : 0;
}

// AudioSpecificConfig: 13 and 14 are reserved; 15 (escape) is resolved by the caller from 24 explicit bits.
constexpr uint32_t ConfigSamplingFrequency(uint32_t index) {
  return index < 13 ? kSamplingFrequencies[index] : 0;
}

// One raw data block carries 1024 samples; its duration in 100-ns units, the division done first as the
// stream's clock does (44100 Hz: 232,199).
constexpr int64_t BlockDuration(uint32_t samplingRate) {
  return samplingRate ? int64_t{10'240'000'000} / samplingRate : 0;
}

}  // namespace SPL_AAC
