// The ES_Descriptor of ISO/IEC 14496-1 (7.2.6.5): one elementary stream, with its decoder configuration and
// the SL packet layout. Object descriptors and the initial object descriptor keep heap copies of them.
#pragma once

#include <cstdint>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_config.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"

namespace SPL_MPEG4 {

class MPEG4DescriptorES : public MPEG4DescriptorParser {
 public:
  MPEG4DescriptorES() = default;
  MPEG4DescriptorES(const MPEG4DescriptorES&) = default;
  MPEG4DescriptorES& operator=(const MPEG4DescriptorES&) = default;

  void OnSLConfig(const MPEG4DescriptorSLConfig& sl) override { slConfig = sl; }
  void OnDecoderConfig(const MPEG4DescriptorDecoderConfig& dc) override { decoderConfig = dc; }
  virtual void Reset();
  virtual bool IsValid() const { return valid; }

  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed);
  bool Write(SPL::BitstreamWriter& out) const;

  uint16_t ES_ID = 0;
  uint8_t streamDependenceFlag = 0;
  uint8_t URL_Flag = 0;
  uint8_t OCRstreamFlag = 0;
  uint8_t streamPriority = 0;
  uint16_t OCR_ES_Id = 0;
  MPEG4DescriptorSLConfig slConfig;
  MPEG4DescriptorDecoderConfig decoderConfig;
  bool valid = false;
};

}  // namespace SPL_MPEG4
