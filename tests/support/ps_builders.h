// Builders of program-stream, MPEG-1 system-stream and PVA units for tests: each appends the bytes of one
// pack header, system header or packet, with the marker bits the standards require, so that a test states
// only the fields it is about.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

// The five bytes of a 33-bit time stamp with the given 4-bit prefix ('0010' PTS only, '0011' PTS of a pair,
// '0001' DTS) and all three marker bits set (ISO/IEC 13818-1, 2.4.3.6).
void AppendTimeStamp(Bytes& out, uint8_t prefix, uint64_t ts);

// An MPEG-2 pack header (14 bytes, plus stuffing 0xFF bytes).
void AppendPack(Bytes& out, uint64_t scr, uint32_t muxRate = 2000, uint8_t stuffing = 0);
// An MPEG-1 pack header (12 bytes).
void AppendMpeg1Pack(Bytes& out, uint64_t scr, uint32_t muxRate = 2000);
// A system header listing the given stream_ids.
void AppendSystemHeader(Bytes& out, const std::vector<uint8_t>& streamIds);

struct PesSpec {
  uint8_t streamId = 0xE0;
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
  uint8_t extraHeaderBytes = 0;  // stuffing inside PES_header_data_length
  bool lengthGiven = true;       // false: PES_packet_length 0
};
// An MPEG-2 PES packet whose payload (for private_stream_1 starting with its sub_stream_id) follows the
// header. Returns the offset of the payload in out.
size_t AppendPes(Bytes& out, const PesSpec& spec, const Bytes& payload);

struct Mpeg1PacketSpec {
  uint8_t streamId = 0xE0;
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
  uint8_t stuffing = 0;
  bool std = false;  // STD_buffer_scale and STD_buffer_size present
  bool lengthGiven = true;
};
size_t AppendMpeg1Packet(Bytes& out, const Mpeg1PacketSpec& spec, const Bytes& payload);

// A PVA packet: "AV", stream id, counter, a reserved byte, flags, length, the PTS of a video packet.
size_t AppendPva(Bytes& out, uint8_t streamId, uint8_t counter, std::optional<uint32_t> videoPts,
                 const Bytes& payload);

Bytes Filler(size_t size, uint8_t seed);  // payload without any 00 00 01

}  // namespace vqtest
