/*
 * Turns tables and PES packets into transport packets in two stages. Section and PesPacket lay out
 * complete units; TsBuilder's Sections and Pes then cut them into payloads for Packet, which adds
 * header, adaptation field and any framing for 192 or 204 byte packets. The output and a
 * continuity counter per PID persist between calls, so call order is stream order.
 */
#include "support/ts_builder.h"

#include <algorithm>
#include <cstring>

#include "stream_parsing/ts/section_crc.h"
#include "support/ps_builders.h"

namespace vqtest {

Bytes Section(uint8_t tableId, uint16_t extension, uint8_t version, const Bytes& body) {
  // The length field counts what follows it: five more header bytes, the body and four CRC bytes,
  // so a 4-byte body gives 13.
  const uint32_t length = static_cast<uint32_t>(body.size()) + 5 + 4;
  Bytes s;
  Append(s, {tableId, static_cast<uint8_t>(0xB0 | (length >> 8)), static_cast<uint8_t>(length),
             static_cast<uint8_t>(extension >> 8), static_cast<uint8_t>(extension),
             static_cast<uint8_t>(0xC1 | (version << 1)), 0, 0});
  Append(s, body);
  // Covers everything from the table id on, so it has to come after the body is in place.
  const uint32_t crc = SPL_TS::SectionCRC(s.data(), static_cast<uint32_t>(s.size()));
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

Bytes PatSection(uint16_t transportStreamId, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                 uint8_t version) {
  Bytes body;
  for (auto [number, pid] : programs) {
    body.insert(body.end(), {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
                             static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid)});
  }
  return Section(0x00, transportStreamId, version, body);
}

Bytes PmtSection(uint16_t programNumber, uint16_t pcrPid, const Bytes& programInfo,
                 const std::vector<PmtEntry>& entries, uint8_t version) {
  Bytes body{static_cast<uint8_t>(0xE0 | (pcrPid >> 8)), static_cast<uint8_t>(pcrPid),
             static_cast<uint8_t>(0xF0 | (programInfo.size() >> 8)),
             static_cast<uint8_t>(programInfo.size())};
  body.insert(body.end(), programInfo.begin(), programInfo.end());
  for (const auto& e : entries) {
    body.insert(body.end(),
                {e.streamType, static_cast<uint8_t>(0xE0 | (e.pid >> 8)), static_cast<uint8_t>(e.pid),
                 static_cast<uint8_t>(0xF0 | (e.esInfo.size() >> 8)), static_cast<uint8_t>(e.esInfo.size())});
    body.insert(body.end(), e.esInfo.begin(), e.esInfo.end());
  }
  return Section(0x02, programNumber, version, body);
}

Bytes PesPacket(uint8_t streamId, std::optional<int64_t> pts, const Bytes& payload, bool unbounded) {
  Bytes p{0x00,
          0x00,
          0x01,
          streamId,
          0,
          0,
          0x80,
          static_cast<uint8_t>(pts ? 0x80 : 0x00),
          static_cast<uint8_t>(pts ? 5 : 0)};
  if (pts) {
    AppendTimeStamp(p, 0x2, static_cast<uint64_t>(*pts));
  }
  Append(p, payload);
  // The first six bytes are not counted: with no PTS and 10 payload bytes the length is 13. Where
  // the length is unbounded or above 65535, the field keeps its zeros.
  const size_t length = p.size() - 6;
  if (!unbounded && length <= 0xFFFF) {
    p[4] = static_cast<uint8_t>(length >> 8);
    p[5] = static_cast<uint8_t>(length);
  }
  return p;
}

void TsBuilder::Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size,
                       const PacketOptions& options) {
  if (packetSize_ == 192) bytes_.insert(bytes_.end(), {0x00, 0x00, 0x00, 0x00});
  // Taken after the 4-byte prefix, so that the resize to 188 below counts from the sync byte.
  const size_t start = bytes_.size();
  uint8_t& counter = counters_[pid & 0x1FFF];
  const uint8_t cc = options.counter.value_or(counter);
  const bool withPayload = !options.noPayload;
  // The packet carries the value from before this step. An explicit counter leaves the PID's own
  // count alone, so a test can inject a jump and later packets carry on as before.
  if (withPayload && !options.counter) counter = (counter + 1) & 0x0F;
  Bytes field;
  const size_t room = 184;
  // A short payload also needs the field, since its stuffing is what fills the packet and keeps
  // the payload at the end.
  const bool needsField = options.pcrBase || options.discontinuity || size < room || !withPayload;
  if (needsField) {
    Bytes flags;
    Append(flags, {static_cast<uint8_t>((options.discontinuity ? 0x80 : 0) | (options.pcrBase ? 0x10 : 0))});
    if (options.pcrBase) {
      const uint64_t b = *options.pcrBase;
      // The 33-bit base is spread over four bytes and one top bit, followed by six set reserved
      // bits and a zero 9-bit extension.
      Append(flags,
             {static_cast<uint8_t>(b >> 25), static_cast<uint8_t>(b >> 17), static_cast<uint8_t>(b >> 9),
              static_cast<uint8_t>(b >> 1), static_cast<uint8_t>(((b & 1) << 7) | 0x7E), 0x00});
    }
    const size_t used = withPayload ? size : 0;
    // A payload of 100 gives 83, and with the length byte itself 84 + 100 fill the 184. At 183 the
    // length is 0 and even the flags byte is left out. A PCR needs 8 bytes in all, so the payload
    // may then be at most 176.
    const size_t fieldLength = room - 1 - used;  // adaptation_field_length
    field.push_back(static_cast<uint8_t>(fieldLength));
    if (fieldLength > 0) {
      field.insert(field.end(), flags.begin(), flags.end());
      field.resize(1 + fieldLength, 0xFF);
    }
  }
  const uint8_t control = static_cast<uint8_t>((needsField ? 2 : 0) | (withPayload ? 1 : 0));
  bytes_.insert(bytes_.end(), {0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)),
                               static_cast<uint8_t>(pid), static_cast<uint8_t>((control << 4) | cc)});
  bytes_.insert(bytes_.end(), field.begin(), field.end());
  if (withPayload && size) bytes_.insert(bytes_.end(), payload, payload + size);
  bytes_.resize(start + 188, 0xFF);
  if (packetSize_ == 204) bytes_.insert(bytes_.end(), 16, 0x00);
}

