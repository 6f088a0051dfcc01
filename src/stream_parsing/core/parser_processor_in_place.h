// A processor that reassembles its input in a 1 MiB buffer, so that units cut across PES packets are
// parsed whole: the processor of every typed elementary stream inside a container. The buffer is allocated
// on first use and freed by ReleaseBuffers; embedded by value in its typed stream.
//
// A scanner that names kUnitLeadByte (a start-code scanner that keeps no state of its own and looks at no
// byte before a candidate) has each chunk scanned where it lies: the few bytes that the scan leaves for
// the next chunk are kept aside, and a chunk is joined to them in the buffer only when a unit begins in
// them or the scan left more. A transport stream hands over 184 bytes at a time, and copying every one of
// them cost about as much as scanning it.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/buffer_blocked.h"
#include "stream_parsing/core/parser_processor.h"

namespace SPL {

template <class Parser, class Consumer, class Stream>
class ParserProcessorInPlace : public ParserProcessor<Parser, Consumer, Stream> {
  using Base = ParserProcessor<Parser, Consumer, Stream>;

 public:
  static constexpr uint32_t kBufferSize = 0x100000;

  // discontinuity and unitStart are not used. Afterwards GetProcessed is the offset in the buffer (in the
  // chunk, when it was scanned in place) that the scan reached; the carry-over of a unit that reaches past
  // the chunk is dropped here (pendingSkip).
  // Inline where the processor is known, as in its typed stream: a transport stream hands over a chunk
  // per 184 bytes.
  [[gnu::always_inline]] bool Process(int64_t position, const uint8_t* data, uint32_t size,
                                      uint8_t /*discontinuity*/, uint8_t /*unitStart*/) override {
    if (size < 1) return true;
    if constexpr (kPassesChunks) {
      if (PassChunk(position, data, size)) return true;
    }
    return Run(position, data, size, false);
  }
  // The end of the input: every unit wholly held is parsed; the buffer is emptied.
  bool ProcessFinal(int64_t position, const uint8_t* data, uint32_t size,
                    uint8_t /*discontinuity*/) override {
    Run(position, data, size, true);
    buffer_.Reset();
    this->DrainStream();
    return true;
  }
  void Reset() override {
    pendingSkip_ = 0;
    carrySize_ = 0;
    buffer_.Reset();
    Base::Reset();
  }
  // Frees the buffer's memory; the processor is reset before it is given data again.
  void ReleaseBuffers() override {
    carrySize_ = 0;
    buffer_.Reset();  // no records outlive the bytes they describe
    buffer_.Free();
    Base::ReleaseBuffers();
  }

  uint32_t GetPendingSkip() const { return pendingSkip_; }
  const BufferBlocked& GetBuffer() const { return buffer_; }

 private:
  // What the in-place scan needs of the scanner: the byte that every unit begins with, and the search for
  // the prefix that suits its data. Such a scanner is a start-code scanner: each of its units begins at a
  // 00 00 01 prefix or at the zero just before one.
  static constexpr bool kInPlace = requires(const uint8_t* p) {
    Parser::kUnitLeadByte;
    Parser::FindPrefix(p, p);
  };
  // A scanner that also tells cheaply that a range holds no prefix has such chunks passed over before
  // anything else is done (PassChunk).
  static constexpr bool kPassesChunks = kInPlace && requires(const uint8_t* p) {
    Parser::FindCandidate(p, p);
  };
  // At most this many bytes that the scan leaves are kept beside the buffer; a longer rest (a header cut
  // by the chunk's end) goes into the buffer, and the next chunk is joined to it.
  static constexpr uint32_t kMaxCarry = 16;
  // The bytes of a chunk that a start code beginning in the carried bytes can reach, and more.
  static constexpr uint32_t kProbeAhead = 8;

