/*
 * Turns packet-layer callbacks into records a test can inspect. The transport stream stores each
 * packet's position before its base class handles the packet, and PID streams read it through a
 * shared pointer when a unit starts. A record stays open while payload is appended and reaches the
 * finished list only at the next unit start or at Drain, so the last one needs the final pass.
 */
#include "support/ts_harness.h"

#include <algorithm>
#include <new>

#include "support/mpeg_es_driver.h"

namespace vqtest {

namespace {

// Marker bits separate the 3-, 15- and 15-bit parts of the 33-bit value, and the shifts drop them:
// 21 00 05 BF 21 gives 90000.
std::optional<int64_t> PesPTS(const std::vector<uint8_t>& p) {
  if (p.size() < 14 || (p[7] & 0x80) == 0) return std::nullopt;
  return (int64_t{(p[9] >> 1) & 7} << 30) | (int64_t{p[10]} << 22) | (int64_t{p[11] >> 1} << 15) |
         (int64_t{p[12]} << 7) | (p[13] >> 1);
}

}  // namespace

bool RecordingPIDStream::OnUnitStart(int64_t, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  Close();
  open.emplace();
  open->position = *packetPosition;
  open->discontinuity = discontinuity != 0;
  open->bytes.assign(data, data + size);
  return true;
}

bool RecordingPIDStream::OnPayload(int64_t, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  // Payload ahead of the first unit start has no PES header to belong to, so it is accepted and
  // dropped.
  if (!open) return true;
  open->discontinuity |= discontinuity != 0;
  open->bytes.insert(open->bytes.end(), data, data + size);
  return true;
}

void RecordingPIDStream::Close() {
  if (!open) return;
  PesRecord& r = *open;
  r.pts = PesPTS(r.bytes);
  const uint32_t header = r.bytes.size() >= 9 ? 9u + r.bytes[8] : static_cast<uint32_t>(r.bytes.size());
  uint32_t end = static_cast<uint32_t>(r.bytes.size());
  if (r.bytes.size() >= 6) {
    const uint32_t length = (uint32_t{r.bytes[4]} << 8) | r.bytes[5];
    // A length of 0 means unbounded, so the end stays at the last byte received. With length 20
    // and 5 header-data bytes, end is 26, header 14 and payload 12.
    if (length != 0) end = std::min(end, length + 6);
  }
  r.payloadSize = end > header ? end - header : 0;
  packets.push_back(std::move(r));
  open.reset();
}

SPL_TS::TSStreamPIDBase* RecordingTransportStream::CreateStreamPID(uint16_t pid, uint16_t program,
                                                                   uint8_t type, uint32_t override) {
  auto* s = new RecordingPIDStream(pid, program, type, override, &packetPosition);
  if (!s) return nullptr;
  ++created;
  AddChild(s);
  // A PID created again replaces its map entry, while the created count still rises.
  streams[pid] = s;
  return s;
}

RecordingPIDStream* RecordingTransportStream::Find(uint16_t pid) const {
  const auto it = streams.find(pid);
  return it == streams.end() ? nullptr : it->second;
}

void SetPacketSize(TsProcessor& processor, uint8_t size) {
  processor.GetParser().SetPacketSize(size);
  processor.GetConsumer().SetPacketSize(size);
}

void FeedInChunks(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& data,
                  const std::vector<uint32_t>& chunkSizes) {
  std::vector<uint32_t> cuts;
  for (size_t at = 0, turn = 0; at < data.size();) {
    // Needs at least one chunk size, and a nonzero last one, since that repeats until the data
    // ends: 500 bytes with {188, 100} are cut 188, 100, 100, 100, 12.
    const uint32_t want = chunkSizes[std::min(turn++, chunkSizes.size() - 1)];
    cuts.push_back(static_cast<uint32_t>(std::min<size_t>(want, data.size() - at)));
    at += cuts.back();
  }
  DriveTopLevel(processor, data, cuts);
}

std::vector<uint8_t> To204(const std::vector<uint8_t>& ts188) {
  std::vector<uint8_t> out;
  out.reserve(ts188.size() / 188 * 204);
  // A trailing partial packet is left out: 400 bytes give two packets, 408 bytes.
  for (size_t at = 0; at + 188 <= ts188.size(); at += 188) {
    out.insert(out.end(), ts188.begin() + static_cast<std::ptrdiff_t>(at),
               ts188.begin() + static_cast<std::ptrdiff_t>(at + 188));
    out.insert(out.end(), 16, 0x00);
  }
  return out;
}

}  // namespace vqtest
