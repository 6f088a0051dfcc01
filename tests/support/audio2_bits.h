// Builders for audio test fixtures: small makers of ADTS headers and LOAS/LATM frames from their syntax
// fields.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bit_writer.h"

namespace vqtest {

struct AdtsFields {
  uint32_t id = 0;
  uint32_t profile = 1;                 // AAC LC
  uint32_t samplingFrequencyIndex = 3;  // 48000 Hz
  uint32_t channelConfiguration = 2;
  uint32_t frameLength = 200;
  uint32_t rawDataBlocks = 0;
  uint32_t protectionAbsent = 1;
};

// One ADTS frame of frameLength bytes: the header, then a payload of zeros.
std::vector<uint8_t> MakeAdtsFrame(const AdtsFields& f);

// The fields of a one-program, one-layer LOAS frame (ISO/IEC 14496-3, 1.7.2 and 1.7.3), with an
// AudioSpecificConfig that may signal SBR or PS explicitly.
struct LatmFields {
  uint32_t useSameStreamMux = 0;
  uint32_t audioMuxVersion = 0;
  uint32_t objectType = 2;  // 5 or 29 signals SBR (and PS) hierarchically, coreObjectType follows
  uint32_t coreObjectType = 2;
  uint32_t samplingFrequencyIndex = 4;  // 44100 Hz
  uint32_t explicitFrequency = 0;       // written when samplingFrequencyIndex is 15
  uint32_t extensionFrequencyIndex = 3;
  uint32_t channelConfiguration = 2;
  uint32_t frameLengthType = 0;
  uint32_t payloadLength = 20;  // MuxSlotLengthBytes of the one subframe
  uint32_t otherDataBytes = 0;  // otherDataLenBits coded in that many escaped bytes when not 0
  uint32_t crcCheckPresent = 0;
  uint32_t syncword = 0x2B7;
};

// A LOAS AudioSyncStream frame: syncword, audioMuxLengthBytes, then the AudioMuxElement with its config
// (unless useSameStreamMux), the PayloadLengthInfo and payloadLength bytes of payload.
std::vector<uint8_t> MakeLatmFrame(const LatmFields& f);

}  // namespace vqtest