  bool Run(int64_t position, const uint8_t* data, uint32_t size, bool final);
  // The commonest chunk of coded video in a transport stream, taken without a call: nothing is held,
  // carried or owed to be passed over, and the scanner's test finds no prefix in it. Its last bytes are
  // kept only when the last is a zero. False when Run is to take the chunk.
  [[gnu::always_inline]] bool PassChunk(int64_t position, const uint8_t* data, uint32_t size) {
    const uint32_t margin = this->parser_.GetMinRemaining();
    if (pendingSkip_ != 0 || carrySize_ != 0 || size < kProbeAhead || size <= margin ||
        buffer_.GetDataSize() != 0 || Parser::FindCandidate(data, data + size) != nullptr)
      return false;
    this->processed_ = 0;
    if (data[size - 1] == Parser::kUnitLeadByte) KeepRest(position, data, size, size - margin);
    return true;
  }
  // The last offset of a chunk of `size` bytes at which a unit is looked for: more than the margin remains
  // behind it.
  uint32_t LastCandidate(uint32_t size) const {
    const uint32_t margin = this->parser_.GetMinRemaining();
    return margin >= 3 ? size - margin : size - 3;
  }
  // The scan of a chunk joined to what the buffer holds.
  bool RunJoined(int64_t position, const uint8_t* data, uint32_t size, bool final);
  // The same after the carried bytes have joined the buffer; a short rest is carried again. Out of line,
  // like the next, so that the chunk that holds no unit costs no more than its search.
  [[gnu::noinline]] bool RunJoinedCarried(int64_t position, const uint8_t* data, uint32_t size, bool final);
  // The scan of a chunk where it lies, the carried bytes beginning no unit.
  [[gnu::noinline]] bool RunInPlace(int64_t position, const uint8_t* data, uint32_t size);
  // Keeps the bytes of a chunk scanned in place from `scanned` on for the next chunk.
  void KeepRest(int64_t position, const uint8_t* data, uint32_t size, uint32_t scanned) {
    const uint32_t rest = size - scanned;
    if (rest <= kMaxCarry && size >= kMaxCarry) {
      // One copy of a fixed size, of the chunk's last bytes, is cheaper than one of the rest's size.
      std::memcpy(carryBytes_, data + size - kMaxCarry, kMaxCarry);
      carryBegin_ = kMaxCarry - rest;
      carrySize_ = rest;
      carryPosition_ = position + scanned;
    } else {
      KeepLongRest(position, data, size, scanned);
    }
  }
  // The same for a short chunk or a long rest.
  void KeepLongRest(int64_t position, const uint8_t* data, uint32_t size, uint32_t scanned);
  // Whether a unit begins in the carried bytes (some are carried): none without the lead byte, else the
  // scanner's last pass over them and the chunk's first bytes tells. Out of line: bytes are carried only
  // after a chunk that ends in a zero or holds a prefix in its last bytes.
  [[gnu::noinline]] bool CarryBeginsUnit(const uint8_t* data);
  void Carry(int64_t position, const uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) carryBytes_[i] = data[i];
    carryBegin_ = 0;
    carrySize_ = size;
    carryPosition_ = position;
  }
  // The buffer's memory, had on first use: a chunk scanned in place needs none.
  bool Allocate() { return buffer_.GetCapacity() == kBufferSize || buffer_.Allocate(kBufferSize); }
  // The carried bytes go into the buffer, in front of a chunk joined to them.
  void SpillCarry() {
    if (carrySize_ == 0) return;
    buffer_.Append(carryPosition_, carryBytes_ + carryBegin_, carrySize_);
    carrySize_ = 0;
  }

