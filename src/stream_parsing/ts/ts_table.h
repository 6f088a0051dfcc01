// The header every long-form PSI section shares (ISO/IEC 13818-1, 2.4.4.10) and the reassembly of one
// section from the payloads of consecutive packets. The table supervisor owns one collector per PSI PID.
#pragma once

#include <cstdint>
#include <memory>

#include "stream_parsing/core/base_header.h"

namespace SPL_TS {

class TSTable : public SPL::BaseHeaderSimple {
 public:
  // section_length is 12 bits: a section holds at most 4095 + 3 bytes.
  static constexpr uint32_t kMaxSectionSize = 4098;
  static constexpr uint32_t kLongHeaderSize = 8;

  TSTable() = default;
  TSTable(const TSTable& other) : SPL::BaseHeaderSimple(other) { *this = other; }
  TSTable& operator=(const TSTable& other);

  // Reads the eight header bytes; false when fewer are given.
  virtual bool Parse(const uint8_t* data, uint32_t size);

  // Takes section bytes from data. With unitStart a new section begins at data; without, the bytes continue
  // the section in progress (false when there is none). *length: the bytes offered on entry, the bytes
  // taken on return. The section's size is known once its first three bytes are in.
  virtual bool Collect(const uint8_t* data, uint32_t* length, bool unitStart);
  bool IsComplete() const { return expected != 0 && collected == expected; }
  bool InProgress() const { return started && !IsComplete(); }
  void Abandon() { started = false, collected = 0, expected = 0; }
  const uint8_t* GetSection() const { return buffer.get(); }
  uint32_t GetCollected() const { return collected; }
  // Replaces the kept section bytes (used to remember what a parsed table was made from).
  bool Assign(const uint8_t* data, uint32_t size);
  bool SameSection(const uint8_t* data, uint32_t size) const;

  uint8_t table_id = 0;
  uint8_t section_syntax_indicator = 0;
  uint8_t private_indicator = 0;
  uint16_t section_length = 0;
  uint16_t table_id_extension = 0;
  uint8_t version_number = 0;
  uint8_t current_next_indicator = 0;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;

 protected:
  bool Reserve(uint32_t size);

  std::unique_ptr<uint8_t[]> buffer;
  uint32_t capacity = 0;
  uint32_t collected = 0;
  uint32_t expected = 0;  // section_length + 3; 0 while unknown
  bool started = false;
};

}  // namespace SPL_TS
