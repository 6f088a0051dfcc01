/*
 * Fills one header record from either of two sources: the bits of an ADTS header, or an already
 * parsed AudioSpecificConfig. Both ways clear the record first and call SetValid last, so an early
 * return on rejected input never reaches it. Differs compares two such records by rate and
 * channels, whichever way they were filled.
 */
#include "stream_parsing/aac/aac_header.h"

#include "stream_parsing/aac/aac_audio_specific_config.h"
#include "stream_parsing/aac/aac_sampling.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {

void AACHdr::Reset() { *this = AACHdr(); }

// ISO/IEC 13818-7, 6.2.1 and 6.2.2; the CRC that follows is not read.
bool AACHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // The size test comes first because IsSyncword reads two bytes without a bound of its own.
  if (size < kSize || !IsSyncword(data)) return false;
  SPL::BitstreamReader bits(data, size);
  bits.Skip(12);  // syncword
  id = bits.Read(1);
  layer = static_cast<uint8_t>(bits.Read(2));
  protectionAbsent = static_cast<uint8_t>(bits.Read(1));
  profile = bits.Read(2);
  samplingFrequencyIndex = static_cast<uint8_t>(bits.Read(4));
  privateBit = static_cast<uint8_t>(bits.Read(1));
  channelConfiguration = static_cast<uint8_t>(bits.Read(3));
  originalCopy = static_cast<uint8_t>(bits.Read(1));
  home = static_cast<uint8_t>(bits.Read(1));
  copyrightIdBit = static_cast<uint8_t>(bits.Read(1));
  copyrightIdStart = static_cast<uint8_t>(bits.Read(1));
  frameLength = static_cast<uint16_t>(bits.Read(13));
  bufferFullness = static_cast<uint16_t>(bits.Read(11));
  rawDataBlocks = static_cast<uint8_t>(bits.Read(2));
  // frame_length counts the header itself (and its CRC); anything shorter cannot be a frame.
  if (frameLength < kSize + (protectionAbsent ? 0 : 2)) return false;
  samplingRate = AdtsSamplingFrequency(samplingFrequencyIndex);
  if (samplingRate == 0) return false;
  channels = ChannelsOfConfiguration(channelConfiguration);
  // The field holds blocks minus one: at 44100 Hz a value of 1 gives 2 * 232,199 = 464,398 units.
  duration = (rawDataBlocks + 1) * BlockDuration(samplingRate);
  return SetValid(!bits.Overrun());
}

bool AACHdr::Differs(const AACHdr& other) const {
  return !valid || !other.valid || samplingRate != other.samplingRate || channels != other.channels;
}

bool AACHdr::SetFromConfig(const AACAudioSpecificConfig& config) {
  Reset();
  // The ADTS profile is the object type less one (AAC LC: 2 becomes 1); type 0 stays 0 instead of
  // wrapping around.
  profile = config.audioObjectType ? config.audioObjectType - 1u : 0u;
  samplingFrequencyIndex = config.samplingFrequencyIndex;
  channelConfiguration = config.channelConfiguration;
  samplingRate = config.OutputSamplingRate();
  channels = config.OutputChannels();
  duration = config.FrameDuration();
  // A config with a reserved rate index can be valid with rate 0, hence the second test.
  return SetValid(config.IsValid() && samplingRate != 0);
}

}  // namespace SPL_AAC
