// The program association table (ISO/IEC 13818-1, 2.4.4.3): which PID carries the PMT of each program.
// The supervisor assembles sections in one and keeps the last accepted one.
#pragma once

#include <cstdint>
#include <vector>

#include "stream_parsing/ts/ts_table.h"

namespace SPL_TS {

class TSTablePAT : public TSTable {
 public:
  static constexpr uint8_t kTableId = 0x00;
  struct Program {
    uint16_t program_number;
    uint16_t PID;  // program_map_PID, or network_PID for program_number 0
  };

  // A PAT without programs, or with a bad CRC_32, is refused.
  bool Parse(const uint8_t* data, uint32_t size) override;

  std::vector<Program> programs;
};

}  // namespace SPL_TS
