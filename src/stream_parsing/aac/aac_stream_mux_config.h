// StreamMuxConfig of LATM (ISO/IEC 14496-3, 1.7.3.1): the programs and layers of a LOAS stream, the
// frame length type and AudioSpecificConfig of each stream index. Used by the LATM probe and, with the
// PayloadLengthInfo, to size the first subframe.
#pragma once

#include <cstdint>

#include "stream_parsing/aac/aac_audio_specific_config.h"
#include "stream_parsing/core/base_header.h"

namespace SPL {
class BitstreamReader;
}

namespace SPL_AAC {

// frameLengthType (ISO/IEC 14496-3, table 1.45).
enum class LatmFrameLengthType : uint8_t {
  kVariable = 0,  // payload length in the PayloadLengthInfo
  kFixed = 1,     // frameLength in the config
  kReserved = 2,
  kCelpFixed = 3,
  kCelpTwoRates = 4,
  kCelpOneOfFour = 5,
  kHvxcFixed = 6,
  kHvxcOneOfFour = 7,
};

class AACLATMStreamMuxConfig : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxPrograms = 16;  // numProgram: 4 bits
  static constexpr uint32_t kMaxLayers = 16;    // numLayer: 3 bits, room for 16
  static constexpr uint32_t kMaxStreams = 256;

  void Reset() override;
  virtual bool Parse(SPL::BitstreamReader& bits);
  virtual bool ParseBuffer(const uint8_t* data, uint32_t size);

  uint32_t StreamCount() const { return streamCount; }

  uint8_t numSubFrames = 0;
  uint8_t numProgram = 0;  // programs 0 to numProgram
  uint8_t allStreamsSameTimeFraming = 0;
  uint8_t numLayer[kMaxPrograms] = {};  // layers 0 to numLayer of each program
  uint8_t streamId[kMaxPrograms][kMaxLayers] = {};
  uint8_t frameLengthType[kMaxStreams] = {};
  uint8_t programOfStream[kMaxStreams] = {};
  uint8_t layerOfStream[kMaxStreams] = {};
  // Per stream index; a stream that uses the previous stream's configuration keeps a not-valid entry.
  AACAudioSpecificConfig streamConfig[kMaxStreams];

 private:
  bool ParseLayer(SPL::BitstreamReader& bits, uint32_t program, uint32_t layer);

  uint32_t streamCount = 0;
};

}  // namespace SPL_AAC
