// AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1) as LATM's StreamMuxConfig carries it: object type,
// sampling frequency and channel configuration, with the explicit SBR and PS signalling of HE-AAC.
// A plain value; the StreamMuxConfig holds one per stream.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL {
class BitstreamReader;
}

namespace SPL_AAC {

// Audio object types this parser distinguishes (ISO/IEC 14496-3, table 1.17).
enum class AudioObjectType : uint8_t {
  kNull = 0,
  kAacMain = 1,
  kAacLc = 2,
  kAacSsr = 3,
  kAacLtp = 4,
  kSbr = 5,
  kAacScalable = 6,
  kTwinVq = 7,
  kErAacLc = 17,
  kErAacLtp = 19,
  kErAacScalable = 20,
  kErTwinVq = 21,
  kErBsac = 22,
  kErAacLd = 23,
  kErParametric = 27,
  kPs = 29,
  kEscape = 31,
};

class AACAudioSpecificConfig : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;
  // Reads from where the caller has positioned the reader.
  virtual bool Parse(SPL::BitstreamReader& bits);
  virtual bool ParseBuffer(const uint8_t* data, uint32_t size);

  // What a decoder puts out: with SBR the extension rate, with PS a mono core becomes stereo.
  uint32_t OutputSamplingRate() const { return sbrPresent ? extensionSamplingFrequency : samplingFrequency; }
  uint8_t OutputChannels() const;
  // 100-ns units of one access unit: 1024 core samples (960 with frameLengthFlag is not tracked).
  int64_t FrameDuration() const;

  // The object type of the core coder; for explicit SBR/PS signalling the one that follows the extension.
  uint8_t audioObjectType = 0;
  uint8_t samplingFrequencyIndex = 0;
  uint32_t samplingFrequency = 0;  // Hz of the core coder; 0 for a reserved index
  uint8_t channelConfiguration = 0;
  // 5 when SBR is signalled explicitly (object type 5 or 29), else 0.
  uint8_t extensionAudioObjectType = 0;
  uint32_t extensionSamplingFrequency = 0;  // Hz of the SBR output
  uint8_t sbrPresent = 0;
  uint8_t psPresent = 0;

 private:
  static uint8_t ReadObjectType(SPL::BitstreamReader& bits);
  static uint32_t ReadSamplingFrequency(SPL::BitstreamReader& bits, uint8_t* index);
};

}  // namespace SPL_AAC
