// The header stage of VC-1: keeps the last good sequence layer for its lifetime and parses frames and entry
// points against it; a new sequence layer replaces it only when it parses. Units are cut by the MPEG video
// scanner (every 00 00 01). Owned by its processor; a pipeline reset leaves the sequence layer in place.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VC1 {

class VC1ParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override;
  void Reset() override {}

  const VC1HdrSequenceLayer& GetSequenceLayer() const { return sequence_; }

 private:
  VC1HdrSequenceLayer sequence_;
  VC1HdrEntryPoint entryPoint_;
  VC1HdrPictureLayer picture_;
  VC1HdrSequenceLayer scratchSequence_;

  SPL::BaseEventParser<VC1HdrSequenceLayer> sequenceEvent_{&sequence_};
  SPL::BaseEventParser<VC1HdrEntryPoint> entryPointEvent_{&entryPoint_};
  SPL::BaseEventParser<VC1HdrPictureLayer> pictureEvent_{&picture_};
};

}  // namespace SPL_VC1
