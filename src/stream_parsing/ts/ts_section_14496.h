// The ISO/IEC 14496 object-descriptor sections of an MPEG-4 program (ISO/IEC 13818-1, 2.4.4.12): reads the
// ObjectDescriptorUpdate command of each section and keeps every object descriptor received so far. Owned by
// the table supervisor; the SL PID streams take their ES_Descriptors from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_od.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"
#include "stream_parsing/ts/ts_table.h"

namespace SPL_TS {

class TSSection14496 : public TSTable, public SPL_MPEG4::MPEG4DescriptorParser {
 public:
  static constexpr uint8_t kTableId = 0x05;

  TSSection14496() = default;
  TSSection14496(const TSSection14496&) = delete;
  TSSection14496& operator=(const TSSection14496&) = delete;

  // section: one complete section of section_length + 3 bytes; sl: the SLConfig of the object-descriptor
  // stream's ES_Descriptor in the initial object descriptor. A section equal to the last one changes
  // nothing and costs a comparison.
  virtual bool ParseObjectDescriptors(const uint8_t* section, uint32_t size,
                                      const SPL_MPEG4::MPEG4DescriptorSLConfig& sl);
  void OnOD(const SPL_MPEG4::MPEG4DescriptorOD& od) override;
  const SPL_MPEG4::MPEG4DescriptorES* FindESDescriptor(uint16_t ES_ID) const;

  const std::vector<std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD>>& GetObjectDescriptors() const {
    return kept;
  }
  // Grows whenever the kept descriptors change.
  uint32_t GetGeneration() const { return generation; }

 private:
  std::vector<std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD>> kept;
  uint32_t generation = 0;
};

}  // namespace SPL_TS
