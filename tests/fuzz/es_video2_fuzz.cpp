// Hostile bytes against every MPEG-4 Part 2, VC-1 and H.263 parser: header records, probes and the
// pipelines cut into chunks whose sizes the input chooses. Nothing may read outside the input, hang or
// trip the sanitizers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_rbdu_reader.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"
#include "support/stream_parsing_core_toys.h"

namespace {

// The header records on their own, at every start-code-like position, with a heap copy of exactly the bytes
// that remain so that the sanitizer sees any read past them.
void ParseHeaders(const uint8_t* data, size_t size) {
  SPL_MPEG4::MPEG4HdrVisObjStart vo;
  SPL_MPEG4::MPEG4HdrVidObjLayer layer;
  SPL_MPEG4::MPEG4HdrVidObjPlane plane;
  SPL_MPEG4::MPEG4HdrGOV gov;
  SPL_VC1::VC1HdrSequenceLayer sequence;
  SPL_VC1::VC1HdrEntryPoint entry;
  SPL_VC1::VC1HdrPictureLayer picture;
  SPL_H263::H263HdrPicture h263;
  for (size_t i = 0; i + 3 <= size && i < 64; ++i) {
    const std::vector<uint8_t> unit(data + i, data + size);
    const uint32_t n = uint32_t(unit.size());
    vo.Parse(unit.data(), n);
    layer.Parse(unit.data(), n, vo.IsValid() ? &vo : nullptr);
    plane.Parse(unit.data(), n, layer);
    plane.ParseCodingType(unit.data(), n);
    gov.Parse(unit.data(), n);
    sequence.Parse(unit.data(), n);
    entry.Parse(unit.data(), n, sequence);
    picture.Parse(unit.data(), n, sequence);
    sequence.GetFrameDuration();
    h263.Parse(unit.data(), n);
    h263.GetWidth();
    h263.GetHeight();
    h263.GetFrameDuration();
    SPL_VC1::VC1RbduReader reader;
    reader.Init(unit.data(), n);
    for (uint32_t bits = 1; bits <= 32 && !reader.Overrun(); ++bits) reader.Read(bits);
  }
}

template <class Processor>
void Pipeline(const std::vector<uint8_t>& input, const std::vector<uint32_t>& chunks) {
  Processor windowed;
  vqtest::toy::DriveWindowed(windowed, input, chunks);
}

template <class Processor>
void PipelineInPlace(const std::vector<uint8_t>& input, const std::vector<uint32_t>& chunks) {
  Processor inPlace;
  vqtest::toy::DriveChunks(inPlace, input, chunks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the chunk sizes; the rest is the stream.
  const std::vector<uint32_t> chunks = {uint32_t(data[0]) + 1, uint32_t(data[1]) * 7 + 1, 4096};
  const std::vector<uint8_t> input(data + 2, data + size);
  const uint32_t n = uint32_t(input.size());

  ParseHeaders(input.data(), input.size());

  SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
  mpeg4.Detect(input.data(), n);
  SPL_VC1::VC1StreamDescriptor vc1;
  vc1.Detect(input.data(), n);
  SPL_H263::H263StreamDescriptor h263;
  h263.Detect(input.data(), n);

  Pipeline<
      SPL::ParserProcessor<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, SPL_MPEG4::MPEG4Stream>>(
      input, chunks);
  PipelineInPlace<SPL::ParserProcessorInPlace<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer,
                                              SPL_MPEG4::MPEG4Stream>>(input, chunks);
  Pipeline<SPL::ParserProcessor<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>>(input,
                                                                                                     chunks);
  PipelineInPlace<
      SPL::ParserProcessorInPlace<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>>(
      input, chunks);
  Pipeline<SPL::ParserProcessor<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, SPL_H263::H263Stream>>(
      input, chunks);
  return 0;
}
