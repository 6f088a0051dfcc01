// A processor that reassembles its input in a 1 MiB buffer, so that units cut across PES packets are
// parsed whole: the processor of every typed elementary stream inside a container. The buffer is allocated
// on first use and freed by ReleaseBuffers; embedded by value in its typed stream.
#pragma once

#include <cstdint>

#include "stream_parsing/core/buffer_blocked.h"
#include "stream_parsing/core/parser_processor.h"

namespace SPL {

template <class Parser, class Consumer, class Stream>
class ParserProcessorInPlace : public ParserProcessor<Parser, Consumer, Stream> {
  using Base = ParserProcessor<Parser, Consumer, Stream>;

 public:
  static constexpr uint32_t kBufferSize = 0x100000;

  // discontinuity and unitStart are not used. Afterwards GetProcessed is the offset in the buffer that the
  // scan reached; the carry-over of a unit that reaches past the chunk is dropped here (pendingSkip).
  bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t /*discontinuity*/,
               uint8_t /*unitStart*/) override {
    if (size < 1) return true;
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
    buffer_.Reset();
    Base::Reset();
  }
  // Frees the buffer's memory; the processor is reset before it is given data again.
  void ReleaseBuffers() override {
    buffer_.Reset();  // no records outlive the bytes they describe
    buffer_.Free();
    Base::ReleaseBuffers();
  }

  uint32_t GetPendingSkip() const { return pendingSkip_; }
  const BufferBlocked& GetBuffer() const { return buffer_; }

 private:
  bool Run(int64_t position, const uint8_t* data, uint32_t size, bool final);

  BufferBlocked buffer_;  // capacity 0 until the first chunk
  uint32_t pendingSkip_ = 0;
};

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::Run(int64_t position, const uint8_t* data,
                                                           uint32_t size, bool final) {
  if (!buffer_.Allocate(kBufferSize)) return true;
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
