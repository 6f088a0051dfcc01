// The endpoint of a raw H.263 elementary stream (ITU-T H.263): the typed stream of the input's top-level
// processor and its only output. After each reset it delivers from the first picture header that parses, at
// time 0, and then hands every later span to its output unchanged. Lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"

namespace DMX {

class DStreamH263 : public SPL_H263::H263Stream {
 public:
  // The output "H263" with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const SPL_H263::H263StreamDescriptor* descriptor);

  // Every picture starts the delivery; the library's handler does not run.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override { output_.Reset(); }

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  EndpointOutput output_;
};

}  // namespace DMX
