#include "demux_engine/carriers/pes_carrier.h"

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_stream.h"

namespace DMX {

DPSPESStream::DPSPESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor,
                           DataDispatcher* dispatcher, OutputStream* pin, uint32_t skip)
    : PSPESStream(key, descriptor), dispatcher_(dispatcher), pin_(pin), skip_(skip) {}

bool DPSPESStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  if (!PSPESStream::OnPacket(event, info)) return false;
  if (event->header->IsPTSValid()) pendingTime_ = SPL::PtsToTime(event->header->GetPTS());

  // The elementary stream's own bytes of the packet, behind the substream header.
  const uint8_t* payload = payload_.GetData() + skip_;
  const int64_t payloadLen = int64_t{payload_.GetSize()} - skip_;
  // An output connected as MPEG-2 PES gets the packets whole, from their start code on.
  const uint8_t* data = payload;
  int64_t len = payloadLen;
  if (pin_ && pin_->IsPESOutput()) {
    data = event->GetData();
    len = (event->GetFlag() & kHeaderFromCopy) ? 0 : info->consumed;
  }
  // Nothing yet of this packet's payload: its time waits for the first continuation bytes.
  if (len <= 0) return true;

  // A codec adapter parses the elementary stream only, whatever form the output takes.
  OnPacketStart();
  if (payloadLen > 0) OnPayload(event->GetPosition(), payload, static_cast<uint32_t>(payloadLen), true);
  SPL::RefTime clock = SPL::TIME_NONE;
  if (pendingTime_ != SPL::TIME_NONE) {
    clock = mediaClock_;
    mediaClock_ = SPL::TIME_NONE;
  }
  // The packet's own position, also when the bytes start at its payload.
  dispatcher_->Deliver(pin_, event->GetPosition(), data, static_cast<int32_t>(len), true, pendingTime_,
                       clock);
  pendingTime_ = SPL::TIME_NONE;
  return true;
}

bool DPSPESStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                          uint8_t flag) {
  if (!PSPESStream::OnData(position, data, size, info, flag)) return false;
  if (payload_.GetSize() == 0) return true;  // a pending time waits for bytes to go with
  OnPayload(position, payload_.GetData(), payload_.GetSize(), false);
  dispatcher_->Deliver(pin_, position, payload_.GetData(), static_cast<int32_t>(payload_.GetSize()),
                       pendingTime_ != SPL::TIME_NONE, pendingTime_, SPL::TIME_NONE);
  pendingTime_ = SPL::TIME_NONE;
  return true;
}

void DPSPESStream::Reset() {
  PSPESStream::Reset();
  pendingTime_ = SPL::TIME_NONE;
  mediaClock_ = 0;
}

}  // namespace DMX
