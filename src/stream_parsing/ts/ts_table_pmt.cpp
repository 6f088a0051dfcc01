/*
 * Parses a PMT section into the program's PIDs, its raw program_info and one entry per elementary
 * stream. Parse clears the old entries first, then walks the stream loop with two counts: the
 * bytes really given and those that section_length promises. A length that overruns the given
 * bytes refuses the section, with valid left false.
 */
#include "stream_parsing/ts/ts_table_pmt.h"

#include <cstring>

namespace SPL_TS {

namespace {

constexpr uint32_t kFixedPart = 12;  // the long header, PCR_PID and program_info_length
constexpr uint32_t kEntryHead = 5;
constexpr uint32_t kCRCSize = 4;

}  // namespace

// ES_info 1E 02 00 03 gives ES_ID 3; on false *ES_ID is left untouched.
bool TSTablePMT::StreamEntry::GetSLDescriptorESID(uint16_t* ES_ID) const {
  if (ES_info_length < 4 || ES_info.size() < 4 || ES_info[0] != kSLDescriptorTag || ES_info[1] != 2)
    return false;
  *ES_ID = static_cast<uint16_t>((ES_info[2] << 8) | ES_info[3]);
  return true;
}

void TSTablePMT::Reset() {
  entries.clear();
  program_info_length = 0;
  TSTable::Reset();
}

bool TSTablePMT::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!TSTable::Parse(data, size)) return false;
  valid = false;
  if (table_id != kTableId || size < kFixedPart) return false;
  program_number = table_id_extension;
  PCR_PID = static_cast<uint16_t>(((data[8] & 0x1F) << 8) | data[9]);
  program_info_length = static_cast<uint16_t>(((data[10] & 0x0F) << 8) | data[11]);
  if (size - kFixedPart < program_info_length) return false;
  int64_t avail = static_cast<int64_t>(size) - kFixedPart - program_info_length;
  // A 12-bit length is at most 4095, so it fits kMaxProgramInfo.
  std::memcpy(program_info, data + kFixedPart, program_info_length);
  // The length of the elementary-stream loop plus 1, by section_length; an entry needs at least 5 bytes.
  int64_t budget = static_cast<int64_t>(section_length) - program_info_length - 12;
  const uint8_t* p = data + kFixedPart + program_info_length;
  // With section_length 18, no program_info and one entry without ES_info, budget goes from 6 to 1
  // and ends the loop, while avail goes from 9 to 4.
  while (budget > static_cast<int64_t>(kCRCSize)) {  // what is left at the end is the CRC_32
    if (avail < kEntryHead) return false;
    StreamEntry entry;
    entry.stream_type = p[0];
    entry.elementary_PID = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    entry.ES_info_length = static_cast<uint16_t>(((p[3] & 0x0F) << 8) | p[4]);
    avail -= kEntryHead;
    budget -= kEntryHead;
    if (entry.ES_info_length > avail) return false;
    entry.ES_info.assign(p + kEntryHead, p + kEntryHead + entry.ES_info_length);
    // The result is not looked at: a malformed descriptor loop keeps its entry, with the kinds
    // found up to the break.
    entry.kinds.Classify(entry.GetESInfo(), entry.ES_info_length);
    entries.push_back(std::move(entry));
    avail -= entries.back().ES_info_length;
    budget -= entries.back().ES_info_length;
    p += kEntryHead + entries.back().ES_info_length;
  }
  return SetValid(true);
}

}  // namespace SPL_TS
