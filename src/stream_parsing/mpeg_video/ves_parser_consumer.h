// The header stage of MPEG-1/2 video: recognises the seven header kinds by their start code (and
// extension identifier) and returns the filled event of the one that parses. Owns the header records and
// their events; embedded in its processor. The one thing carried from one unit to the next: a sequence
// extension is applied to the sequence header record before it (the header's event has gone out by then,
// so a listener that keeps the header applies the extension's event to its copy the same way).
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_display_extension.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/mpeg_video/user_data.h"

namespace SPL_VES {

class VESParserConsumer : public SPL::BaseParserConsumer {
 public:
  VESParserConsumer();

  // Sequence-level headers are parsed strictly (marker bits, time-code ranges). Slices, sequence end codes
  // and other extensions yield null.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override;

  VESSeqHdr sequenceHeader;
  VESSeqExt sequenceExtension;
  VESGop gop;
  VESPictureHdr pictureHeader;
  VESPictureCodingExt pictureCodingExtension;
  VESHdrSeqDisplayExt sequenceDisplayExtension;
  VESHdrUserData userData;

 private:
  template <class Header>
  SPL::BaseEvent* Fill(SPL::BaseEventParser<Header>& event, int64_t position, const uint8_t* unit,
                       uint32_t size) {
    event.Set(position, unit, size, 0);
    return &event;
  }

  SPL::BaseEventParser<VESSeqHdr> sequenceHeaderEvent_;
  SPL::BaseEventParser<VESSeqExt> sequenceExtensionEvent_;
  SPL::BaseEventParser<VESGop> gopEvent_;
  SPL::BaseEventParser<VESPictureHdr> pictureHeaderEvent_;
  SPL::BaseEventParser<VESPictureCodingExt> pictureCodingExtensionEvent_;
  SPL::BaseEventParser<VESHdrSeqDisplayExt> sequenceDisplayExtensionEvent_;
  SPL::BaseEventParser<VESHdrUserData> userDataEvent_;
};

}  // namespace SPL_VES
