// The typed streams that detection builds: for each format, the PES-level carrier whose payload drives the
// format's in-place processor. Each format adds its include and its line below, in its own place, and
// nothing else; the system streams use CreateTypedStream both when detection ends and when they copy
// their detected streams for navigation.
#pragma once

#include <new>

#include "stream_parsing/core/base_stream_template.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/detection/es_type.h"
#include "stream_parsing/detection/probe_table.h"

// --- Format headers (keep one blank line between formats) ---

// MPEG-1/2 video
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"

// MPEG audio
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"

// AAC
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"

// AC-3
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"

// H.264
#include "stream_parsing/h264/h264_typed_stream.h"

// MPEG-4 Part 2 video
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"

// VC-1
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

// LPCM
#include "stream_parsing/lpcm/lpcm_stream.h"
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"

// --- End of format headers ---

namespace SPL {

// A typed stream of Processor on the carrier ESStream, with a copy of the descriptor (when it is given and
// the copy can be had). Registering allocation: null when memory is exhausted.
template <class Processor, class ESStream, class Descriptor>
BaseStream* NewTypedStream(const StreamKey& key, const BaseStreamDetector* descriptor) {
  Descriptor* copy = nullptr;
  if (descriptor) copy = new (std::nothrow) Descriptor(static_cast<const Descriptor&>(*descriptor));
  BaseStream* stream = new BaseStreamTemplate<Processor, ESStream>(key, copy);
  if (!stream) delete copy;
  return stream;
}

// The detection result that a typed stream is built for, by its format slot.
constexpr FormatSlot SlotForType(E_ESType type) {
  switch (type) {
    case E_ESType::kMpegVideo:
      return FormatSlot::kMpegVideo;
    case E_ESType::kMpegAudio:
      return FormatSlot::kMpegAudio;
    case E_ESType::kAacAdts:
      return FormatSlot::kAAC;
    case E_ESType::kAC3:
      return FormatSlot::kAC3;
    case E_ESType::kH264:
      return FormatSlot::kH264;
    case E_ESType::kMpeg4Video:
      return FormatSlot::kMPEG4;
    case E_ESType::kVC1:
      return FormatSlot::kVC1;
    default:
      return FormatSlot::kCount;
  }
}

// The typed stream of a format on the carrier ESStream, keyed by key, with a copy of descriptor; null
// when the format has no typed stream here or memory is exhausted. One line per format, for example
//   case FormatSlot::kMpegVideo: return NewTypedStream<ParserProcessorInPlace<SPL_VES::VESParser,
//       SPL_VES::VESParserConsumer, SPL_VES::VESStream>, ESStream, SPL_VES::VESStreamDetector>(key, d);
template <class ESStream>
BaseStream* CreateTypedStream(FormatSlot slot, const StreamKey& key, const BaseStreamDetector* d) {
  (void)key;
  (void)d;
  switch (slot) {
    // MPEG-1/2 video
    case FormatSlot::kMpegVideo:
      if (d && !dynamic_cast<const SPL_VES::VESStreamDetector*>(d))
        return nullptr;  // another format's record
      return NewTypedStream<
          ParserProcessorInPlace<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream>,
          ESStream, SPL_VES::VESStreamDetector>(key, d);

    // MPEG audio
    case FormatSlot::kMpegAudio:
      if (d && !dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d))
        return nullptr;  // another format's record
      return NewTypedStream<
          ParserProcessorInPlace<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>,
          ESStream, SPL_AES::AESStreamDescriptor>(key, d);

    // AAC
    case FormatSlot::kAAC:
      if (d && !dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(d))
        return nullptr;  // another format's record
      return NewTypedStream<
          ParserProcessorInPlace<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>,
          ESStream, SPL_AAC::AACStreamDescriptor>(key, d);

    // AC-3
    case FormatSlot::kAC3:
      if (d && !dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(d))
        return nullptr;  // another format's record
      return NewTypedStream<
          ParserProcessorInPlace<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>,
          ESStream, SPL_AC3::AC3StreamDescriptor>(key, d);

      // H.264
    case FormatSlot::kH264:
      return NewTypedStream<SPL_H264::H264ProcessorInPlace, ESStream, SPL_H264::H264StreamDescriptor>(key, d);

      // MPEG-4 Part 2 video
    case FormatSlot::kMPEG4:
      return NewTypedStream<ParserProcessorInPlace<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer,
                                                   SPL_MPEG4::MPEG4Stream>,
                            ESStream, SPL_MPEG4::MPEG4StreamDescriptor>(key, d);

      // VC-1
    case FormatSlot::kVC1:
      return NewTypedStream<
          ParserProcessorInPlace<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>,
          ESStream, SPL_VC1::VC1StreamDescriptor>(key, d);

      // LPCM
    case FormatSlot::kLPCM:
      return NewTypedStream<SPL_LPCM::LPCMStream, ESStream, SPL_LPCM::LPCMStreamDescriptor>(key, d);

    default:
      return nullptr;
  }
}

}  // namespace SPL
