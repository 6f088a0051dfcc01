// The endpoint of a raw VC-1 advanced-profile elementary stream (SMPTE 421M, Annex E): the typed stream of
// the input's top-level processor and its only output. After each reset it delivers from the first sequence
// layer, entry point or picture layer, a picture one frame duration of the sequence layer late, and then
// hands every later span to its output unchanged. Lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

namespace DMX {

class DVC1Stream : public SPL_VC1::VC1Stream {
 public:
  // The output "VC1" with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const SPL_VC1::VC1StreamDescriptor* descriptor);

  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override { output_.Reset(); }

  bool OnEntryPoint(SPL::BaseEventParser<SPL_VC1::VC1HdrEntryPoint>* event, SPL::ConsumeInfo* info) override;
  bool OnPictureLayer(SPL::BaseEventParser<SPL_VC1::VC1HdrPictureLayer>* event,
                      SPL::ConsumeInfo* info) override;
  bool OnSequenceLayer(SPL::BaseEventParser<SPL_VC1::VC1HdrSequenceLayer>* event,
                       SPL::ConsumeInfo* info) override;

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  bool DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info);

  EndpointOutput output_;
  uint32_t frameDuration_ = 0;  // of the probe's sequence layer
};

}  // namespace DMX
