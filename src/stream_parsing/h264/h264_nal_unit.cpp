/*
 * Recognises NAL units by their Annex B start code and the type in the header byte behind it. Each
 * Parse resets its record, measures the start code, tests the type and passes the outcome to
 * SetValid. Nothing after the header byte is read.
 */
#include "stream_parsing/h264/h264_nal_unit.h"

namespace SPL_H264 {

uint8_t StartCodeLength(const uint8_t* data, uint32_t size) {
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) return 4;
  if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return 3;
  return 0;
}

void H264HdrNU::Reset() {
  SPL::BaseHeaderSimple::Reset();
  static_cast<H264NalFields&>(*this) = H264NalFields{};
}

bool H264HdrNU::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  startCodeLength = StartCodeLength(data, size);
  // A start code with nothing behind it fails here, before the header byte is read.
  if (startCodeLength == 0 || size <= startCodeLength) return false;
  const uint8_t header = data[startCodeLength];
  SetHeaderByte(header);
  const bool known = nal_unit_type >= uint8_t(NalUnitType::kNonIdrSlice) &&
                     nal_unit_type <= uint8_t(NalUnitType::kFillerData);
  // The header fields stay filled in when this fails: 0x67 gives nal_ref_idc 3 and type 7, and
  // 0xE7 gives the same two values but is refused for its forbidden bit.
  return SetValid(known && !(header & kForbiddenZeroBit));
}

namespace {

// The contentless units are recognised by their type alone.
bool IsUnitOfType(const uint8_t* data, uint32_t size, NalUnitType type, uint8_t* startCodeLength) {
  *startCodeLength = StartCodeLength(data, size);
  return *startCodeLength != 0 && size > *startCodeLength &&
         (data[*startCodeLength] & 31) == static_cast<uint8_t>(type);
}

}  // namespace

void H264HdrAccessUD::Reset() {
  SPL::BaseHeaderSimple::Reset();
  startCodeLength = 0;
}

bool H264HdrAccessUD::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  return SetValid(IsUnitOfType(data, size, NalUnitType::kAccessUnitDelimiter, &startCodeLength));
}

void H264HdrFiller::Reset() {
  SPL::BaseHeaderSimple::Reset();
  startCodeLength = 0;
}

bool H264HdrFiller::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  return SetValid(IsUnitOfType(data, size, NalUnitType::kFillerData, &startCodeLength));
}

}  // namespace SPL_H264
