// The typed stream of MPEG audio: publishes every frame header and takes the frame, so that the scan
// steps from frame to frame. Embedded in its processor; the engine's audio streams override OnHeader.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace SPL_AES {

enum class E_AESStreamState : int32_t { kHeader = 0 };

class AESStream : public SPL::BaseStream,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_AESStreamState> {
 public:
  AESStream() = default;

  // Publishes state 0 with the event and takes the header's frame size.
  virtual bool OnHeader(SPL::BaseEventParser<AESHdr>* event, SPL::ConsumeInfo* info) {
    SetState(E_AESStreamState::kHeader, event);
    info->consumed = event->header->frameSize;
    return true;
  }

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    auto* header = event->As<AESHdr>();
    return header ? OnHeader(header, info) : false;
  }
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}
};

}  // namespace SPL_AES
