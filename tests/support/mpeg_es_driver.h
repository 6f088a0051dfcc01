// Drives a processor over an input cut into chunks, as the engine's data parser and the PES carriers do,
// and records what a typed stream publishes, so that a test can compare the units it sees under any
// cutting with an outside truth.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/stream_state.h"

namespace vqtest {

// One published unit: the stream's state code, the event's stream position and a size the test chooses
// (the frame size of an audio header, the unit size otherwise).
struct PublishedUnit {
  int32_t state = 0;
  int64_t position = 0;
  uint32_t size = 0;
  bool operator==(const PublishedUnit&) const = default;
};

class UnitRecorder : public SPL::BaseNotify {
 public:
  using SizeOf = std::function<uint32_t(const SPL::StreamStateHelper&)>;
  explicit UnitRecorder(SizeOf sizeOf = {}) : sizeOf_(std::move(sizeOf)) {}
  void OnNotify(SPL::StreamStateHelper* source) override;

  std::vector<PublishedUnit> units;

 private:
  SizeOf sizeOf_;
};

// Chunk sizes that cycle through sizes; 0 in the list stands for the whole input at once.
std::vector<uint32_t> CutSizes(uint32_t total, const std::vector<uint32_t>& cycle);

// The caller contract of a top-level processor: present a chunk, keep what it did not process in front of
// the next bytes, skip its carry-over, and present what is left at the end to ProcessFinal.
void DriveTopLevel(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                   const std::vector<uint32_t>& cuts);
// The same, presenting the n-th chunk with the discontinuity flag flagOf(n) and letting afterEach look at the
// processor after each presentation.
void DriveTopLevel(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                   const std::vector<uint32_t>& cuts, const std::function<uint8_t(size_t)>& flagOf,
                   const std::function<void(const SPL::ParserProcessorBase&)>& afterEach);

// An in-place processor inside a PES stream: every chunk is presented once, at its position; the end of the
// input is a final pass over what it holds.
void DriveInPlace(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                  const std::vector<uint32_t>& cuts);

}  // namespace vqtest
