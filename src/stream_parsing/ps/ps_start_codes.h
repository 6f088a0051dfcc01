// The start codes and stream_id values of ISO/IEC 13818-1 (2.4.3.7, 2.5.3) and ISO/IEC 11172-1 (2.4.3.2)
// that the program-stream, system-stream and PVA layers test for, and the search for the code that ends a
// packet of unspecified length. Shared by those layers and by the transport-stream PES layer.
#pragma once

#include <cstdint>
#include <cstring>

#include "stream_parsing/core/byte_scan.h"

namespace SPL_PS {

enum class StreamId : uint8_t {
  kProgramStreamMap = 0xBC,
  kPrivateStream1 = 0xBD,
  kPadding = 0xBE,
  kPrivateStream2 = 0xBF,
  kFirstAudio = 0xC0,
  kLastAudio = 0xDF,
  kFirstVideo = 0xE0,
  kLastVideo = 0xEF,
  kLastPacket = 0xFE,  // the highest stream_id that a PES packet may carry
};

inline constexpr uint8_t kPackStartCode = 0xBA;
inline constexpr uint8_t kSystemHeaderStartCode = 0xBB;

constexpr bool IsStreamId(uint8_t id, StreamId lo, StreamId hi) {
  return id >= static_cast<uint8_t>(lo) && id <= static_cast<uint8_t>(hi);
}

// 00 00 01 and a stream_id from 0xBC to 0xFE; needs 4 bytes at p.
inline bool IsPacketStart(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 &&
         IsStreamId(p[3], StreamId::kProgramStreamMap, StreamId::kLastPacket);
}

// 00 00 01 BA and the '01' marker of an MPEG-2 pack header; needs 5 bytes at p.
inline bool IsMpeg2PackStart(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == kPackStartCode && (p[4] & 0xC0) == 0x40;
}

// 00 00 01 BA and the '0010' marker of an MPEG-1 pack header; needs 5 bytes at p.
inline bool IsMpeg1PackStart(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == kPackStartCode && (p[4] & 0xF0) == 0x20;
}

// Which pack header ends a packet of unspecified length: the program stream's or the system stream's.
enum class PackSyntax { kMpeg2, kMpeg1 };

// Bytes at the end of a range in which a start code that ends a packet may still begin without being whole:
// a pack start needs five bytes, so the last four stay for the next window.
inline constexpr uint32_t kStartCodeHoldBack = 4;

// The offset of the first packet start or pack start (of the given syntax) in [data, data + size), or
// `size` when there is none. Positions whose code would reach past the range are not tested, so the caller
// holds back the last kStartCodeHoldBack bytes on a miss. The zero bytes are found with memchr.
inline uint32_t FindPacketEnd(const uint8_t* data, uint32_t size, PackSyntax pack) {
  if (size < 4) return size;
  const uint8_t* p = data;
  const uint8_t* const last = data + size - 4;  // the last position where a 4-byte code fits
  while (p <= last) {
    const auto* zero = SPL::FindByte(p, static_cast<size_t>(last - p) + 1, 0);
    if (!zero) break;
    p = zero;
    if (p[1] == 0 && p[2] == 1) {
      if (IsPacketStart(p)) return static_cast<uint32_t>(p - data);
      if (p[3] == kPackStartCode && p + 4 < data + size &&
          (pack == PackSyntax::kMpeg2 ? IsMpeg2PackStart(p) : IsMpeg1PackStart(p)))
        return static_cast<uint32_t>(p - data);
    }
    ++p;
  }
  return size;
}

}  // namespace SPL_PS
