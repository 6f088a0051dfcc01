// The ObjectDescriptor of ISO/IEC 14496-1 (7.2.6.3) with heap copies of its ES_Descriptors, as the
// object-descriptor collector of a transport stream keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"

namespace SPL_MPEG4 {

class MPEG4DescriptorOD : public MPEG4DescriptorParser {
 public:
  MPEG4DescriptorOD() = default;
  MPEG4DescriptorOD(const MPEG4DescriptorOD& other) : MPEG4DescriptorParser() { *this = other; }
  MPEG4DescriptorOD& operator=(const MPEG4DescriptorOD& other);

  void OnES(const MPEG4DescriptorES& es) override;
  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed);
  bool Write(SPL::BitstreamWriter& out) const;
  virtual void Reset();
  virtual bool IsValid() const { return valid; }

  // Takes other's ES_Descriptors by ES_ID: a known one is replaced, a new one appended.
  void Update(const MPEG4DescriptorOD& other);

  uint16_t ObjectDescriptorID = 0;
  uint8_t URL_Flag = 0;
  std::vector<std::unique_ptr<MPEG4DescriptorES>> esDescriptors;
  bool valid = false;
};

}  // namespace SPL_MPEG4
