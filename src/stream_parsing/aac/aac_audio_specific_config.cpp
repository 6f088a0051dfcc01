/*
 * Reads an AudioSpecificConfig bit by bit and derives from it what a decoder puts out. Parse
 * clears the record, then takes object type, rate and channels in stream order, and the values
 * read decide which optional parts follow. The reader is shared with the GASpecificConfig parser
 * and left behind the last bit read, where the caller continues. ParseBuffer does the same with a
 * reader of its own.
 */
#include "stream_parsing/aac/aac_audio_specific_config.h"

#include "stream_parsing/aac/aac_ga_specific_config.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/aac/aac_sampling.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {
namespace {

// The object types whose specific configuration is a GASpecificConfig (ISO/IEC 14496-3, 1.6.2.1).
constexpr bool HasGASpecificConfig(uint8_t type) {
  return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 17 || (type >= 19 && type <= 23);
}

// The error-resilient object types that carry epConfig.
constexpr bool HasEpConfig(uint8_t type) { return type == 17 || (type >= 19 && type <= 27) || type == 39; }

}  // namespace

void AACAudioSpecificConfig::Reset() { *this = AACAudioSpecificConfig(); }

// GetAudioObjectType(): 31 escapes to 32 + six more bits.
uint8_t AACAudioSpecificConfig::ReadObjectType(SPL::BitstreamReader& bits) {
  // The escape yields 32 to 95, which fits the byte: 11111 followed by 000111 gives 39.
  const uint32_t type = bits.Read(5);
  return static_cast<uint8_t>(type == uint32_t(AudioObjectType::kEscape) ? 32 + bits.Read(6) : type);
}

uint32_t AACAudioSpecificConfig::ReadSamplingFrequency(SPL::BitstreamReader& bits, uint8_t* index) {
  *index = static_cast<uint8_t>(bits.Read(4));
  // The reserved indices 13 and 14 give 0 without failing the parse, so users of the record check
  // the rate themselves.
  return *index == 15 ? bits.Read(24) : ConfigSamplingFrequency(*index);
}

// ISO/IEC 14496-3, 1.6.2.1, table 1.15.
bool AACAudioSpecificConfig::Parse(SPL::BitstreamReader& bits) {
  Reset();
  audioObjectType = ReadObjectType(bits);
  samplingFrequency = ReadSamplingFrequency(bits, &samplingFrequencyIndex);
  channelConfiguration = static_cast<uint8_t>(bits.Read(4));
  // Explicit hierarchical signalling of SBR (and PS): the extension rate, then the core's object type.
  if (audioObjectType == uint8_t(AudioObjectType::kSbr) || audioObjectType == uint8_t(AudioObjectType::kPs)) {
    extensionAudioObjectType = uint8_t(AudioObjectType::kSbr);
    sbrPresent = 1;
    psPresent = audioObjectType == uint8_t(AudioObjectType::kPs);
    uint8_t extensionIndex = 0;
    extensionSamplingFrequency = ReadSamplingFrequency(bits, &extensionIndex);
    // Replaces 5 or 29 by the core's type, which the checks below need; psPresent has to be
    // derived before this.
    audioObjectType = ReadObjectType(bits);
    if (audioObjectType == uint8_t(AudioObjectType::kErBsac)) bits.Skip(4);  // extensionChannelConfiguration
  }
  if (HasGASpecificConfig(audioObjectType)) {
    AACGASpecificConfig ga;
    if (!ga.Parse(bits, channelConfiguration, audioObjectType)) return false;
  }
  if (HasEpConfig(audioObjectType) && bits.Read(2) == 3) bits.Skip(1);  // epConfig 3: directMapping
  return SetValid(!bits.Overrun());
}

bool AACAudioSpecificConfig::ParseBuffer(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(data, size);
  return Parse(bits);
}

uint8_t AACAudioSpecificConfig::OutputChannels() const {
  const uint8_t channels = ChannelsOfConfiguration(channelConfiguration);
  return psPresent && channels == 1 ? 2 : channels;
}

// Uses the core rate even with SBR: a 24000 Hz core with 48000 Hz output gives 426,666 units, as
// SBR doubles samples and rate alike.
int64_t AACAudioSpecificConfig::FrameDuration() const { return BlockDuration(samplingFrequency); }

}  // namespace SPL_AAC
