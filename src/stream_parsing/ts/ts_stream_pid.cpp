#include "stream_parsing/ts/ts_stream_pid.h"

#include <algorithm>
#include <cstring>

#include "stream_parsing/ps/ps_pes_packet.h"

namespace SPL_TS {

namespace {

constexpr uint8_t kPaddingStream = 0xBE;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kPrivateStream1 = 0xBD;

// The bytes a PES header needs before it can be parsed (ISO/IEC 13818-1, 2.4.3.6), as far as the bytes
// given tell; 0 when they cannot begin a PES packet.
uint32_t HeaderNeed(const uint8_t* d, uint32_t n) {
  static constexpr uint8_t kPrefix[3] = {0x00, 0x00, 0x01};
  if (std::memcmp(d, kPrefix, std::min<uint32_t>(n, 3)) != 0) return 0;
  if (n < 4) return 9;
  const uint8_t id = d[3];
  if (id < 0xBC) return 0;
  if (id == kPaddingStream) return 6;
  if (id == kPrivateStream2) return 7;
  if (n < 9) return 9;
  return 9u + d[8] + (id == kPrivateStream1 ? 1 : 0);
}

}  // namespace

TSStreamPID::TSStreamPID(uint16_t pid, uint16_t program, uint8_t type, uint32_t override)
    : TSStreamPIDBase(pid, program, type, override) {
  GetStream().SetStreamInfo(SPL::StreamKey(program, 0, 0, pid, 1), type, override);
}

bool TSStreamPID::OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  headerBytes = 0;
  const uint32_t need = HeaderNeed(data, size);
  if (need == 0) return true;  // not a PES packet: dropped
  if (size >= need) return DeliverUnitStart(position, data, size, discontinuity);
  std::memcpy(header.data(), data, size);
  headerBytes = size;
  headerPosition = position;
  headerFlag = discontinuity;
  return true;
}

bool TSStreamPID::OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  SPL::ConsumeInfo info;
  if (headerBytes == 0) return GetStream().OnData(position, data, size, &info, discontinuity);
  // The header was cut: its bytes and those of this packet are handed on together, once it is whole.
  const uint32_t take = std::min<uint32_t>(size, static_cast<uint32_t>(header.size()) - headerBytes);
  std::memcpy(header.data() + headerBytes, data, take);
  headerBytes += take;
  headerFlag |= discontinuity;
  const uint32_t need = HeaderNeed(header.data(), headerBytes);
  if (need == 0) {
    headerBytes = 0;
    return true;
  }
  if (headerBytes < need) return true;
  const uint32_t collected = headerBytes;
  headerBytes = 0;
  return DeliverUnitStart(headerPosition, header.data(), collected, headerFlag);
}

bool TSStreamPID::DeliverUnitStart(int64_t position, const uint8_t* data, uint32_t size,
                                   uint8_t discontinuity) {
  // A PES_packet_length too short for the header it follows cannot be right (ISO/IEC 13818-1, 2.4.3.7: it
  // counts the header's bytes after it); recorders write such a wrapped count for video packets beyond
  // 64 KiB. The next unit start bounds the packet anyway, so it is read as not given, which a transport
  // stream allows for video, rather than losing the packet.
  if (size >= 9 && size <= header.size() && data[3] != kPaddingStream && data[3] != kPrivateStream2) {
    const uint32_t length = uint32_t{data[4]} << 8 | data[5];
    if (length != 0 && length + 6 < 9u + data[8]) {
      if (data != header.data()) std::memcpy(header.data(), data, size);
      header[4] = 0;
      header[5] = 0;
      data = header.data();
    }
  }
  SPL_PS::PSPesPacket pes;
  if (!pes.Parse(data, size, true)) return true;
  SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&pes);
  event.Set(position, data, size, discontinuity);
  SPL::ConsumeInfo info;
  return GetStream().OnPesPacket(&event, &info);
}

bool TSStreamPID::IsDetectionComplete(bool force) { return GetStream().IsDetectionComplete(force); }

void TSStreamPID::FinishDetection() { GetStream().FinishDetection(); }

void TSStreamPID::SetStreamInfo(const SPL::StreamKey& key, uint8_t streamType, uint32_t override) {
  GetStream().SetStreamInfo(key, streamType, override);
}

void TSStreamPID::Reset() {
  headerBytes = 0;
  TSProgramStreamProcessor::Reset();
}

void TSStreamPID::ReleaseBuffers() { TSProgramStreamProcessor::ReleaseBuffers(); }

void TSStreamPID::Drain() { GetStream().Drain(); }

}  // namespace SPL_TS
