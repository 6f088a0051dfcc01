/*
 * Turns object-descriptor sections into a lasting set of descriptors. ParseObjectDescriptors
 * strips the section header, CRC and SL header, then walks the command; the walk reports
 * descriptors to OnOD, which merges them into kept, where FindESDescriptor looks them up.
 */
#include "stream_parsing/ts/ts_section_14496.h"

#include <new>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"

namespace SPL_TS {

namespace {

constexpr uint32_t kCRCSize = 4;

}  // namespace

bool TSSection14496::ParseObjectDescriptors(const uint8_t* section, uint32_t size,
                                            const SPL_MPEG4::MPEG4DescriptorSLConfig& sl) {
  if (SameSection(section, size)) return true;
  if (!TSTable::Parse(section, size)) return false;
  // Validity is withdrawn here and restored only at the end, so a section rejected below does not
  // leave the table valid.
  valid = false;
  const uint32_t sectionSize = section_length + 3u;
  // The lower bound also keeps the unsigned subtraction for bodySize from wrapping; a section of
  // exactly header plus CRC gives 0.
  if (table_id != kTableId || sectionSize > size || sectionSize < kLongHeaderSize + kCRCSize) return false;
  // The section's payload is one SL packet of the object-descriptor stream (ISO/IEC 14496-1, 10.2.4),
  // bounded by the CRC_32.
  const uint8_t* body = section + kLongHeaderSize;
  const uint32_t bodySize = sectionSize - kLongHeaderSize - kCRCSize;
  SPL_MPEG4::MPEG4HdrSyncLayer slHeader;
  slHeader.Parse(body, bodySize, sl);
  if (slHeader.headerLength < bodySize) {
    // Only the first command of a section is read: an ObjectDescriptorUpdate (ISO/IEC 14496-1, 7.2.5.2.1),
    // whose tag is that of an ObjectDescriptor.
    const uint8_t* command = body + slHeader.headerLength;
    const int32_t commandSize = static_cast<int32_t>(bodySize - slHeader.headerLength);
    SPL_MPEG4::DescriptorFrame frame;
    if (SPL_MPEG4::OpenDescriptor(command, commandSize, SPL_MPEG4::DescriptorTag::kObjectDescriptor,
                                  &frame)) {
      Walk(command + frame.headerLength, static_cast<int32_t>(frame.available));
    }
  }
  // Reached also when the body holds no readable command, so a repeat of such a section is skipped
  // too.
  Assign(section, size);
  return SetValid(true);
}

void TSSection14496::OnOD(const SPL_MPEG4::MPEG4DescriptorOD& od) {
  // Counts every descriptor reported, even one equal to what is kept, so a new value means look
  // again rather than that something differs.
  ++generation;
  for (const auto& known : kept) {
    if (known->ObjectDescriptorID == od.ObjectDescriptorID) {
      // Updating in place keeps one entry per ObjectDescriptorID.
      known->Update(od);
      return;
    }
  }
  std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD> copy(new (std::nothrow) SPL_MPEG4::MPEG4DescriptorOD(od));
  if (copy) kept.push_back(std::move(copy));
}

// Searches in order of arrival and returns the first match; the result still belongs to kept, and
// is null when the ES_ID is unknown.
const SPL_MPEG4::MPEG4DescriptorES* TSSection14496::FindESDescriptor(uint16_t ES_ID) const {
  for (const auto& od : kept) {
    for (const auto& es : od->esDescriptors) {
      if (es->ES_ID == ES_ID) return es.get();
    }
  }
  return nullptr;
}

}  // namespace SPL_TS
