// A toy format for driving the processor framework: units 00 00 01 T with four kinds of behaviour (a
// fixed-size header, a sized frame taken whole, a marker taken as nothing, a packet whose payload is owed
// through ConsumeInfo), a generator of such streams with their truth, and the callers' two drivers.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/parser_processor.h"

namespace vqtest::toy {

enum Type : uint8_t {
  kHeader = 0xB0,  // 00 00 01 B0 AA + 7 bytes: parses only whole (12 bytes); the stream takes 12
  kFrame = 0xB1,   // 00 00 01 B1 n + n bytes: the stream takes 5 + n, however much is present
  kMarker = 0xB2,  // 00 00 01 B2: recognised, the stream takes nothing
  kPacket = 0xB3,  // 00 00 01 B3 hi lo + n bytes of payload owed to the stream (generic processor only)
};
inline constexpr uint32_t kHeaderSize = 12;

struct ToyHeader : SPL::BaseHeaderSimple {
  uint8_t type = 0;
  uint32_t length = 0;  // payload bytes for frames and packets
  bool Parse(const uint8_t* p, uint32_t size) {
    Reset();
    if (size < 4) return false;
    type = p[3];
    switch (type) {
      case kHeader:
        if (size < kHeaderSize || p[4] != 0xAA) return false;
        break;
      case kFrame:
        if (size < 5) return false;
        length = p[4];
        break;
      case kMarker:
        break;
      case kPacket:
        if (size < 6) return false;
        length = uint32_t{p[4]} << 8 | p[5];
        break;
      default:
        return false;
    }
    return SetValid(true);
  }
};

class ToyParser : public SPL::BaseParserSimple {
 public:
  ToyParser() : BaseParserSimple(4, 8, 0x01, 2, 4) {}
  bool IsStartCode(const uint8_t* p) const override { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
};

// The same scanner without the memchr hint: one IsStartCode call per byte.
class ToyParserByteWise : public SPL::BaseParserSimple {
 public:
  ToyParserByteWise() : BaseParserSimple(4, 8) {}
  bool IsStartCode(const uint8_t* p) const override { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
};

class ToyConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override {
    if (!header_.Parse(unit, size)) return nullptr;
    event_.Set(position, unit, size, 0);
    event_.header = &header_;
    return &event_;
  }

 private:
  ToyHeader header_;
  SPL::BaseEventParser<ToyHeader> event_;
};

struct Seen {
  int64_t position;
  uint8_t type;
  uint8_t flag;
  bool operator==(const Seen&) const = default;
};

class ToyStream : public SPL::BaseStream, public SPL::BaseEventConsumer {
 public:
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    const auto* e = event->As<ToyHeader>();
    if (!e) return true;
    const ToyHeader& h = *e->header;
    seen.push_back({event->GetPosition(), h.type, event->GetFlag()});
    switch (h.type) {
      case kHeader:
        info->consumed = kHeaderSize;
        break;
      case kFrame:
        info->consumed = 5 + h.length;
        break;
      case kMarker:
        info->consumed = 0;
        break;
      case kPacket: {
        const uint32_t here = std::min(h.length, event->GetSize() - 6);
        payload.insert(payload.end(), event->GetData() + 6, event->GetData() + 6 + here);
        info->consumed = 6 + here;
        info->remaining = h.length - here;
        info->target = info->remaining ? this : nullptr;
        break;
      }
    }
    return true;
  }
  bool OnData(int64_t, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info, uint8_t) override {
    const uint32_t take = std::min(size, info->remaining);
    payload.insert(payload.end(), data, data + take);
    info->consumed = take;
    info->remaining -= take;
    if (info->remaining == 0) info->target = nullptr;
    return true;
  }
  bool OnUnparsedData(int64_t, const uint8_t*, uint32_t size) override {
    unparsed += size;
    return true;
  }
  void Reset() override {
    seen.clear();
    payload.clear();
  }