  BufferBlocked buffer_;  // capacity 0 until the first chunk
  uint32_t pendingSkip_ = 0;
  // The rest of the last chunk when it is short; the buffer is empty meanwhile.
  uint8_t carryBytes_[kMaxCarry] = {};
  uint32_t carryBegin_ = 0;  // where they begin in carryBytes_
  uint32_t carrySize_ = 0;
  int64_t carryPosition_ = 0;
};

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::Run(int64_t position, const uint8_t* data,
                                                           uint32_t size, bool final) {
  if constexpr (kInPlace) {
    // Scanned where it lies, a chunk yields the units that the buffer would: no unit begins in the bytes
    // carried, each of them was a candidate (the chunk is longer than the scan's margin), and the scanner
    // looks at nothing before a candidate.
    if (!final && pendingSkip_ < size) {
      const uint32_t rest = size - pendingSkip_;
      if (rest >= kProbeAhead && rest > this->parser_.GetMinRemaining() && buffer_.GetDataSize() == 0 &&
          (carrySize_ == 0 || !CarryBeginsUnit(data + pendingSkip_))) {
        const uint32_t skip = pendingSkip_;
        pendingSkip_ = 0;
        // Most chunks of coded video hold no start code, and one search of the prefix tells so without
        // the scanner's loop: a unit is looked for only where more than the margin remains, so its
        // prefix begins at rest - margin or before. The search runs to the chunk's end, which also tells
        // whether its last bytes need to be kept.
        static_assert(Parser::kUnitLeadByte == 0,
                      "an in-place scanner finds units by their start-code prefix");
        const uint8_t* const chunk = data + skip;
        const uint32_t margin = this->parser_.GetMinRemaining();
        const uint8_t* const prefix = Parser::FindPrefix(chunk, chunk + rest);
        if (prefix == nullptr || uint32_t(prefix - chunk) > LastCandidate(rest)) {
          this->processed_ = 0;
          // The chunk's last bytes begin no unit when they hold no prefix and the last is no zero that a
          // prefix in the next chunk might reach back to: nothing is kept of them.
          carrySize_ = 0;
          if (prefix != nullptr || chunk[rest - 1] == Parser::kUnitLeadByte)
            KeepRest(position + skip, chunk, rest, rest - margin);
          return true;
        }
        return RunInPlace(position + skip, data + skip, rest);
      }
    }
    return RunJoinedCarried(position, data, size, final);
  }
  if (!Allocate()) return true;
  return RunJoined(position, data, size, final);
}

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::RunJoinedCarried(int64_t position, const uint8_t* data,
                                                                        uint32_t size, bool final) {
  if (!Allocate()) return true;
  SpillCarry();
  RunJoined(position, data, size, final);
  // A short rest of one chunk is carried beside the buffer, so that the next chunk may be scanned in
  // place again.
  const uint32_t held = buffer_.GetDataSize();
  if (!final && held != 0 && held <= kMaxCarry && buffer_.GetBlockCount() == 1) {
    Carry(buffer_.GetStreamPosition(0), buffer_.GetReadPtr(), held);
    buffer_.Reset();
  }
  return true;
}

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::CarryBeginsUnit(const uint8_t* data) {
  const uint32_t carried = carrySize_;
  const uint8_t* const carry = carryBytes_ + carryBegin_;
  // Once per chunk: the sixteen bytes in one comparison where SSE2 is, not a call of the C runtime.
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(carryBytes_));
  const __m128i lead = _mm_set1_epi8(static_cast<char>(Parser::kUnitLeadByte));
  const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lead)));
  if (((hits >> carryBegin_) & ((1u << carried) - 1)) == 0) return false;
#else
  bool lead = false;
  for (uint32_t i = 0; i < carried; ++i) lead |= carry[i] == Parser::kUnitLeadByte;
  if (!lead) return false;
