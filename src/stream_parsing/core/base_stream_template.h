// A typed elementary stream inside a container: a PES-level carrier whose payload drives an embedded
// processor that parses the elementary stream. Listeners attach to the inner stream (GetInnerStream).
// Created through the registering allocation; a child of its system stream.
//
// What a carrier (ESStream) provides: a constructor (const StreamKey&, BaseStreamDetector*), a virtual
// packet handler `bool OnPacket(<its packet event type>*, ConsumeInfo*)` that fills its payload event,
// the consumer operations OnData and Reset, and `GetPayloadEvent()` (a BaseEvent reference or pointer,
// refilled for every payload chunk).
#pragma once

#include <cstdint>
#include <type_traits>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/consume_info.h"

namespace SPL {

namespace detail {
template <class F>
struct PacketHandler;
template <class C, class Event>
struct PacketHandler<bool (C::*)(Event, ConsumeInfo*)> {
  using EventArg = Event;
};

template <class Carrier>
const BaseEvent& PayloadOf(Carrier& carrier) {
  if constexpr (std::is_pointer_v<decltype(carrier.GetPayloadEvent())>) {
    return *carrier.GetPayloadEvent();
  } else {
    return carrier.GetPayloadEvent();
  }
}
}  // namespace detail

template <class Processor, class ESStream>
class BaseStreamTemplate : public ESStream {
  using PacketEvent = typename detail::PacketHandler<decltype(&ESStream::OnPacket)>::EventArg;

 public:
  BaseStreamTemplate(const StreamKey& key, BaseStreamDetector* descriptor) : ESStream(key, descriptor) {
    if constexpr (requires { processor_.GetStream(); }) processor_.GetStream().SetKey(key);
  }

  // The typed stream inside the processor (or the processor itself when it is a stream).
  BaseStream* GetInnerStream() override {
    if constexpr (requires { processor_.GetStream(); }) {
      return &processor_.GetStream();
    } else {
      return &processor_;
    }
  }
  void ReleaseBuffers() override { processor_.ReleaseBuffers(); }
  // The end of the input: the processor parses every unit it still holds.
  void Drain() override { processor_.ProcessFinal(0, nullptr, 0, 0); }

  bool OnPacket(PacketEvent event, ConsumeInfo* info) override {
    if (!ESStream::OnPacket(event, info)) return false;
    Feed(1);
    return true;
  }
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, ConsumeInfo* info,
              uint8_t flag) override {
    if (!ESStream::OnData(position, data, size, info, flag)) return false;
    Feed(0);
    return true;
  }
  void Reset() override {
    processor_.Reset();
    ESStream::Reset();
  }

  virtual Processor* GetProcessor() { return &processor_; }

 private:
  [[gnu::always_inline]] void Feed(uint8_t unitStart) {
    const BaseEvent& payload = detail::PayloadOf(static_cast<ESStream&>(*this));
    processor_.Process(payload.GetPosition(), payload.GetData(), payload.GetSize(), payload.GetFlag(),
                       unitStart);
  }

  Processor processor_;
};

}  // namespace SPL
