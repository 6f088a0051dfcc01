// The endpoint of a raw H.264 byte stream (ITU-T H.264, Annex B): the typed stream of the input's top-level
// processor and its only output. After each reset it passes over access unit delimiters, SEI and filler up
// to the first parameter set or slice, delivers from there, timed by a small clock of frame durations, and
// then hands every later span to its output unchanged. Lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"

namespace DMX {

class DH264Stream : public SPL_H264::H264Stream {
 public:
  // The output "AVC" with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const SPL_H264::H264StreamDescriptor* descriptor);

  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override;

  bool OnSeqParSet(SPL::BaseEventParser<SPL_H264::H264HdrSeqParSet>* event, SPL::ConsumeInfo* info) override;
  bool OnPictParSet(SPL::BaseEventParser<SPL_H264::H264HdrPictParSet>* event,
                    SPL::ConsumeInfo* info) override;
  bool OnSlice(SPL::BaseEventParser<SPL_H264::H264HdrSlice>* event, SPL::ConsumeInfo* info) override;

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  bool DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info);

  EndpointOutput output_;
  SPL::RefTime clock_ = 0;        // frame durations counted since the reset, up to the last stamped frame
  SPL::RefTime accumulated_ = 0;  // durations counted but not yet in clock_
  bool seenBSlice_ = false;       // a frame that begins with a B slice was met since the reset
  SPL::RefTime frameDuration_ = 0;
  SPL_H264::H264StateSlices slices_;
  SPL_H264::H264HdrSeqParSet sps_;  // the last one met, against which slices are followed
};

}  // namespace DMX
