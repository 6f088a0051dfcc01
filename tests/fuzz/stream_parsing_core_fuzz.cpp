// Fuzzes the stream-parsing core: the bit reader (with and without emulation removal), emulation removal
// into a buffer, the scanner and both processors under the caller contract with hostile chunk sizes, and
// stream-type detection over the real probe table under every hint (so each format's probe is fuzzed as
// soon as it registers), and each registered probe on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/detection/detect_streams.h"
#include "support/stream_parsing_core_toys.h"

namespace {

using namespace vqtest::toy;

// The first bytes steer; the rest is the data. Reads past the steering bytes give zero.
struct Steering {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  uint8_t Next() { return at < n ? p[at++] : 0; }
};

void FuzzBitReader(const uint8_t* data, size_t size, bool removeEmulation) {
  // An exact-size heap copy, so that any read past the source is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, exact.get());
  SPL::BitstreamReader bits(exact.get(), static_cast<uint32_t>(size), removeEmulation);
  Steering ops{data, size};
  for (int i = 0; i < 256 && !bits.Overrun(); ++i) {
    const uint8_t op = ops.Next();
    switch (op % 5) {
      case 0:
        bits.Read(op % 33);
        break;
      case 1:
        bits.ReadUE();
        break;
      case 2:
        bits.ReadSE();
        break;
      case 3:
        bits.Skip(op % 33);
        break;
      default:
        bits.Peek(op % 33);
        break;
    }
    if (bits.GetConsumedBytes() > bits.GetLoadedBytes()) __builtin_trap();
  }
  std::vector<uint8_t> out(size + 1);
  uint32_t written = 0;
  const uint32_t fetched =
      SPL::BaseParser::RemoveEmulationBytes(exact.get(), static_cast<uint32_t>(size), out.data(), &written);
  if (fetched > size || written > fetched) __builtin_trap();
}

std::vector<uint32_t> ChunkSizes(Steering& s) {
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 4; ++i) sizes.push_back(1 + s.Next() * (1 + s.Next() % 16));
  return sizes;
}

void FuzzProcessors(const uint8_t* data, size_t size) {
  Steering s{data, size};
  const std::vector<uint32_t> cuts = ChunkSizes(s);
  const std::vector<uint8_t> input(data + s.at, data + size);
  {
    SPL::ParserProcessor<ToyParser, ToyConsumer, ToyStream> proc;
    DriveWindowed(proc, input, cuts);
  }
  {
    SPL::ParserProcessorInPlace<ToyParser, ToyConsumer, ToyStream> proc;
    DriveChunks(proc, input, cuts);
  }
  {
    SPL::ParserProcessor<ToyPesParser, ToyPesConsumer, ToySystem> demux;
    DriveWindowed(demux, input, cuts);
    demux.GetStream().IsDetectionComplete(true);
    demux.GetStream().FinishDetection();
  }
}

void FuzzDetection(const uint8_t* data, size_t size) {
  static constexpr SPL::E_ESType kHints[] = {
      SPL::E_ESType::kNone,
      SPL::E_ESType::kMpegVideo,
      SPL::E_ESType::kMpegAudio,
      SPL::E_ESType::kAC3,
      SPL::E_ESType::kAacAdts,
      SPL::E_ESType::kAacLatm,
      SPL::E_ESType::kPrivateStream1,
      SPL::E_ESType::kPrivateStream2,
      SPL::E_ESType::kPadding,
      SPL::E_ESType::kMpeg4Video,
      SPL::E_ESType::kH264,
      SPL::E_ESType::kAes3,
      SPL::E_ESType::kPrivateData,
      SPL::E_ESType::kUninspected,
      SPL::E_ESType::kVC1,
  };
  Steering s{data, size};
  const SPL::E_ESType hint = kHints[s.Next() % std::size(kHints)];
  const uint8_t streamId = s.Next();
  const std::vector<uint32_t> cuts = ChunkSizes(s);
  SPL::DetectStreams detect(SPL::StreamKey(0, streamId, 0, 0, 0), hint);
  size_t at = s.at;
  for (size_t i = 0; at < size; ++i) {
    const size_t n = std::min<size_t>(cuts[i % cuts.size()], size - at);
    // Exact-size copies: a probe that reads past what it was given is caught.
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[n]);
    std::copy(data + at, data + at + n, chunk.get());
    detect.AddData(chunk.get(), static_cast<uint32_t>(n), i % 3 == 0);
    at += n;
    if (i % 7 == 0) detect.Detect(false);
  }
  detect.Detect(true);
}

// Every registered probe straight on an exact-size copy of the data (in detection they see a larger
// buffer, where a read past the bytes given would go unnoticed).
void FuzzProbes(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, exact.get());
  const auto n = static_cast<uint32_t>(size);
  for (uint32_t slot = 0; slot < static_cast<uint32_t>(SPL::FormatSlot::kCount); ++slot) {
    const SPL::FormatOps* ops = SPL::FindFormat(static_cast<SPL::FormatSlot>(slot));
    if (!ops) continue;
    std::unique_ptr<SPL::BaseStreamDetector> d(ops->create());
    if (ops->probe) {
      ops->probe(*d, exact.get(), n, false);
      ops->probe(*d, exact.get(), n, true);
      const uint8_t* resume = ops->resume(*d);
      if (resume && (resume < exact.get() || resume > exact.get() + n)) __builtin_trap();
      std::unique_ptr<SPL::BaseStreamDetector> copy(ops->copy(*d));
    }
    if (ops->probePacketStart) ops->probePacketStart(*d, exact.get(), n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  switch (mode % 5) {
    case 0:
      FuzzBitReader(data, size, false);
      break;
    case 1:
      FuzzBitReader(data, size, true);
      break;
    case 2:
      FuzzProcessors(data, size);
      break;
    case 3:
      FuzzDetection(data, size);
      break;
    default:
      FuzzProbes(data, size);
      break;
  }
  return 0;
}
