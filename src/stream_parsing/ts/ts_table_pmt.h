// The program map table (ISO/IEC 13818-1, 2.4.4.8): the elementary streams of one program with their
// descriptor loops. The supervisor keeps a copy of the last accepted PMT of every program.
#pragma once

#include <cstdint>
#include <vector>

#include "stream_parsing/ts/ts_table.h"
#include "stream_parsing/ts/ts_table_pmt_descriptors.h"

namespace SPL_TS {

// stream_type values this system looks at (ISO/IEC 13818-1, table 2-34, and common private use).
enum class StreamType : uint8_t {
  kMPEG1Video = 0x01,
  kMPEG2Video = 0x02,
  kMPEG1Audio = 0x03,
  kMPEG2Audio = 0x04,
  kPrivatePES = 0x06,
  kAACADTS = 0x0F,
  kMPEG4Video = 0x10,
  kAACLATM = 0x11,
  kSLPacketisedPES = 0x12,
  kSLPacketisedSections = 0x13,
  kH264 = 0x1B,
  kAC3 = 0x81,
  kVC1 = 0xEA,
};

// The SL_descriptor (ISO/IEC 13818-1, 2.6.42) that names an SL stream's ES_ID; it must open the ES_info.
inline constexpr uint8_t kSLDescriptorTag = 0x1E;

class TSTablePMT : public TSTable {
 public:
  static constexpr uint8_t kTableId = 0x02;
  static constexpr uint32_t kMaxProgramInfo = 4096;

  struct StreamEntry {
    uint8_t stream_type = 0;
    uint16_t elementary_PID = 0;
    uint16_t ES_info_length = 0;
    std::vector<uint8_t> ES_info;
    TSTablePMTDescriptors kinds;  // ES_info classified once, when the section is parsed

    const uint8_t* GetESInfo() const { return ES_info.empty() ? nullptr : ES_info.data(); }
    // The ES_ID of an SL_descriptor that opens the ES_info.
    bool GetSLDescriptorESID(uint16_t* ES_ID) const;
  };

  TSTablePMT() = default;
  TSTablePMT(const TSTablePMT&) = default;
  TSTablePMT& operator=(const TSTablePMT&) = default;

  void Reset() override;
  // The CRC_32 of a PMT is not checked.
  bool Parse(const uint8_t* data, uint32_t size) override;

  uint16_t ownPID = 0;  // the PID the section arrived on, set by the supervisor
  uint16_t program_number = 0;
  uint16_t PCR_PID = 0;
  uint16_t program_info_length = 0;
  uint8_t program_info[kMaxProgramInfo] = {};
  std::vector<StreamEntry> entries;
};

}  // namespace SPL_TS
