/*
 * Decodes the eight bytes that open a long-form section and rebuilds a section from the pieces
 * that consecutive packets carry. Collect gathers bytes in the table's buffer; Parse reads the
 * header fields from bytes the caller passes in, and neither calls the other. Assign and
 * SameSection let a table remember the bytes it was made from, so that a repetition is found by
 * comparison.
 */
#include "stream_parsing/ts/ts_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_TS {

namespace {

constexpr uint32_t kLengthBytes = 3;  // table_id and the 16 bits that end with section_length

// Bytes 02 B0 17 give section_length 0x017 = 23 and so a section of 26 bytes.
uint32_t SectionSize(const uint8_t* head) { return (((head[1] & 0x0Fu) << 8) | head[2]) + kLengthBytes; }

}  // namespace

TSTable& TSTable::operator=(const TSTable& other) {
  if (this == &other) return *this;
  SPL::BaseHeaderSimple::operator=(other);
  table_id = other.table_id;
  section_syntax_indicator = other.section_syntax_indicator;
  private_indicator = other.private_indicator;
  section_length = other.section_length;
  table_id_extension = other.table_id_extension;
  version_number = other.version_number;
  current_next_indicator = other.current_next_indicator;
  section_number = other.section_number;
  last_section_number = other.last_section_number;
  // A deep copy into this table's own buffer; if that cannot be allocated, collected stays 0 and
  // SameSection matches nothing.
  Assign(other.buffer.get(), other.collected);
  expected = other.expected;
  started = other.started;
  return *this;
}

bool TSTable::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kLongHeaderSize) return false;
  SPL::BitstreamReader bits(data, kLongHeaderSize);
  table_id = static_cast<uint8_t>(bits.Read(8));
  section_syntax_indicator = static_cast<uint8_t>(bits.ReadBit());
  private_indicator = static_cast<uint8_t>(bits.ReadBit());
  bits.Skip(2);
  section_length = static_cast<uint16_t>(bits.Read(12));
  table_id_extension = static_cast<uint16_t>(bits.Read(16));
  bits.Skip(2);
  version_number = static_cast<uint8_t>(bits.Read(5));
  current_next_indicator = static_cast<uint8_t>(bits.ReadBit());
  section_number = static_cast<uint8_t>(bits.Read(8));
  last_section_number = static_cast<uint8_t>(bits.Read(8));
  return SetValid(!bits.Overrun());
}

bool TSTable::Reserve(uint32_t size) {
  if (capacity >= size) return true;
  // One allocation of the largest section serves every later section of the collector.
  const uint32_t wanted = std::max(size, kMaxSectionSize);
  // Growing drops the old bytes, so callers reserve before they copy in.
  buffer.reset(new (std::nothrow) uint8_t[wanted]);
  capacity = buffer ? wanted : 0;
  return buffer != nullptr;
}

bool TSTable::Collect(const uint8_t* data, uint32_t* length, bool unitStart) {
  const uint32_t offered = *length;
  *length = 0;
  if (unitStart) {
    started = true;
    collected = 0;
    expected = 0;
  } else if (!started || IsComplete()) {
    // Nothing is taken here: true after a complete section, false if none was begun.
    return started;
  }
  if (!Reserve(kMaxSectionSize)) {
    Abandon();
    return false;
  }
  uint32_t taken = 0;
  if (expected == 0) {
    // The first three bytes may be split over packets: with 2 offered, both are taken and expected
    // stays 0 until the third arrives.
    const uint32_t head = std::min(kLengthBytes - collected, offered);
    std::memcpy(buffer.get() + collected, data, head);
    collected += head;
    taken = head;
    if (collected < kLengthBytes) {
      *length = taken;
      return true;
    }
    expected = SectionSize(buffer.get());
  }
  // Stops at the section's end; what follows is left to the caller, who may begin the next section
  // there.
  const uint32_t body = std::min(expected - collected, offered - taken);
  std::memcpy(buffer.get() + collected, data + taken, body);
  collected += body;
  *length = taken + body;
  return true;
}

bool TSTable::Assign(const uint8_t* data, uint32_t size) {
  collected = 0;
  if (size == 0) return true;
  if (!Reserve(size)) return false;
  std::memcpy(buffer.get(), data, size);
  collected = size;
  return true;
}

bool TSTable::SameSection(const uint8_t* data, uint32_t size) const {
  return size != 0 && size == collected && std::memcmp(buffer.get(), data, size) == 0;
}

}  // namespace SPL_TS
