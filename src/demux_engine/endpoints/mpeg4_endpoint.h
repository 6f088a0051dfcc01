// The endpoint of a raw MPEG-4 Part 2 video elementary stream (ISO/IEC 14496-2): the typed stream of the
// input's top-level processor and its only output. After each reset it delivers from the first unit whose
// header parses, and from then on every byte of the input, in spans cut before each video object layer start
// code. Each layer it meets is also shown to its processor's header stage, so that after a restart the planes
// parse against the layer in force. A span's last bytes, where a start code may be cut by the end of the
// span, wait for the next span, and the end of the input sends them. Lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"

namespace DMX {

class DMPEG4Stream : public SPL_MPEG4::MPEG4Stream {
 public:
  // The bytes at the end of a span that are held back: a layer start code beginning there may be
  // incomplete.
  static constexpr uint32_t kHeldBack = 10;

  // The output "MPEG4" with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const SPL_MPEG4::MPEG4StreamDescriptor* descriptor);

  // Every unit that produces an event starts the delivery; the library's handlers do not run.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override;
  // The end of the input: the held-back bytes go out.
  void Drain() override;
  // The header stage of the processor the endpoint lives in; not owned.
  void SetHeaderStage(SPL::BaseParserConsumer* headerStage) { headerStage_ = headerStage; }

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  bool Take(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
            bool startsWithUnit);

  EndpointOutput output_;
  SPL::BaseParserConsumer* headerStage_ = nullptr;
  bool claiming_ = false;
  // The bytes the last OnData held back. They lie in the span of the processor's current call: while the
  // endpoint claims the stream every call hands its span to OnData first, and the final call drains right
  // after it.
  int64_t heldPosition_ = 0;
  const uint8_t* heldData_ = nullptr;
  uint32_t heldSize_ = 0;
};

}  // namespace DMX
