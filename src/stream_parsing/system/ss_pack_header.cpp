#include "stream_parsing/system/ss_pack_header.h"

#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_SS {

namespace {
constexpr uint32_t kPackHeaderLength = 12;
}

// ISO/IEC 11172-1, 2.4.3.2 (pack()): '0010', SCR[32..30], marker, SCR[29..15], marker, SCR[14..0], marker,
// marker, mux_rate, marker. The markers beside mux_rate are not tested.
bool SSHdrPack::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kPackHeaderLength || !SPL_PS::IsMpeg1PackStart(data)) return false;
  const uint8_t* b = data;
  if (!(b[4] & 1) || !(b[6] & 1) || !(b[8] & 1)) return false;
  scr = uint64_t((b[4] >> 1) & 7) << 30 | uint64_t(b[5]) << 22 | uint64_t(b[6] >> 1) << 15 |
        uint64_t(b[7]) << 7 | uint64_t(b[8] >> 1);
  muxRate = uint32_t(b[9] & 0x7F) << 15 | uint32_t(b[10]) << 7 | uint32_t(b[11]) >> 1;
  return SetValid(true);
}

}  // namespace SPL_SS
