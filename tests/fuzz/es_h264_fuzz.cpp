// H.264 elementary streams from hostile bytes: the probe, the three processors (Annex B with the caller's
// contract, in place, length-prefixed) and the frame tracker fed with every slice they find.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_parser_processor_nalu.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"

namespace {

using namespace SPL_H264;

// Each run has its own tracker, so no parameter set or slice state passes from one processor to
// the next.
class Tracker : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* event = source->GetEvent();
    // Kept by value, because slices in later callbacks are read against it. A slice that comes
    // before any parameter set meets the default-constructed one.
    if (const auto* e = event->As<H264HdrSeqParSet>()) sps = *e->header;
    if (const auto* e = event->As<H264HdrSlice>()) {
      slices.Update(*e->header, sps);
      (void)H264HdrSeqParSet::GetFrameDuration(sps);
    }
  }
  H264HdrSeqParSet sps;
  H264StateSlices slices;
};

// Chunk sizes taken from the input's own bytes, so the fuzzer explores cuts too.
uint32_t ChunkSize(const uint8_t* data, size_t size, size_t at, uint32_t salt) {
  // Gives 1 to 700, never 0, so the loops always advance. With size 100, at 0 and salt 1 it reads
  // data[1]; a value of 200 gives 2601 % 700 + 1 = 502. The size must not be 0, and the salt makes
  // each run cut the same input differently.
  return 1 + (data[(at * 31 + salt) % size] * 13u + salt) % 700;
}

void RunAnnexB(const uint8_t* data, size_t size) {
  SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream> processor;
  Tracker tracker;
  processor.GetStream().AddListener(&tracker);
  std::vector<uint8_t> window;
  uint32_t skip = 0;
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(ChunkSize(data, size, at, 1), size - at);
    // The skip is paid from the front of the chunk and may span several chunks.
    const size_t skipped = std::min<size_t>(skip, n);
    skip -= uint32_t(skipped);
    window.insert(window.end(), data + at + skipped, data + at + n);
    at += n;
    // Leaves before skip is reloaded below, so an unfinished skip is not lost.
    if (window.empty()) continue;
    processor.Process(int64_t(at), window.data(), uint32_t(window.size()), 0, 0);
    // What was not processed stays in front of the next chunk.
    window.erase(window.begin(), window.begin() + std::min<size_t>(processor.GetProcessed(), window.size()));
    skip = processor.GetCarrySkip();
  }
  processor.ProcessFinal(0, window.data(), uint32_t(window.size()), 0);
}

// Unlike the Annex B run, no window is kept: each chunk is handed over once, straight from the
// input, and never presented again. The final call therefore has no bytes to pass.
void RunInPlace(const uint8_t* data, size_t size) {
  SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream> processor;
  Tracker tracker;
  processor.GetStream().AddListener(&tracker);
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(ChunkSize(data, size, at, 2), size - at);
    processor.Process(int64_t(at), data + at, uint32_t(n), 0, at == 0);
    at += n;
  }
  processor.ProcessFinal(int64_t(size), nullptr, 0, 0);
}

void RunLengthPrefixed(const uint8_t* data, size_t size) {
  H264ParserProcessorNALU processor;
  Tracker tracker;
  processor.GetStream().AddListener(&tracker);
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(ChunkSize(data, size, at, 3), size - at);
    // The chunk's first byte is both data and steering: 0x40 sets the fourth argument and 0x80 the
    // last one, so 0xC0 sets both. The last is also set on the first chunk, whatever the byte.
    const uint8_t flags = data[at];
    processor.Process(int64_t(at), data + at, uint32_t(n), flags & 0x40 ? 1 : 0, at == 0 || (flags & 0x80));
    at += n;
  }
  processor.ProcessFinal(int64_t(size), nullptr, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The empty input must go, since ChunkSize divides by the size; the upper bound keeps the 32-bit
  // casts exact.
  if (size == 0 || size > (1u << 20)) return 0;
  H264StreamDescriptor probe;
  if (probe.Detect(data, uint32_t(size))) {
    // The getters read the copy, so they work on what the copy constructor carried over.
    const H264StreamDescriptor copy(probe);
    (void)H264HdrSeqParSet::GetBitRate(copy.sps);
    (void)H264HdrSeqParSet::GetWidth(copy.sps);
    (void)H264HdrSeqParSet::GetHeight(copy.sps);
  }
  // All three runs take the same bytes whether or not the probe accepted them.
  RunAnnexB(data, size);
  RunInPlace(data, size);
  RunLengthPrefixed(data, size);
  return 0;
}
