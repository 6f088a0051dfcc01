// How much of a packet a window holds and what it still owes: the one rule by which the PES-level streams
// of program streams, MPEG-1 system streams and the PID streams cut a packet from its header event and
// from the continuation chunks that follow. Shared by those streams; no state of its own.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/consume_info.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

struct PacketSpan {
  uint32_t taken = 0;      // bytes of the presented range that belong to the packet
  uint32_t remaining = 0;  // bytes still owed after them; ConsumeInfo::kToNextStartCode when not given
};

// Bytes at the end of [data, data + size) that might begin a start code ending a packet but are not
// whole: they are held back for the next window, so a code split over two chunks is still found.
inline uint32_t SplitCodeHoldBack(const uint8_t* data, uint32_t size) {
  static constexpr uint8_t kPrefix[3] = {0, 0, 1};
  const uint32_t from = size > kStartCodeHoldBack ? size - kStartCodeHoldBack : 0;
  for (uint32_t i = from; i < size; ++i) {
    bool candidate = true;
    for (uint32_t j = i; j < size && j - i < 3 && candidate; ++j) candidate = data[j] == kPrefix[j - i];
    // Four whole bytes are a code only as a pack start, whose fifth byte is still to come.
    if (candidate && i + 3 < size) candidate = data[i + 3] == kPackStartCode;
    if (candidate) return size - i;
  }
  return 0;
}

// The span of a packet whose header event holds `size` bytes from its start code: `packetLength` is the
// header's full packet length (0 when not given) and `headerLength` its header's length.
inline PacketSpan SpanFromHeader(const uint8_t* data, uint32_t size, uint32_t packetLength,
                                 uint32_t headerLength, bool byPid, PackSyntax pack) {
  PacketSpan span;
  if (byPid) {
    // A PID stream delimits its packets itself: its next PES header starts the next packet.
    span.taken = packetLength >= 1 && size >= packetLength ? packetLength : size;
  } else if (packetLength != 0) {
    span.taken = size < packetLength ? size : packetLength;
  } else {
    // Unspecified length (ISO/IEC 13818-1, 2.4.3.7): the packet ends at the next packet or pack start. The
    // search begins behind the header, which cannot hold the end of its own packet.
    const uint32_t header = headerLength < size ? headerLength : size;
    const uint32_t hit = header + FindPacketEnd(data + header, size - header, pack);
    if (hit < size) {
      span.taken = hit;
      return span;  // the packet ended inside the window
    }
    const uint32_t keep = SplitCodeHoldBack(data + header, size - header);
    span.taken = size - keep;
    span.remaining = SPL::ConsumeInfo::kToNextStartCode;
    return span;
  }
  if (packetLength == 0)
    span.remaining = SPL::ConsumeInfo::kToNextStartCode;
  else if (packetLength > span.taken)
    span.remaining = packetLength - span.taken;
  return span;
}

// The span of a continuation chunk of a packet that still owes `remaining` bytes.
inline PacketSpan SpanFromData(const uint8_t* data, uint32_t size, uint32_t remaining, bool byPid,
                               PackSyntax pack) {
  PacketSpan span;
  if (remaining == SPL::ConsumeInfo::kToNextStartCode) {
    if (byPid) {
      span.taken = size;
      span.remaining = remaining;
      return span;
    }
    const uint32_t hit = FindPacketEnd(data, size, pack);
    if (hit < size) {
      span.taken = hit;
      return span;
    }
    span.taken = size - SplitCodeHoldBack(data, size);
    span.remaining = remaining;
    return span;
  }
  span.taken = remaining < size ? remaining : size;
  span.remaining = remaining - span.taken;
  return span;
}

// The state of a packet in progress that a PES-level stream keeps between its header event and the
// continuation chunks, and the step that takes a continuation chunk.
struct PacketProgress {
  uint32_t remaining = 0;  // payload still owed; kToNextStartCode when not given
  int64_t expectedPosition = 0;

  // Takes the part of the chunk that still belongs to the packet into `payload` and fills info for the
  // processor. A chunk that lies wholly before the expected position is refused (false); bytes of it in
  // front of the expected position were delivered already and are passed over.
  bool Continue(int64_t position, const uint8_t* data, uint32_t size, bool byPid, PackSyntax pack,
                SPL::BaseEventConsumer* self, SPL::ConsumeInfo* info, SPL::BaseEvent& payload, uint8_t flag) {
    uint32_t passed = 0;
    if (position < expectedPosition) {
      const int64_t behind = expectedPosition - position;
      if (behind >= size) return false;
      passed = static_cast<uint32_t>(behind);
    }
    const PacketSpan span = SpanFromData(data + passed, size - passed, remaining, byPid, pack);
    remaining = span.remaining;
    expectedPosition = position + passed + span.taken;
    info->consumed = passed + span.taken;
    info->remaining = span.remaining;
    info->target = self;
    payload.Set(position + passed, data + passed, span.taken, flag);
    return true;
  }

  // Starts a packet whose header event holds `size` bytes at `position`; returns the bytes it takes.
  uint32_t Start(int64_t position, const uint8_t* data, uint32_t size, uint32_t packetLength,
                 uint32_t headerLength, bool byPid, PackSyntax pack, SPL::BaseEventConsumer* self,
                 SPL::ConsumeInfo* info) {
    const PacketSpan span = SpanFromHeader(data, size, packetLength, headerLength, byPid, pack);
    remaining = span.remaining;
    expectedPosition = position + span.taken;
    info->consumed = span.taken;
    info->remaining = span.remaining;
    info->target = self;
    return span.taken;
  }

  void Reset() { *this = PacketProgress(); }
};

}  // namespace SPL_PS
