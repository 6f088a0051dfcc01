// The typed stream of H.263 video: publishes every picture event of its processor as its state, for the
// engine's stream (which builds on it) and the navigation parser. Embedded in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/h263/h263_hdr_picture.h"

namespace SPL_H263 {

enum class E_H263StreamState : int32_t { kPicture = 0 };

class H263Stream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<E_H263StreamState> {
 public:
  virtual bool OnPicture(SPL::BaseEventParser<H263HdrPicture>* event, SPL::ConsumeInfo* info) {
    SetState(E_H263StreamState::kPicture, event);
    info->consumed = 1;
    return true;
  }

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    if (auto* e = event->As<H263HdrPicture>()) return OnPicture(e, info);
    return false;
  }
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}
};

}  // namespace SPL_H263
