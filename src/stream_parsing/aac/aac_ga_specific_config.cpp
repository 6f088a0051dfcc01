/*
 * Steps over a GASpecificConfig without storing its fields, so that the shared reader ends at the
 * bits that follow. The object type and the flags read on the way decide how many bits are
 * skipped, hence the order of the steps matters. AAC LC without core coder or extension takes
 * three bits.
 */
#include "stream_parsing/aac/aac_ga_specific_config.h"

#include "stream_parsing/aac/aac_audio_specific_config.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {

// ISO/IEC 14496-3, 4.4.1, table 4.1. A program_config_element (channel configuration 0) is not read.
bool AACGASpecificConfig::Parse(SPL::BitstreamReader& bits, uint8_t /*channelConfiguration*/,
                                uint8_t audioObjectType) {
  Reset();
  const auto type = static_cast<AudioObjectType>(audioObjectType);
  bits.Skip(1);                       // frameLengthFlag
  if (bits.ReadBit()) bits.Skip(14);  // dependsOnCoreCoder: coreCoderDelay
  const uint32_t extensionFlag = bits.ReadBit();
  if (type == AudioObjectType::kAacScalable || type == AudioObjectType::kErAacScalable)
    bits.Skip(3);  // layerNr
  // With the flag set and no core coder delay, kErAacLd takes 3 + 3 + 1 = 7 bits in all and
  // kErBsac 3 + 16 + 1 = 20.
  if (extensionFlag) {
    if (type == AudioObjectType::kErBsac) {
      bits.Skip(5);   // numOfSubFrame
      bits.Skip(11);  // layer_length
    }
    if (type == AudioObjectType::kErAacLc || type == AudioObjectType::kErAacLtp ||
        type == AudioObjectType::kErAacScalable || type == AudioObjectType::kErAacLd) {
      bits.Skip(3);  // the section, scale-factor and spectral data resilience flags
    }
    bits.Skip(1);  // extensionFlag3
  }
  return SetValid(!bits.Overrun());
}

bool AACGASpecificConfig::ParseBuffer(const uint8_t* data, uint32_t size, uint8_t channelConfiguration,
                                      uint8_t audioObjectType) {
  SPL::BitstreamReader bits(data, size);
  return Parse(bits, channelConfiguration, audioObjectType);
}

}  // namespace SPL_AAC
