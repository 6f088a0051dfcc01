/*
 * Reads a system header in two steps: the fixed fields through a bit reader, then the list of
 * stream_ids byte by byte. Some fields are written before the last check has passed, so they may
 * be used only when Parse returns true.
 */
#include "stream_parsing/ps/ps_system_header.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

namespace {
constexpr uint32_t kFixedLength = 12;  // start code to the reserved bits before the stream loop
constexpr uint32_t kEntryLength = 3;   // stream_id, '11', P-STD_buffer_bound_scale, P-STD_buffer_size_bound
}  // namespace

// ISO/IEC 13818-1, 2.5.3.5 (system_header()).
bool PSHdrSysPack::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kFixedLength || data[0] != 0 || data[1] != 0 || data[2] != 1 ||
      data[3] != kSystemHeaderStartCode)
    return false;
  const uint32_t length = uint32_t(data[4]) << 8 | data[5];
  const uint32_t end = length + 6;
  // The length counts from byte 6, so a value below 6 could not hold the fixed fields.
  if (size < end || end < kFixedLength) return false;

  // The reads below add up to exactly 48 bits, the six bytes given.
  SPL::BitstreamReader bits(data + 6, kFixedLength - 6);
  if (!bits.ReadBit()) return false;
  const uint32_t bound = bits.Read(22);
  if (!bits.ReadBit()) return false;
  audioBound = static_cast<uint8_t>(bits.Read(6));
  fixedFlag = static_cast<uint8_t>(bits.ReadBit());
  cspsFlag = static_cast<uint8_t>(bits.ReadBit());
  systemAudioLockFlag = static_cast<uint8_t>(bits.ReadBit());
  systemVideoLockFlag = static_cast<uint8_t>(bits.ReadBit());
  if (!bits.ReadBit()) return false;
  videoBound = static_cast<uint8_t>(bits.Read(5));
  packetRateRestrictionFlag = static_cast<uint8_t>(bits.ReadBit());
  bits.Read(7);  // reserved_bits
  if (bits.Overrun()) return false;

  // The stream loop runs while the next bit is '1'; it cannot reach past header_length.
  uint8_t count = 0;
  // With a length of 12, end is 18 and entries are read at 12 and 15. Entries beyond kMaxStreams
  // are still checked, though not stored.
  for (uint32_t at = kFixedLength; at + kEntryLength <= end && (data[at] & 0x80); at += kEntryLength) {
    if ((data[at + 1] & 0xC0) != 0xC0) return false;
    if (count < kMaxStreams) streamIds[count++] = data[at];
  }
  headerLength = static_cast<uint16_t>(length);
  rateBound = bound;
  // A bound of 25000 gives 10,000,000 bits per second; the largest 22-bit bound still fits in 32
  // bits.
  rate = bound * 400;
  streamCount = count;
  return SetValid(true);
}

}  // namespace SPL_PS
