/*
 * Feeds an input to a processor in chosen chunks and collects the units its stream publishes.
 * CutSizes makes the chunk list, and a drive function presents the chunks in order and ends with
 * ProcessFinal. The cuts must not add up to more than the input, since they are used as offsets
 * into it.
 */
#include "support/mpeg_es_driver.h"

#include <algorithm>

namespace vqtest {

void UnitRecorder::OnNotify(SPL::StreamStateHelper* source) {
  const SPL::BaseEvent* event = source->GetEvent();
  units.push_back(
      {source->GetStateCode(), event->GetPosition(), sizeOf_ ? sizeOf_(*source) : event->GetSize()});
}

std::vector<uint32_t> CutSizes(uint32_t total, const std::vector<uint32_t>& cycle) {
  std::vector<uint32_t> cuts;
  for (size_t i = 0; total > 0; ++i) {
    // The cycle must not be empty unless total is 0. A 0 takes all that is left at its turn: total
    // 10 with {3, 0} gives 3, 7.
    const uint32_t want = cycle[i % cycle.size()];
    const uint32_t n = want == 0 ? total : std::min(want, total);
    cuts.push_back(n);
    total -= n;
  }
  return cuts;
}

void DriveTopLevel(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                   const std::vector<uint32_t>& cuts) {
  DriveTopLevel(processor, input, cuts, nullptr, nullptr);
}

void DriveTopLevel(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                   const std::vector<uint32_t>& cuts, const std::function<uint8_t(size_t)>& flagOf,
                   const std::function<void(const SPL::ParserProcessorBase&)>& afterEach) {
  std::vector<uint8_t> window;
  int64_t windowPosition = 0;  // stream position of window[0]
  uint32_t skip = 0;
  size_t offset = 0;
  size_t presented = 0;
  for (uint32_t cut : cuts) {
    uint32_t take = cut;
    // A skip can outlast a chunk: with 5 to skip and a cut of 4, nothing is presented and 1
    // remains for the next cut.
    const uint32_t skipped = std::min(skip, take);
    skip -= skipped;
    // With nothing kept, the window starts at the first byte not skipped.
    if (window.empty()) windowPosition = static_cast<int64_t>(offset + skipped);
    window.insert(window.end(), input.begin() + offset + skipped, input.begin() + offset + take);
    offset += take;
    if (window.empty()) continue;
    processor.Process(windowPosition, window.data(), static_cast<uint32_t>(window.size()),
                      flagOf ? flagOf(presented) : 0, 0);
    // Chunks swallowed whole by a skip are not counted, so flagOf numbers the presentations, not
    // the cuts.
    ++presented;
    if (afterEach) afterEach(processor);
    // The bound keeps the erase below within the window.
    const uint32_t processed =
        std::min<uint32_t>(processor.GetProcessed(), static_cast<uint32_t>(window.size()));
    window.erase(window.begin(), window.begin() + processed);
    windowPosition += processed;
    skip = processor.GetCarrySkip();
  }
  processor.ProcessFinal(windowPosition, window.data(), static_cast<uint32_t>(window.size()), 0);
}

void DriveInPlace(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& input,
                  const std::vector<uint32_t>& cuts) {
  size_t offset = 0;
  for (uint32_t cut : cuts) {
    // The processed count is not consulted and no byte comes twice, so the processor itself must
    // hold a unit that spans chunks.
    processor.Process(static_cast<int64_t>(offset), input.data() + offset, cut, 0, 0);
    offset += cut;
  }
  processor.ProcessFinal(static_cast<int64_t>(offset), nullptr, 0, 0);
}

}  // namespace vqtest
