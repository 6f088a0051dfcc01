/*
 * Turns a PAT section into a list of program numbers and PIDs, and accepts it only if table_id,
 * size and CRC_32 hold.
 */
#include "stream_parsing/ts/ts_table_pat.h"

#include "stream_parsing/ts/section_crc.h"

namespace SPL_TS {

namespace {

constexpr uint32_t kCRCSize = 4;
constexpr uint32_t kEntrySize = 4;

}  // namespace

bool TSTablePAT::Parse(const uint8_t* data, uint32_t size) {
  programs.clear();
  if (!TSTable::Parse(data, size)) return false;
  // The base call has set valid by the header alone; it stays false until the CRC_32 is checked.
  valid = false;
  const uint32_t sectionSize = section_length + 3u;
  if (table_id != kTableId || sectionSize > size || sectionSize < kLongHeaderSize + kCRCSize) return false;
  // A section with n programs has section_length 9 + 4n.
  const uint32_t count = (section_length - 8u) / kEntrySize;
  if (count == 0) return false;
  const uint8_t* entry = data + kLongHeaderSize;
  // section_length 13 gives 5 / 4 = 1 program; the pointer test keeps a length that does not fit
  // whole entries from reading into the CRC_32.
  for (uint32_t i = 0; i < count && entry + kEntrySize <= data + sectionSize - kCRCSize;
       ++i, entry += kEntrySize) {
    programs.push_back({static_cast<uint16_t>((entry[0] << 8) | entry[1]),
                        static_cast<uint16_t>(((entry[2] & 0x1F) << 8) | entry[3])});
  }
  if (!CheckSectionCRC(data, sectionSize)) return false;
  return SetValid(!programs.empty());
}

}  // namespace SPL_TS
