// The driver of a pipeline: a scanner, a header stage and a typed stream, owned by value, run over the
// chunks a caller presents. ParserProcessorBase is how the data parser and navigation drive any pipeline.
// Created with ordinary allocation; the destructor releases the stream's subtree first.
//
// Caller contract: present a chunk; drop its first GetProcessed() bytes and present the rest again in
// front of the next bytes; skip GetCarrySkip() bytes of what follows. At the end of the input present what
// is held to ProcessFinal, which parses every unit wholly present and takes everything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/consume_info.h"

namespace SPL {

class ParserProcessorBase {
 public:
  virtual ~ParserProcessorBase() = default;
  // position: the stream position of data[0]; discontinuity marks the first unit found; unitStart: the
  // chunk begins a PES packet's payload. Always true.
  virtual bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
                       uint8_t unitStart) = 0;
  // The end of the input: as Process, but units are looked for to the last bytes and nothing is held
  // back (GetProcessed is size afterwards).
  // A processor that holds nothing back may leave this to Process.
  virtual bool ProcessFinal(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
    return Process(position, data, size, discontinuity, 0);
  }
  virtual void Reset() = 0;
  virtual void ReleaseBuffers() = 0;
  virtual uint32_t GetProcessed() const = 0;
  virtual uint32_t GetCarrySkip() const = 0;
};

// A header cut by the end of a chunk fails to parse; when no later unit shows it complete and it is not
// longer than this, it is kept (GetProcessed stops at it) and parsed again with the following bytes. The
// bound is above any header of the supported formats (a PES header is at most 264 bytes, a sequence header
// with both matrices 140, a parameter set a few hundred) and far below every caller's window; it also
// bounds what a unit that no header class takes (a slice) costs in rescanning.
inline constexpr uint32_t kCutUnitBound = 2048;

template <class Parser, class Consumer, class Stream>
class ParserProcessor : public ParserProcessorBase {
 public:
  ParserProcessor() = default;
  ~ParserProcessor() override { stream_.Release(); }
  ParserProcessor(const ParserProcessor&) = delete;
  ParserProcessor& operator=(const ParserProcessor&) = delete;

  bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
               uint8_t /*unitStart*/) override {
    return Run(position, data, size, discontinuity, false);
  }
  bool ProcessFinal(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override {
    Run(position, data, size, discontinuity, true);
    processed_ = size;
    DrainStream();
    return true;
  }
  void Reset() override {
    ResetParser();
    stream_.Reset();
  }
  void ReleaseBuffers() override { stream_.ReleaseBuffers(); }
  uint32_t GetProcessed() const override { return processed_; }
  uint32_t GetCarrySkip() const override { return carrySkip_; }

  // As Reset, without the stream's reset.
  virtual void ResetParser() {
    processed_ = carrySkip_ = 0;
    parser_.Reset();
    consumer_.Reset();
    pending_.Clear();
  }
  // A new processor of the same three types in its initial state; null when memory is exhausted.
  virtual ParserProcessorBase* Clone() const { return new (std::nothrow) ParserProcessor(); }

  // The end of the input reaches the stream too, when it holds units of its own (a system stream passes
  // it on to its typed streams).
  void DrainStream() {
    if constexpr (requires { stream_.Drain(); }) stream_.Drain();
  }

  Parser& GetParser() { return parser_; }
  Consumer& GetConsumer() { return consumer_; }
  Stream& GetStream() { return stream_; }
  const Stream& GetStream() const { return stream_; }

 protected:
  Parser parser_;
  Consumer consumer_;
  Stream stream_;
  uint32_t processed_ = 0;
  uint32_t carrySkip_ = 0;
  ConsumeInfo pending_;

 private:
  bool Run(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity, bool final);
};

template <class Parser, class Consumer, class Stream>
bool ParserProcessor<Parser, Consumer, Stream>::Run(int64_t position, const uint8_t* data, uint32_t size,
                                                    uint8_t discontinuity, bool final) {
  // 1. Payload owed to a stream goes to it before any scanning.
  if (pending_.remaining != 0 && pending_.target) {
    pending_.target->OnData(position, data, size, &pending_, discontinuity);
  }
  const uint32_t owedTaken = pending_.consumed;
  if (owedTaken >= size) {
    processed_ = size;
    carrySkip_ = owedTaken - size;
    pending_.consumed = 0;
    return true;
  }
  if (pending_.target && pending_.remaining != 0 && pending_.remaining > size - owedTaken) {
    // The target still waits for bytes that are not in this chunk.
    carrySkip_ = 0;
    processed_ = owedTaken;
    pending_.consumed = 0;
    return true;
  }

  // 2. Scan the rest for units.
  carrySkip_ = 0;
  const uint32_t base = owedTaken;
  const uint8_t* const range = data + base;
  const uint32_t rangeSize = size - base;
  processed_ = base;
  parser_.SetData(range, rangeSize);
  parser_.SetFinal(final);
  bool recognisedAny = false;
  bool lastFailed = false;  // the last unit found did not parse
  uint32_t lastUnit = 0;    // its offset in the range
  while (const uint8_t* unit = parser_.FindNext()) {
    pending_.consumed = 0;
    lastUnit = static_cast<uint32_t>(unit - range);
    processed_ = base + lastUnit;
    const uint32_t unitSize = parser_.GetUnitSize();
    BaseEvent* event = consumer_.Consume(position + processed_, unit, unitSize);
    lastFailed = event == nullptr;
    if (!event) continue;
    recognisedAny = true;
    if (discontinuity) {
      event->SetFlag(1);
      discontinuity = 0;
    }
    stream_.OnEvent(event, &pending_);
    // A recognised unit counts as at least its start code processed, so that a last unit the stream
    // takes nothing of is not presented and notified again for ever.
    const uint32_t taken = pending_.consumed;
    if (taken == 0) {
      processed_ += std::min(parser_.GetStartCodeLength(), unitSize);
      continue;
    }
    if (taken > unitSize) {
      // The unit reaches past the chunk: the caller skips the overhang of the bytes that follow.
      carrySkip_ = taken - unitSize;
      processed_ = size;
      parser_.Skip(unitSize);
      pending_.consumed = 0;
      return true;
    }
    parser_.Skip(taken);
    processed_ += taken;
  }
  if (!recognisedAny) {
    stream_.OnUnparsedData(position + base, range, parser_.GetPosition());
    processed_ = base + parser_.GetPosition();
  }
  if (lastFailed) {
    // A last unit that did not parse may be cut by the chunk's end: within the bound it is parsed again
    // with more bytes; beyond it, it is passed over like the rest of the scanned range.
    const bool retry = !final && rangeSize - lastUnit <= kCutUnitBound;
    processed_ = base + (retry ? lastUnit : parser_.GetPosition());
  }
  pending_.consumed = 0;
  return true;
}

}  // namespace SPL
