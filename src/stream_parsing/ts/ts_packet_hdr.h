// The 4-byte header of a transport packet (ISO/IEC 13818-1, 2.4.3.2) with its adaptation field. The
// packet consumer owns one and refills it for every packet; the probe keeps its own.
#pragma once

#include <cstdint>
#include <memory>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/ts/ts_adaptation_field.h"

namespace SPL_TS {

inline constexpr uint8_t kSyncByte = 0x47;
inline constexpr uint32_t kPacketSize = 188;
inline constexpr uint16_t kNullPID = 0x1FFF;
inline constexpr uint32_t kPIDCount = 0x2000;

// What a PID carries by its number (ISO/IEC 13818-1, table 2-3).
enum class PIDClass : uint32_t {
  kPAT = 0,
  kCAT = 1,
  kReserved = 7,
  kOrdinary = 8,
  kNull = 9,
};

class TSPacketHdr : public SPL::BaseHeaderSimple {
 public:
  TSPacketHdr() = default;
  TSPacketHdr(const TSPacketHdr& other);
  TSPacketHdr& operator=(const TSPacketHdr& other);
  ~TSPacketHdr() override { FreeAdaptationField(); }

  void Reset() override;
  virtual void FreeAdaptationField();
  // Keeps an owned copy of the adaptation field.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // Parses the adaptation field into the caller's object, which the header borrows until the next parse.
  // Inline, and without the virtual reset, since a transport stream calls it once per 188 bytes.
  bool ParseWith(const uint8_t* data, uint32_t size, TSAdaptationField* field) {
    if (fieldOwned) FreeAdaptationField();
    adaptationField = nullptr;
    valid = false;
    if (size < 4 || data[0] != kSyncByte) return false;
    header1 = data[1];
    header2 = data[2];
    header3 = data[3];
    if (GetAdaptationFieldControl() & 2) {
      if (!field->Parse(data + 4, size - 4)) return false;
      adaptationField = field;
    }
    return SetValid(true);
  }

  uint16_t GetPID() const { return static_cast<uint16_t>(((header1 & 0x1F) << 8) | header2); }
  bool IsPayloadUnitStart() const { return (header1 & 0x40) != 0; }
  bool IsTransportError() const { return (header1 & 0x80) != 0; }
  uint8_t GetAdaptationFieldControl() const { return (header3 >> 4) & 3; }
  uint8_t GetContinuityCounter() const { return header3 & 0x0F; }
  bool HasPayload() const { return GetAdaptationFieldControl() & 1; }
  bool HasAdaptationField() const {
    return (GetAdaptationFieldControl() & 2) && adaptationField != nullptr && adaptationField->IsValid();
  }
  bool HasPCR() const { return HasAdaptationField() && adaptationField->HasPCR(); }
  bool IsDiscontinuity() const { return HasAdaptationField() && adaptationField->IsDiscontinuity(); }
  uint8_t GetHeaderLength() const {
    if ((GetAdaptationFieldControl() & 2) && adaptationField) {
      return static_cast<uint8_t>(5 + adaptationField->adaptation_field_length);
    }
    return 4;
  }
  uint8_t GetPayloadLength() const { return static_cast<uint8_t>(kPacketSize - GetHeaderLength()); }
  PIDClass GetPIDClass() const { return ClassOf(GetPID()); }
  static PIDClass ClassOf(uint16_t pid) {
    if (pid == 0) return PIDClass::kPAT;
    if (pid == 1) return PIDClass::kCAT;
    if (pid <= 0x0F) return PIDClass::kReserved;
    if (pid == kNullPID) return PIDClass::kNull;
    return PIDClass::kOrdinary;
  }
  const TSAdaptationField* GetAdaptationField() const { return adaptationField; }

  uint8_t packetSize = kPacketSize;  // bytes one packet occupies in the input: 188, 192 or 204
  uint8_t header1 = 0;
  uint8_t header2 = 0;
  uint8_t header3 = 0;

 private:
  bool ParseHead(const uint8_t* data, uint32_t size);

  TSAdaptationField* adaptationField = nullptr;
  bool fieldOwned = false;
};

}  // namespace SPL_TS
