/*
 * Parses an MPEG-1 packet header by moving an offset past stuffing, the optional STD field and the
 * time stamps; where it stops becomes headerLength. A failed parse can leave fields filled, so the
 * return value decides.
 */
#include "stream_parsing/system/ss_packet_header.h"

#include <algorithm>

#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_SS {

namespace {

constexpr uint32_t kTimeStampLength = 5;

enum TimeStampIndicator : uint8_t { kPtsOnly = 2, kPtsAndDts = 3 };
constexpr uint8_t kNoTimeStamps = 0x0F;  // '00001111'

// A 33-bit time stamp after its 4-bit prefix, with three marker bits that must be 1.
bool ReadTimeStamp(const uint8_t* b, uint8_t prefix, uint64_t& out) {
  // With prefix 2, the bytes 21 00 05 BF 21 (hex) give 65536 + 24448 + 16 = 90000, one second at
  // 90 kHz.
  if ((b[0] >> 4) != prefix || !(b[0] & 1) || !(b[2] & 1) || !(b[4] & 1)) return false;
  out = uint64_t((b[0] >> 1) & 7) << 30 | uint64_t(b[1]) << 22 | uint64_t(b[2] >> 1) << 15 |
        uint64_t(b[3]) << 7 | uint64_t(b[4] >> 1);
  return true;
}

}  // namespace

void SSHdrPacket::Reset() {
  BaseHeaderSimple::Reset();
  timeStampIndicator = 0;
  pts = dts = 0;
  ptsPresent = dtsPresent = 0;
  headerLength = 0;
}

// ISO/IEC 11172-1, 2.4.3.3 (packet()).
bool SSHdrPacket::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 7 || !SPL_PS::IsPacketStart(data)) return false;
  streamId = data[3];
  packetLength = static_cast<uint16_t>(data[4] << 8 | data[5]);
  // Nothing of the header lies past the packet or past the bytes given.
  const uint32_t end = packetLength ? std::min(size, GetPacketLength()) : size;

  uint32_t p = 6;
  while (p < end && data[p] == 0xFF) ++p;           // stuffing_byte
  if (p < end && (data[p] & 0xC0) == 0x40) p += 2;  // '01', STD_buffer_scale, STD_buffer_size
  // Stuffing can bring p up to end, and the two STD bytes can carry it one past; the next read
  // needs a byte before end.
  if (p >= end) return false;

  timeStampIndicator = data[p] >> 4;
  switch (timeStampIndicator) {
    case kPtsOnly:
      if (p + kTimeStampLength > end || !ReadTimeStamp(data + p, kPtsOnly, pts)) return false;
      ptsPresent = 1;
      p += kTimeStampLength;
      break;
    case kPtsAndDts:
      // The PTS repeats the indicator 3 as its prefix, while the DTS has prefix 1.
      if (p + 2 * kTimeStampLength > end || !ReadTimeStamp(data + p, kPtsAndDts, pts) ||
          !ReadTimeStamp(data + p + kTimeStampLength, 1, dts))
        return false;
      ptsPresent = dtsPresent = 1;
      p += 2 * kTimeStampLength;
      break;
    default:
      // The byte 0x0F belongs to the header and is skipped. Any other byte here fails the packet,
      // unless its length is 0: then the byte stays as the first of the payload.
      if (data[p] == kNoTimeStamps)
        ++p;
      else if (packetLength != 0)
        return false;
      break;
  }
  headerLength = p;
  return SetValid(true);
}

}  // namespace SPL_SS
