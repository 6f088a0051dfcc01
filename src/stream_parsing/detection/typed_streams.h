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

// MPEG audio

// AAC
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"

// AC-3

// H.264

// MPEG-4 Part 2 video

// VC-1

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

      // MPEG audio

      // AAC
    case FormatSlot::kAAC:
      return NewTypedStream<
          ParserProcessorInPlace<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>,
          ESStream, SPL_AAC::AACStreamDescriptor>(key, d);

      // AC-3

      // H.264

      // MPEG-4 Part 2 video

      // VC-1

      // LPCM
    case FormatSlot::kLPCM:
      return NewTypedStream<SPL_LPCM::LPCMStream, ESStream, SPL_LPCM::LPCMStreamDescriptor>(key, d);

    default:
      return nullptr;
  }
}

}  // namespace SPL
