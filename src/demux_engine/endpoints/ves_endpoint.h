// The endpoint of a raw MPEG-1/2 video elementary stream (ISO/IEC 11172-2, 13818-2): the typed stream of the
// input's top-level processor and its only output. After each reset it passes over everything up to the
// first sequence header or picture header, delivers from there, timed by a small clock of picture
// durations, and then hands every later span to its output unchanged. Lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"

namespace DMX {

class DVESStream : public SPL_VES::VESStream {
 public:
  // The output "VES" with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const SPL_VES::VESStreamDetector* descriptor);

  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override;

  bool OnSeqHdr(SPL::BaseEventParser<SPL_VES::VESSeqHdr>* event, SPL::ConsumeInfo* info) override;
  bool OnSeqExt(SPL::BaseEventParser<SPL_VES::VESSeqExt>* event, SPL::ConsumeInfo* info) override;
  bool OnPictureHdr(SPL::BaseEventParser<SPL_VES::VESPictureHdr>* event, SPL::ConsumeInfo* info) override;
  bool OnPictureCodingExt(SPL::BaseEventParser<SPL_VES::VESPictureCodingExt>* event,
                          SPL::ConsumeInfo* info) override;

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  bool DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info);

  EndpointOutput output_;
  SPL::RefTime clock_ = 0;        // picture durations counted since the reset, up to the last I picture
  SPL::RefTime accumulated_ = 0;  // durations counted but not yet in clock_; negative after a reordered I
  int32_t pictureDuration_ = 0;   // of the next picture
  int32_t frameDuration_ = 0;     // of the last sequence header (the descriptor's until one is met)
  SPL_VES::VESSeqHdr sequence_;   // the last sequence header, its extension applied once that is met
  bool progressiveSequence_ = false;
};

}  // namespace DMX
