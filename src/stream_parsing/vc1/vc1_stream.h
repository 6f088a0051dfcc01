// The typed stream of VC-1: publishes the sequence-layer, entry-point and frame events of its processor as
// its state, for the engine's stream (which builds on it) and the navigation parser. Embedded in its
// processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VC1 {

enum class E_VC1StreamState : int32_t { kEntryPoint = 0, kPictureLayer = 1, kSequenceLayer = 2 };

class VC1Stream : public SPL::BaseStream,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_VC1StreamState> {
 public:
  virtual bool OnEntryPoint(SPL::BaseEventParser<VC1HdrEntryPoint>* event, SPL::ConsumeInfo* info) {
    return Publish(E_VC1StreamState::kEntryPoint, event, info);
  }
  virtual bool OnPictureLayer(SPL::BaseEventParser<VC1HdrPictureLayer>* event, SPL::ConsumeInfo* info) {
    return Publish(E_VC1StreamState::kPictureLayer, event, info);
  }
  virtual bool OnSequenceLayer(SPL::BaseEventParser<VC1HdrSequenceLayer>* event, SPL::ConsumeInfo* info) {
    return Publish(E_VC1StreamState::kSequenceLayer, event, info);
  }

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    if (auto* e = event->As<VC1HdrEntryPoint>()) return OnEntryPoint(e, info);
    if (auto* e = event->As<VC1HdrPictureLayer>()) return OnPictureLayer(e, info);
    if (auto* e = event->As<VC1HdrSequenceLayer>()) return OnSequenceLayer(e, info);
    return false;
  }
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}

 protected:
  bool Publish(E_VC1StreamState state, const SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
    SetState(state, event);
    info->consumed = 1;
    return true;
  }
};

}  // namespace SPL_VC1
