// The typed AAC stream: receives each ADTS frame header from its processor, publishes it to its listeners
// (state 0) and takes the whole frame. Embedded in a processor, or the inner stream of a typed PES stream.
#pragma once

#include <cstdint>

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"

namespace SPL_AAC {

enum class E_AACStreamState : int32_t {
  kHeader = 0,  // an ADTS header was parsed; the event is a BaseEventParser<AACHdr>
};

class AACStream : public SPL::BaseStream,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_AACStreamState> {
 public:
  AACStream() = default;

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  // Frames are taken whole from their header event; routed bytes are not expected.
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  bool OnUnparsedData(int64_t, const uint8_t*, uint32_t) override { return true; }
  void Reset() override {}

  virtual bool OnHeader(const SPL::BaseEventParser<AACHdr>* event, SPL::ConsumeInfo* info);
};

}  // namespace SPL_AAC
