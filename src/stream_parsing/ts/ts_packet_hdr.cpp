/*
 * Fills a transport packet header whose adaptation field is either an owned heap copy or one
 * borrowed from a caller. fieldOwned tells the two apart, and releases go through
 * FreeAdaptationField, which deletes an owned field and merely forgets a borrowed one.
 */
#include "stream_parsing/ts/ts_packet_hdr.h"

#include <new>

namespace SPL_TS {

// The member defaults leave no field owned, so the release inside the assignment has nothing to
// delete.
TSPacketHdr::TSPacketHdr(const TSPacketHdr& other) : SPL::BaseHeaderSimple(other) { *this = other; }

TSPacketHdr& TSPacketHdr::operator=(const TSPacketHdr& other) {
  if (this == &other) return *this;
  FreeAdaptationField();
  SPL::BaseHeaderSimple::operator=(other);
  packetSize = other.packetSize;
  header1 = other.header1;
  header2 = other.header2;
  header3 = other.header3;
  // A borrowed field is duplicated as well, so the copy does not depend on the lender's lifetime.
  if (other.adaptationField) {
    adaptationField = new (std::nothrow) TSAdaptationField(*other.adaptationField);
    fieldOwned = adaptationField != nullptr;
  }
  return *this;
}

void TSPacketHdr::Reset() {
  FreeAdaptationField();
  SPL::BaseHeaderSimple::Reset();
}

void TSPacketHdr::FreeAdaptationField() {
  if (fieldOwned) delete adaptationField;
  adaptationField = nullptr;
  fieldOwned = false;
}

// ISO/IEC 13818-1, 2.4.3.2. The reserved adaptation_field_control 0 counts as neither field nor payload.
bool TSPacketHdr::ParseHead(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 4 || data[0] != kSyncByte) return false;
  header1 = data[1];
  header2 = data[2];
  header3 = data[3];
  return true;
}

bool TSPacketHdr::Parse(const uint8_t* data, uint32_t size) {
  if (!ParseHead(data, size)) return false;
  if (GetAdaptationFieldControl() & 2) {
    // Parsed on the stack first, so that a malformed field costs no allocation.
    TSAdaptationField field;
    if (!field.Parse(data + 4, size - 4)) return false;
    adaptationField = new (std::nothrow) TSAdaptationField(field);
    if (!adaptationField) return false;
    fieldOwned = true;
  }
  return SetValid(true);
}

}  // namespace SPL_TS
