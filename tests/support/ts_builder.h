// Builds transport streams byte by byte for tests: PSI sections with their CRC, PES packets, and their
// packetisation into 188-, 192- or 204-byte units with continuity counters, PCRs and stuffing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

struct PmtEntry {
  uint8_t streamType;
  uint16_t pid;
  Bytes esInfo;
};

// A long-form section: the eight-byte header, body and CRC_32 (ISO/IEC 13818-1, 2.4.4).
Bytes Section(uint8_t tableId, uint16_t extension, uint8_t version, const Bytes& body);
Bytes PatSection(uint16_t transportStreamId, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                 uint8_t version = 0);
Bytes PmtSection(uint16_t programNumber, uint16_t pcrPid, const Bytes& programInfo,
                 const std::vector<PmtEntry>& entries, uint8_t version = 0);
// A PES packet with PES_packet_length set (0 when it would not fit), optional PTS.
Bytes PesPacket(uint8_t streamId, std::optional<int64_t> pts, const Bytes& payload, bool unbounded = false);

struct PacketOptions {
  std::optional<uint64_t> pcrBase;
  bool discontinuity = false;
  bool noPayload = false;
  std::optional<uint8_t> counter;  // overrides the running continuity counter
};

class TsBuilder {
 public:
  explicit TsBuilder(uint32_t packetSize = 188) : packetSize_(packetSize) {}

  // One packet; payload at most 184 bytes (less the adaptation field), stuffed to the full packet.
  void Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size,
              const PacketOptions& options = {});
  // A section after a pointer_field of 0, over as many packets as it needs.
  void Sections(uint16_t pid, const Bytes& sections);
  // A PES packet over as many packets as it needs; the first may carry a PCR.
  void Pes(uint16_t pid, const Bytes& pes, std::optional<uint64_t> pcrBase = std::nullopt);
  void Null() { Packet(0x1FFF, false, nullptr, 0); }
  // A 188-byte packet as it stands, its continuity counter included.
  void Raw(const uint8_t* packet);

  const Bytes& bytes() const { return bytes_; }
  uint32_t packetSize() const { return packetSize_; }

 private:
  uint32_t packetSize_;
  Bytes bytes_;
  std::array<uint8_t, 0x2000> counters_{};
};

}  // namespace vqtest
