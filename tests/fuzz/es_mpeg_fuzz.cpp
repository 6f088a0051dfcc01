// Hostile bytes into the MPEG-1/2 video, MPEG audio and AC-3 header parsers, probes, scanners and
// processors: no read outside the input, no hang, whatever the cuts. The first byte chooses the chunk size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"

namespace {

// The caller contract of a top-level processor over the input cut into chunks of `cut` bytes.
void DriveTopLevel(SPL::ParserProcessorBase& p, const uint8_t* data, size_t size, size_t cut) {
  std::vector<uint8_t> window;
  int64_t position = 0;
  size_t skip = 0;
  for (size_t offset = 0; offset < size; offset += cut) {
    const size_t n = std::min(cut, size - offset);
    const size_t skipped = std::min(skip, n);
    skip -= skipped;
    if (window.empty()) position = static_cast<int64_t>(offset + skipped);
    window.insert(window.end(), data + offset + skipped, data + offset + n);
    if (window.empty()) continue;
    p.Process(position, window.data(), static_cast<uint32_t>(window.size()), 0, 0);
    const uint32_t processed = std::min<uint32_t>(p.GetProcessed(), static_cast<uint32_t>(window.size()));
    window.erase(window.begin(), window.begin() + processed);
    position += processed;
    skip = p.GetCarrySkip();
  }
  p.ProcessFinal(position, window.data(), static_cast<uint32_t>(window.size()), 0);
}

void DriveInPlace(SPL::ParserProcessorBase& p, const uint8_t* data, size_t size, size_t cut) {
  for (size_t offset = 0; offset < size; offset += cut) {
    p.Process(static_cast<int64_t>(offset), data + offset,
              static_cast<uint32_t>(std::min(cut, size - offset)), 0, offset == 0);
  }
  p.ProcessFinal(static_cast<int64_t>(size), nullptr, 0, 0);
}

template <class Parser, class Consumer, class Stream>
void Pipelines(const uint8_t* data, size_t size, size_t cut) {
  SPL::ParserProcessor<Parser, Consumer, Stream> top;
  DriveTopLevel(top, data, size, cut);
  SPL::ParserProcessorInPlace<Parser, Consumer, Stream> inPlace;
  DriveInPlace(inPlace, data, size, cut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  if (inputSize == 0) return 0;
  const size_t cut = 1 + input[0] % 64;
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<uint8_t> bytes(input + 1, input + inputSize);
  const uint8_t* data = bytes.data();
  const auto size = static_cast<uint32_t>(bytes.size());

  SPL_VES::VESStreamDetector video;
  video.Detect(data, size);
  SPL_VES::VESStreamDetector videoCopy(video);
  for (bool strict : {true, false}) {
    SPL_AES::AESStreamDescriptor audio;
    audio.Detect(data, size, strict);
    SPL_AC3::AC3StreamDescriptor ac3;
    ac3.Detect(data, size, strict);
  }

  // Every header parser at every offset, with the bytes to the end.
  SPL_VES::VESParserConsumer videoHeaders;
  SPL_AES::AESParserConsumer audioHeader;
  SPL_AC3::AC3ParserConsumer ac3Header;
  for (uint32_t i = 0; i < size; ++i) {
    videoHeaders.Consume(i, data + i, size - i);
    audioHeader.Consume(i, data + i, size - i);
    ac3Header.Consume(i, data + i, size - i);
  }

  // The picture cutter's scan over the input.
  SPL_VES::VESParser cutter;
  cutter.SetData(data, size);
  bool endFlag = false;
  for (uint32_t guard = 0; cutter.FindStartCode(&endFlag) && guard <= size; ++guard) {
  }

  Pipelines<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream>(data, size, cut);
  Pipelines<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>(data, size, cut);
  Pipelines<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>(data, size, cut);
  return 0;
}