  std::vector<Seen> seen;
  std::vector<uint8_t> payload;
  uint64_t unparsed = 0;
};

struct ToyMedia {
  std::vector<uint8_t> bytes;
  std::vector<Seen> units;       // every unit, in order
  std::vector<uint8_t> payload;  // the packets' payload, joined
};

// Filler between units is non-zero, so it never forms a start code; frame and packet bodies are arbitrary
// (they are taken whole or routed, never scanned).
inline ToyMedia MakeToyMedia(uint32_t seed, uint32_t unitCount, bool withPackets) {
  std::mt19937 rng(seed);
  ToyMedia m;
  auto put = [&](uint8_t b) { m.bytes.push_back(b); };
  for (uint32_t i = 0; i < unitCount; ++i) {
    for (uint32_t f = rng() % 40; f > 0; --f) put(static_cast<uint8_t>(1 + rng() % 255));
    const uint32_t pick = rng() % (withPackets ? 4 : 3);
    const uint8_t type = static_cast<uint8_t>(kHeader + pick);
    m.units.push_back({static_cast<int64_t>(m.bytes.size()), type, 0});
    put(0);
    put(0);
    put(1);
    put(type);
    if (type == kHeader) {
      put(0xAA);
      for (int k = 0; k < 7; ++k) put(static_cast<uint8_t>(1 + rng() % 255));
    } else if (type == kFrame) {
      const uint8_t n = static_cast<uint8_t>(rng() % 200);
      put(n);
      for (int k = 0; k < n; ++k) put(static_cast<uint8_t>(rng() % 4 ? rng() : 0));
    } else if (type == kPacket) {
      const uint16_t n = static_cast<uint16_t>(rng() % 600);
      put(static_cast<uint8_t>(n >> 8));
      put(static_cast<uint8_t>(n));
      for (int k = 0; k < n; ++k) {
        const uint8_t b = static_cast<uint8_t>(rng() % 3 ? rng() : 0);
        put(b);
        m.payload.push_back(b);
      }
    }
  }
  for (int f = 0; f < 3; ++f) put(0x77);  // a unit may end the input within the scanner's margin
  return m;
}

// The data parser's way: a window that keeps what a call did not process, the carry-over skip, and the
// final pass at the end. chunkSizes cycles.
template <class Processor>
void DriveWindowed(Processor& proc, const std::vector<uint8_t>& input,
                   const std::vector<uint32_t>& chunkSizes) {
  std::vector<uint8_t> window;
  int64_t windowPos = 0;  // stream position of window[0]
  size_t next = 0;
  uint64_t skip = 0;
  for (size_t i = 0; next < input.size(); ++i) {
    size_t n = std::min<size_t>(chunkSizes[i % chunkSizes.size()], input.size() - next);
    const size_t skipped = std::min<uint64_t>(skip, n);
    skip -= skipped;
    if (window.empty()) windowPos = static_cast<int64_t>(next + skipped);
    window.insert(window.end(), input.begin() + static_cast<std::ptrdiff_t>(next + skipped),
                  input.begin() + static_cast<std::ptrdiff_t>(next + n));
    next += n;
    if (window.empty()) continue;
    proc.Process(windowPos, window.data(), static_cast<uint32_t>(window.size()), 0, 0);
    const uint32_t done = proc.GetProcessed();
    window.erase(window.begin(), window.begin() + done);
    windowPos += done;
    skip = proc.GetCarrySkip();
  }
  proc.ProcessFinal(windowPos, window.data(), static_cast<uint32_t>(window.size()), 0);
}

// A typed stream's way: consecutive payload chunks, then the final pass.
template <class Processor>
void DriveChunks(Processor& proc, const std::vector<uint8_t>& input,
                 const std::vector<uint32_t>& chunkSizes) {
  size_t next = 0;
  for (size_t i = 0; next < input.size(); ++i) {
    const size_t n = std::min<size_t>(chunkSizes[i % chunkSizes.size()], input.size() - next);
    proc.Process(static_cast<int64_t>(next), input.data() + next, static_cast<uint32_t>(n), 0, 1);
    next += n;
  }
  proc.ProcessFinal(static_cast<int64_t>(next), nullptr, 0, 0);
}

}  // namespace vqtest::toy
