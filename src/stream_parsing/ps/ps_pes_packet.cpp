/*
 * Parses the header at the front of a PES packet and answers questions about its lengths and
 * presentation time. Parse copies the raw time stamp bytes without judging them; IsPTSValid checks
 * their marker bits and GetPTS decodes them. The length getters work from the stored fields, and
 * Parse itself uses them once those fields are filled.
 */
#include "stream_parsing/ps/ps_pes_packet.h"

#include <cstring>

#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

namespace {

constexpr uint32_t kFixedHeaderLength = 9;  // start code, stream_id, length, two flag bytes, data length
constexpr uint32_t kShortHeaderLength = 6;  // start code, stream_id, length
constexpr uint32_t kTimeStampLength = 5;

enum PtsDtsFlags : uint8_t { kNoTimeStamps = 0, kForbidden = 1, kPtsOnly = 2, kPtsAndDts = 3 };

// A 33-bit time stamp coded as '00xx' + bits 32..30 + marker, 15 bits + marker, 15 bits + marker.
bool HasMarkers(const uint8_t* b) { return (b[0] & 1) && (b[2] & 1) && (b[4] & 1); }

}  // namespace

void PSPesPacket::Reset() {
  BaseHeaderSimple::Reset();
  flags1 = flags2 = headerDataLength = 0;
  std::memset(ptsBytes, 0, sizeof ptsBytes);
  std::memset(dtsBytes, 0, sizeof dtsBytes);
  packetLength = 0;
}

// ISO/IEC 13818-1, 2.4.3.6 (PES_packet()).
bool PSPesPacket::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  // Reset leaves the stream ids alone, so without this a packet that has no substream byte would
  // keep the previous packet's.
  subStreamId = 0;
  if (size < kShortHeaderLength || !IsPacketStart(data)) return false;
  streamId = data[3];
  packetLength = static_cast<uint16_t>(data[4] << 8 | data[5]);
  // Private stream 2 and padding packets have no flag bytes: their header ends after the length
  // field.
  if (streamId == static_cast<uint8_t>(StreamId::kPrivateStream2)) {
    if (size > kShortHeaderLength) subStreamId = data[6];
    return SetValid(true);
  }
  if (streamId == static_cast<uint8_t>(StreamId::kPadding)) return SetValid(true);

  if (size < kFixedHeaderLength) return false;
  flags1 = data[6];
  flags2 = data[7];
  headerDataLength = data[8];
  if (strict && (flags1 & 0xC0) != 0x80) return false;
  // With a length field of 10 the packet has 16 bytes, so 7 header data bytes just fit (9 + 7) and
  // 8 are refused.
  if (packetLength != 0 && GetHeaderLength() > GetPacketLength()) return false;

  const uint8_t timeStamps = PtsDtsFlags();
  const uint32_t stampBytes = timeStamps == kPtsOnly     ? kTimeStampLength
                              : timeStamps == kPtsAndDts ? 2 * kTimeStampLength
                                                         : 0;
  // The stamps must fit both the declared header data and the bytes at hand; the rest of the
  // header may lie beyond the window.
  if (stampBytes > headerDataLength || kFixedHeaderLength + stampBytes > size) return false;
  if (stampBytes >= kTimeStampLength) std::memcpy(ptsBytes, data + 9, kTimeStampLength);
  if (stampBytes == 2 * kTimeStampLength) std::memcpy(dtsBytes, data + 14, kTimeStampLength);

  if (streamId == static_cast<uint8_t>(StreamId::kPrivateStream1) && size > GetHeaderLength())
    subStreamId = data[GetHeaderLength()];
  return SetValid(true);
}

uint32_t PSPesPacket::GetHeaderLength() const {
  if (streamId == static_cast<uint8_t>(StreamId::kPrivateStream2) ||
      streamId == static_cast<uint8_t>(StreamId::kPadding))
    return kShortHeaderLength;
  return kFixedHeaderLength + headerDataLength;
}

// The field counts the bytes behind itself, hence the 6; 0 stays 0 to mean that no length is
// given.
uint32_t PSPesPacket::GetPacketLength() const { return packetLength ? packetLength + 6u : 0u; }

uint32_t PSPesPacket::GetCompleteLength() const {
  const uint32_t header = GetHeaderLength();
  const uint32_t packet = GetPacketLength();
  // One byte more than the header, to take in the substream id, unless the packet ends with its
  // header.
  if (streamId == static_cast<uint8_t>(StreamId::kPrivateStream1) && (packet == 0 || packet > header))
    return header + 1;
  if (streamId == static_cast<uint8_t>(StreamId::kPrivateStream2) && (packet == 0 || packet > header))
    return header + 1;
  return header;
}

bool PSPesPacket::IsPTSValid() const {
  switch (PtsDtsFlags()) {
    case kPtsOnly:
      // A lone PTS must also start with the bits 0010; with both stamps only the markers are
      // tested.
      return (ptsBytes[0] & 0xF0) == 0x20 && HasMarkers(ptsBytes);
    case kPtsAndDts:
      return HasMarkers(ptsBytes) && HasMarkers(dtsBytes);
    default:
      return false;
  }
}

// Ignores the markers, so ask IsPTSValid first. Example: 21 00 05 BF 21 gives (2 << 15) + (191 <<
// 7) + 16 = 90000, one second at 90 kHz.
int64_t PSPesPacket::GetPTS() const {
  const uint8_t* b = ptsBytes;
  return int64_t((b[0] >> 1) & 7) << 30 | int64_t(b[1]) << 22 | int64_t(b[2] >> 1) << 15 |
         int64_t(b[3]) << 7 | int64_t(b[4] >> 1);
}

}  // namespace SPL_PS
