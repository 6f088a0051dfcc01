// The DecoderConfigDescriptor of ISO/IEC 14496-1 (7.2.6.6): the decoder type, the stream type and the
// decoder's configuration. Embedded in every ES_Descriptor.
#pragma once

#include <cstdint>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_specific_info.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"

namespace SPL_MPEG4 {

class MPEG4DescriptorDecoderConfig : public MPEG4DescriptorParser {
 public:
  MPEG4DescriptorDecoderConfig() = default;
  MPEG4DescriptorDecoderConfig(const MPEG4DescriptorDecoderConfig&) = default;
  MPEG4DescriptorDecoderConfig& operator=(const MPEG4DescriptorDecoderConfig& other);

  // The six fields and the valid flag; the DecoderSpecificInfo is left as it is.
  virtual void Reset();
  virtual bool IsValid() const { return valid; }

  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed);
  bool Write(SPL::BitstreamWriter& out) const;

  uint8_t objectTypeIndication = 0;
  uint8_t streamType = 0;
  uint8_t upStream = 0;
  uint32_t bufferSizeDB = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
  MPEG4DescriptorDecoderSpecificInfo decoderSpecificInfo;
  bool valid = false;
};

}  // namespace SPL_MPEG4
