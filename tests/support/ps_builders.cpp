/*
 * Appends packs, headers and packets to a growing buffer, so a test lays out a stream by the order
 * of its calls. The packet builders return the offset in the buffer where their payload starts,
 * which tells a test the position to expect. Callers keep each argument within the width of its
 * field.
 */
#include "support/ps_builders.h"

namespace vqtest {

// Splits a 33-bit stamp into 3, 15 and 15 bits, each followed by a marker bit, behind the four-bit
// prefix. For prefix 2 and 90000 the bytes are 21 00 05 BF 21.
void AppendTimeStamp(Bytes& out, uint8_t prefix, uint64_t ts) {
  out.push_back(static_cast<uint8_t>(prefix << 4 | ((ts >> 30) & 7) << 1 | 1));
  out.push_back(static_cast<uint8_t>(ts >> 22));
  out.push_back(static_cast<uint8_t>(((ts >> 15) & 0x7F) << 1 | 1));
  out.push_back(static_cast<uint8_t>(ts >> 7));
  out.push_back(static_cast<uint8_t>((ts & 0x7F) << 1 | 1));
}

void AppendPack(Bytes& out, uint64_t scr, uint32_t muxRate, uint8_t stuffing) {
  Append(out, {0, 0, 1, 0xBA});
  // The MPEG-2 clock has the same 3, 15 and 15 bit split, but starts after the two bits 01, so its
  // groups straddle bytes differently from AppendTimeStamp.
  out.push_back(static_cast<uint8_t>(0x40 | ((scr >> 30) & 7) << 3 | 4 | ((scr >> 28) & 3)));
  out.push_back(static_cast<uint8_t>(scr >> 20));
  out.push_back(static_cast<uint8_t>(((scr >> 15) & 0x1F) << 3 | 4 | ((scr >> 13) & 3)));
  out.push_back(static_cast<uint8_t>(scr >> 5));
  out.push_back(static_cast<uint8_t>((scr & 0x1F) << 3 | 4));  // extension 0
  out.push_back(1);                                            // extension low bits 0, marker
  // The 22-bit rate ends with two marker bits: 25200 becomes 01 89 C3.
  out.push_back(static_cast<uint8_t>(muxRate >> 14));
  out.push_back(static_cast<uint8_t>(muxRate >> 6));
  out.push_back(static_cast<uint8_t>((muxRate & 0x3F) << 2 | 3));
  // The low three bits tell a reader how many stuffing bytes follow, so stuffing must be 0 to 7.
  out.push_back(static_cast<uint8_t>(0xF8 | stuffing));
  out.insert(out.end(), stuffing, 0xFF);
}

void AppendMpeg1Pack(Bytes& out, uint64_t scr, uint32_t muxRate) {
  Append(out, {0, 0, 1, 0xBA});
  AppendTimeStamp(out, 2, scr);
  // Here the 22-bit rate has a marker bit on either side, unlike the MPEG-2 pack.
  out.push_back(static_cast<uint8_t>(0x80 | muxRate >> 15));
  out.push_back(static_cast<uint8_t>(muxRate >> 7));
  out.push_back(static_cast<uint8_t>((muxRate & 0x7F) << 1 | 1));
}

void AppendSystemHeader(Bytes& out, const std::vector<uint8_t>& streamIds) {
  // Counts what follows the length field: six fixed bytes and three per stream, so 12 for two
  // streams.
  const size_t length = 6 + 3 * streamIds.size();
  Append(out, {0, 0, 1, 0xBB, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  Append(out, {0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF});  // rate_bound 0x80 * 2 / 2, bounds, flags
  // E0 20 sets the buffer bound scale to 1024 bytes and the bound to 32, that is 32 KiB.
  for (uint8_t id : streamIds) Append(out, {id, 0xE0, 0x20});
}

size_t AppendPes(Bytes& out, const PesSpec& spec, const Bytes& payload) {
  Bytes header;
  // Padding and private_stream_2 packets have no flags or stamps, so their payload directly
  // follows the length field and the spec's stamps and extra bytes are ignored.
  const bool shortHeader = spec.streamId == 0xBE || spec.streamId == 0xBF;
  if (!shortHeader) {
    const uint8_t flags = spec.pts ? (spec.dts ? 0xC0 : 0x80) : 0;
    const uint8_t stamps = spec.pts ? (spec.dts ? 10 : 5) : 0;
    // The third byte counts the header bytes after it: both stamps and 3 extra bytes give 13. A
    // reader finds the payload by it, so the sum must fit in one byte.
    Append(header, {0x81, flags, static_cast<uint8_t>(stamps + spec.extraHeaderBytes)});
    if (spec.pts) AppendTimeStamp(header, spec.dts ? 3 : 2, *spec.pts);
    if (spec.dts) AppendTimeStamp(header, 1, *spec.dts);
    header.insert(header.end(), spec.extraHeaderBytes, 0xFF);
  }
  // A length of 0 leaves the packet's end open. A given length has 16 bits, so header and payload
  // together may take at most 65535 bytes.
  const size_t length = spec.lengthGiven ? header.size() + payload.size() : 0;
  out.insert(out.end(),
             {0, 0, 1, spec.streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), header.begin(), header.end());
  const size_t at = out.size();
  out.insert(out.end(), payload.begin(), payload.end());
  return at;
}

size_t AppendMpeg1Packet(Bytes& out, const Mpeg1PacketSpec& spec, const Bytes& payload) {
  // The order is fixed by MPEG-1: stuffing, then the buffer size field, then the stamps.
  Bytes header(spec.stuffing, 0xFF);
  if (spec.std) Append(header, {0x60, 0x2E});
  if (spec.pts) {
    AppendTimeStamp(header, spec.dts ? 3 : 2, *spec.pts);
    if (spec.dts) AppendTimeStamp(header, 1, *spec.dts);
  } else {
    // Without stamps, 0x0F must close the header, as a reader has no header length to go by.
    header.push_back(0x0F);
  }
  const size_t length = spec.lengthGiven ? header.size() + payload.size() : 0;
  out.insert(out.end(),
             {0, 0, 1, spec.streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), header.begin(), header.end());
  const size_t at = out.size();
  out.insert(out.end(), payload.begin(), payload.end());
  return at;
}

size_t AppendPva(Bytes& out, uint8_t streamId, uint8_t counter, std::optional<uint32_t> videoPts,
                 const Bytes& payload) {
  // A time stamp passed for another stream id is dropped.
  const bool withPts = streamId == 1 && videoPts;
  // The length includes the four PTS bytes: 100 payload bytes with a PTS give 104, and the payload
  // starts 12 bytes into the packet.
  const size_t length = payload.size() + (withPts ? 4 : 0);
  Append(out, {'A', 'V', streamId, counter, 0x55, static_cast<uint8_t>(withPts ? 0x10 : 0),
               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  if (withPts)
    Append(out, {static_cast<uint8_t>(*videoPts >> 24), static_cast<uint8_t>(*videoPts >> 16),
                 static_cast<uint8_t>(*videoPts >> 8), static_cast<uint8_t>(*videoPts)});
  const size_t at = out.size();
  out.insert(out.end(), payload.begin(), payload.end());
  return at;
}

Bytes Filler(size_t size, uint8_t seed) {
  Bytes out(size);
  // Values stay within 0x10 to 0xEF, so the filler can hold neither a 00 00 01 start code nor an
  // FF sync byte. The pattern repeats after 32 bytes.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(0x10 + (seed + i * 7) % 0xE0);
  return out;
}

}  // namespace vqtest
