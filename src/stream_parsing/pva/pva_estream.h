// One stream of a PVA stream: turns each packet into a header event and payload chunks for its listeners,
// reading the PES header that leads an audio packet's payload for its PTS. Created by detection or by a
// stream copy; owned by its PVA stream through the ownership graph. The engine's carriers derive from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/ps/ps_packet_span.h"
#include "stream_parsing/pva/pva_header.h"

namespace SPL_PVA {

enum class E_PVAEStreamState : uint32_t {
  kPacketHeader = 0,  // event: the BaseEventParser<PVAHdr>
  kPayload = 1,       // event: the stream's payload event
};

class PVAEStream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<E_PVAEStreamState> {
 public:
  using PacketEvent = SPL::BaseEventParser<PVAHdr>;

  PVAEStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  virtual bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info);
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override { progress_.Reset(); }

  const SPL::BaseEvent& GetPayloadEvent() const { return payload_; }
  // The PTS (90 kHz) of the PES header that leads the current audio packet; TIME_NONE when none.
  int64_t GetAudioPTS() const { return audioPts_; }

 protected:
  int64_t audioPts_ = SPL::TIME_NONE;
  SPL_PS::PacketProgress progress_;
  SPL::BaseEvent payload_;
};

}  // namespace SPL_PVA
