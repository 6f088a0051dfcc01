// The NAL unit layer of H.264 (ITU-T H.264 | ISO/IEC 14496-10, 7.3.1 and Annex B): the unit types, the three
// header fields that every H.264 record of the library begins with, and the records of the units that carry
// no content (a bare NAL header, the access unit delimiter, filler data). Consumers own them.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_H264 {

// nal_unit_type, Table 7-1.
enum class NalUnitType : uint8_t {
  kNonIdrSlice = 1,
  kPartitionA = 2,
  kPartitionB = 3,
  kPartitionC = 4,
  kIdrSlice = 5,
  kSei = 6,
  kSequenceParameterSet = 7,
  kPictureParameterSet = 8,
  kAccessUnitDelimiter = 9,
  kEndOfSequence = 10,
  kEndOfStream = 11,
  kFillerData = 12,
};

inline constexpr uint8_t kForbiddenZeroBit = 0x80;

// 4 when data begins 00 00 00 01, 3 when it begins 00 00 01, else 0.
uint8_t StartCodeLength(const uint8_t* data, uint32_t size);

// The fields of the NAL header (7.3.1) with the length of the Annex B start code in front of it.
struct H264NalFields {
  uint8_t startCodeLength = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;

  // Stores the two fields of the header byte.
  void SetHeaderByte(uint8_t header) {
    nal_ref_idc = (header >> 5) & 3;
    nal_unit_type = header & 31;
  }
  NalUnitType Type() const { return static_cast<NalUnitType>(nal_unit_type); }
};

// Any NAL unit of types 1 to 12 behind a start code, with the forbidden bit clear.
class H264HdrNU : public SPL::BaseHeaderSimple, public H264NalFields {
 public:
  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

// access_unit_delimiter_rbsp (7.3.2.4): only the start code and the type are looked at.
class H264HdrAccessUD : public SPL::BaseHeaderSimple {
 public:
  uint8_t startCodeLength = 0;

  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

// filler_data_rbsp (7.3.2.7): only the start code and the type are looked at.
class H264HdrFiller : public SPL::BaseHeaderSimple {
 public:
  uint8_t startCodeLength = 0;

  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_H264