#endif
  uint8_t probe[kMaxCarry + kProbeAhead];
  std::memcpy(probe, carry, carried);
  std::memcpy(probe + carried, data, kProbeAhead);
  Parser& parser = this->parser_;
  parser.SetData(probe, carried + kProbeAhead);
  parser.SetFinal(true);
  const uint8_t* unit = parser.FindNext();
  return unit != nullptr && unit < probe + carried;
}

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::RunInPlace(int64_t position, const uint8_t* data,
                                                                  uint32_t size) {
  carrySize_ = 0;
  this->processed_ = 0;
  Parser& parser = this->parser_;
  parser.SetData(data, size);
  parser.SetFinal(false);
  bool lastFailed = false;
  uint32_t lastUnit = 0;
  while (const uint8_t* unit = parser.FindNext()) {
    lastUnit = static_cast<uint32_t>(unit - data);
    this->processed_ = lastUnit;
    const uint32_t unitSize = parser.GetUnitSize();
    BaseEvent* event = this->consumer_.Consume(position + lastUnit, unit, unitSize);
    lastFailed = event == nullptr;
    if (!event) continue;
    ConsumeInfo& pending = this->pending_;
    this->stream_.OnEvent(event, &pending);
    if (pending.consumed == 0) continue;
    if (pending.consumed > unitSize) {
      pendingSkip_ = pending.consumed - unitSize;
      pending.consumed = 0;
      parser.Skip(unitSize);
      return true;
    }
    parser.Skip(pending.consumed);
    this->processed_ += pending.consumed;
    pending.consumed = 0;
  }
  uint32_t scanned = parser.GetPosition();
  if (lastFailed && size - lastUnit <= kCutUnitBound) scanned = lastUnit;
  KeepRest(position, data, size, scanned);
  return true;
}

template <class Parser, class Consumer, class Stream>
void ParserProcessorInPlace<Parser, Consumer, Stream>::KeepLongRest(int64_t position, const uint8_t* data,
                                                                    uint32_t size, uint32_t scanned) {
  const uint32_t rest = size - scanned;
  if (rest <= kMaxCarry) {
    Carry(position + scanned, data + scanned, rest);
  } else if (Allocate()) {
    buffer_.Append(position + scanned, data + scanned, rest);
  }
}

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::RunJoined(int64_t position, const uint8_t* data,
                                                                 uint32_t size, bool final) {
  if (pendingSkip_ > size) {
    pendingSkip_ -= size;
    if (!final) return true;
    size = 0;
  } else if (size != 0) {
    buffer_.Append(position + pendingSkip_, data + pendingSkip_, size - pendingSkip_);
    pendingSkip_ = 0;
  }

  Parser& parser = this->parser_;
  const uint8_t* const held = buffer_.GetReadPtr();
  const uint32_t heldSize = buffer_.GetDataSize();
  parser.SetData(held, heldSize);
  parser.SetFinal(final);
  this->processed_ = 0;
  bool lastFailed = false;
  uint32_t lastUnit = 0;
  while (const uint8_t* unit = parser.FindNext()) {
    lastUnit = static_cast<uint32_t>(unit - held);
    this->processed_ = lastUnit;
    const uint32_t unitSize = parser.GetUnitSize();
    BaseEvent* event =
        this->consumer_.Consume(buffer_.GetStreamPosition(static_cast<int32_t>(lastUnit)), unit, unitSize);
    lastFailed = event == nullptr;
    if (!event) continue;
    ConsumeInfo& pending = this->pending_;
    this->stream_.OnEvent(event, &pending);
    if (pending.consumed == 0) continue;
    if (pending.consumed > unitSize) {
      // The stream took the unit whole and it continues in later chunks: drop those bytes as they come.
      pendingSkip_ = pending.consumed - unitSize;
      pending.consumed = 0;
      buffer_.Reset();
      parser.Skip(unitSize);
      return true;
    }
    parser.Skip(pending.consumed);
    this->processed_ += pending.consumed;
    pending.consumed = 0;
  }
  // Keep a last unit that did not parse when it may be a header cut by the chunk's end.
  uint32_t scanned = parser.GetPosition();
  if (lastFailed && !final && heldSize - lastUnit <= kCutUnitBound) scanned = lastUnit;
  buffer_.Consume(static_cast<int32_t>(scanned));
  return true;
}

}  // namespace SPL
