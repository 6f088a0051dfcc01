// Every AAC, LATM, LPCM and SMPTE 302M parser over hostile bytes: the header records, both AAC probes, the
// LATM configuration records, the ADTS pipeline in chunks, the LPCM stream and SMPTE 302M confirmation.
// The input is a plain buffer of exactly its size, so any read past it is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "stream_parsing/aac/aac_audio_specific_config.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_payload_length_info.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/aac/aac_stream_mux_config.h"
#include "stream_parsing/aes3/aes3_stream_descriptor.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/lpcm/lpcm_stream.h"
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"
#include "stream_parsing/subpicture/subp_stream_descriptor.h"

namespace {

using AacProcessor = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>;

// Reads every published header, so that a field left unset would show under the sanitizers.
class Reader : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* event = source->GetEvent();
    if (const auto* aac = event->As<SPL_AAC::AACHdr>())
      sum += uint64_t(aac->header->duration) + aac->header->channels;
    if (const auto* lpcm = event->As<SPL_LPCM::LPCMHdr>())
      sum += lpcm->header->duration + lpcm->header->channels;
  }
  uint64_t sum = 0;
};

void RunAdtsPipeline(const uint8_t* data, uint32_t size, uint32_t step) {
  AacProcessor processor;
  Reader reader;
  processor.GetStream().AddListener(&reader);
  // The caller contract over one buffer: the window runs from the first unprocessed byte to what has
  // been presented; a carried skip moves both past the bytes a taken frame still owns.
  uint32_t start = 0;
  uint32_t end = 0;
  while (end < size) {
    end = std::min(size, end + step);
    processor.Process(start, data + start, end - start, 0, 0);
    start += processor.GetProcessed();
    const uint32_t skip = std::min(processor.GetCarrySkip(), size - end);
    if (skip) start = end = end + skip;
  }
  processor.ProcessFinal(start, data + start, size - start, 0);
}

void RunLatm(const uint8_t* data, uint32_t size) {
  SPL_AAC::AACStreamDescriptor latm;
  if (latm.DetectLATM(data, size)) {
    const SPL_AAC::AACStreamDescriptor copy(latm);
    (void)copy.GetSamplingRate();
  }
  SPL::BitstreamReader bits(data, size);
  SPL_AAC::AACLATMStreamMuxConfig config;
  if (config.Parse(bits)) {
    SPL_AAC::AACPayloadLengthInfo lengths;
    lengths.Parse(bits, config);
  }
  SPL_AAC::AACAudioSpecificConfig asc;
  asc.ParseBuffer(data, size);
}

void RunLpcmAndAes3(const uint8_t* data, uint32_t size) {
  SPL_LPCM::LPCMStream stream;
  Reader reader;
  stream.AddListener(&reader);
  const uint32_t half = size / 2;
  stream.Process(0, data, half, 0, 1);
  stream.Process(half, data + half, size - half, 0, 0);
  SPL_LPCM::LPCMStreamDescriptor lpcm;
  if (size > 0) lpcm.ParseHeader(data + 1, size - 1);
  SPL_AES3::AES3StreamDescriptor aes3;
  for (uint32_t at = 0; at < size; at += 1 + data[at] % 64) aes3.CheckPacket(data + at, size - at, false);
  (void)aes3.IsConfirmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(length, 1 << 20));
  SPL_AAC::AACHdr header;
  header.Parse(data, size);
  SPL_AAC::AACStreamDescriptor adts;
  adts.Detect(data, size, true);
  adts.Detect(data, size, false);
  RunAdtsPipeline(data, size, size > 0 ? 1 + data[0] % 200 : 1);
  RunLatm(data, size);
  RunLpcmAndAes3(data, size);
  SPL_SUBP::SUBPStreamDescriptor subpicture;
  subpicture.Reset();
  return 0;
}