// Copies exactly 188 bytes as they are; the continuity counters neither change them nor advance.
void TsBuilder::Raw(const uint8_t* packet) {
  if (packetSize_ == 192) bytes_.insert(bytes_.end(), {0x00, 0x00, 0x00, 0x00});
  bytes_.insert(bytes_.end(), packet, packet + 188);
  if (packetSize_ == 204) bytes_.insert(bytes_.end(), 16, 0x00);
}

void TsBuilder::Sections(uint16_t pid, const Bytes& sections) {
  Bytes data;
  // The pointer field: zero means that the first section starts right behind it. A 400-byte
  // section thus makes 401 bytes, sent as 184, 184 and 33.
  Append(data, {0x00});
  Append(data, sections);
  for (size_t at = 0; at < data.size(); at += 184) {
    Packet(pid, at == 0, data.data() + at, std::min<size_t>(184, data.size() - at));
  }
}

void TsBuilder::Pes(uint16_t pid, const Bytes& pes, std::optional<uint64_t> pcrBase) {
  size_t at = 0;
  bool first = true;
  // Testing first as well sends one packet even for empty input. With a PCR, 400 bytes go out as
  // 176, 184 and 40, because only the first packet gives up 8 bytes.
  while (at < pes.size() || first) {
    PacketOptions options;
    if (first) options.pcrBase = pcrBase;
    const size_t room = options.pcrBase ? 184 - 8 : 184;
    const size_t n = std::min(room, pes.size() - at);
    Packet(pid, first, pes.data() + at, n, options);
    at += n;
    first = false;
  }
}

}  // namespace vqtest
