// The IOD_descriptor of ISO/IEC 13818-1 (2.6.40) with its InitialObjectDescriptor (ISO/IEC 14496-1,
// 7.2.6.4): the entry point of an MPEG-4 program in a transport stream. The table supervisor parses it from
// the program_info of PMTs that carry SL streams.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"

namespace SPL_MPEG4 {

class MPEG4DescriptorIOD : public MPEG4DescriptorParser {
 public:
  MPEG4DescriptorIOD() = default;
  MPEG4DescriptorIOD(const MPEG4DescriptorIOD&) = delete;
  MPEG4DescriptorIOD& operator=(const MPEG4DescriptorIOD&) = delete;

  void OnES(const MPEG4DescriptorES& es) override;
  virtual void Reset() { valid = false; }
  virtual bool IsValid() const { return valid; }

  // data at the IOD_descriptor tag; the ES_Descriptors are walked to the end of the bytes given, so those
  // that follow the IOD_descriptor in the same program_info join the list too.
  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed);
  const MPEG4DescriptorES* FindES(uint16_t ES_ID) const;

  uint8_t Scope_of_IOD_label = 0;
  uint8_t IOD_label = 0;
  uint16_t ObjectDescriptorID = 0;
  uint8_t URL_Flag = 0;
  uint8_t includeInlineProfileLevelFlag = 0;
  uint8_t ODProfileLevelIndication = 0;
  uint8_t sceneProfileLevelIndication = 0;
  uint8_t audioProfileLevelIndication = 0;
  uint8_t visualProfileLevelIndication = 0;
  uint8_t graphicsProfileLevelIndication = 0;
  std::vector<std::unique_ptr<MPEG4DescriptorES>> esDescriptors;
  bool valid = false;  // never set: nothing asks it
};

}  // namespace SPL_MPEG4
