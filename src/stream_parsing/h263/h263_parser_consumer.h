// The header stage of H.263 video: every unit the scanner cuts is a candidate picture. Its picture header
// holds the last picture that parsed, so that pictures with UFEP 0 inherit the size and clock of the last
// OPPTYPE. Owned by its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/h263/h263_hdr_picture.h"

namespace SPL_H263 {

class H263ParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override {
    if (!picture_.Parse(data, size)) return nullptr;
    pictureEvent_.Set(position, data, size, 0);
    return &pictureEvent_;
  }
  void Reset() override {}

  const H263HdrPicture& GetPicture() const { return picture_; }

 private:
  H263HdrPicture picture_;
  SPL::BaseEventParser<H263HdrPicture> pictureEvent_{&picture_};
};

}  // namespace SPL_H263
