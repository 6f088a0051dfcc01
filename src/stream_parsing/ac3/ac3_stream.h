// The typed stream of AC-3: publishes every sync-frame header and takes the frame, so that the scan steps
// from frame to frame. Embedded in its processor; the engine's AC-3 streams override OnHeader.
#pragma once

#include <cstdint>

#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"

namespace SPL_AC3 {

enum class E_AC3StreamState : int32_t { kHeader = 0 };

class AC3Stream : public SPL::BaseStream,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_AC3StreamState> {
 public:
  AC3Stream() = default;

  // Publishes state 0 with the event and takes the header's frame size.
  virtual bool OnHeader(SPL::BaseEventParser<AC3Hdr>* event, SPL::ConsumeInfo* info) {
    SetState(E_AC3StreamState::kHeader, event);
    info->consumed = event->header->frameSize;
    return true;
  }

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    auto* header = event->As<AC3Hdr>();
    return header ? OnHeader(header, info) : false;
  }
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}
};

}  // namespace SPL_AC3
