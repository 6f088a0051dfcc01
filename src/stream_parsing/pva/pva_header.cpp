/*
 * Decodes the fixed 8-byte PVA header and, in video packets with the PTS flag, the 4-byte PTS
 * behind it, then derives the three lengths from the 16-bit length field.
 */
#include "stream_parsing/pva/pva_header.h"

namespace SPL_PVA {

void PVAHdr::Reset() {
  BaseHeaderSimple::Reset();
  pts = 0;
  ptsFlag = preBytes = postBytes = 0;
  payloadLength = headerLength = packetLength = 0;
}

bool PVAHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kHeaderLength || data[0] != 'A' || data[1] != 'V') return false;
  streamId = data[2];
  counter = data[3];
  // data[4] is not used; the top three bits of data[5] neither.
  ptsFlag = (data[5] >> 4) & 1;
  preBytes = (data[5] >> 2) & 3;
  postBytes = data[5] & 3;
  length = static_cast<uint16_t>(data[6] << 8 | data[7]);
  if (IsVideo() && ptsFlag) {
    // The length counts the PTS: 100 gives 96 payload bytes, a 12-byte header and a 108-byte
    // packet. Below 4 the subtraction would wrap.
    if (size < kHeaderLength + kPtsLength || length < kPtsLength) return false;
    pts = uint64_t(data[8]) << 24 | uint64_t(data[9]) << 16 | uint64_t(data[10]) << 8 | data[11];
    payloadLength = length - kPtsLength;
    headerLength = kHeaderLength + kPtsLength;
  } else {
    payloadLength = length;
    headerLength = kHeaderLength;
  }
  packetLength = headerLength + payloadLength;
  return SetValid(true);
}

}  // namespace SPL_PVA
