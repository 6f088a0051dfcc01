#include "demux_engine/carriers/pes_carrier.h"

#include <algorithm>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_stream.h"

namespace DMX {

DPSPESStream::DPSPESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor,
                           DataDispatcher* dispatcher, OutputStream* pin, uint32_t skip)
    : PSPESStream(key, descriptor), dispatcher_(dispatcher), pin_(pin), skip_(skip) {}

bool DPSPESStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  if (!PSPESStream::OnPacket(event, info)) return false;
  if (event->header->IsPTSValid()) pendingTime_ = SPL::PtsToTime(event->header->GetPTS());
  startPending_ = true;

  // The elementary stream's own bytes of the packet, behind its PES header and substream header; what the
  // window holds of neither is passed over in the bytes that follow.
  const uint32_t header = event->header->GetHeaderLength();
  owed_ = skip_ + (info->consumed < header ? header - info->consumed : 0);
  const uint8_t* payload = payload_.GetData();
  int64_t payloadLen = payload_.GetSize();
  PassOwed(payload, payloadLen);
  // An output connected as MPEG-2 PES gets the packets whole, from their start code on, or not at all.
  const uint8_t* data = payload;
  int64_t len = payloadLen;
  droppingPacket_ = false;
  if (pin_ && pin_->IsPESOutput()) {
    droppingPacket_ = (event->GetFlag() & kHeaderFromCopy) != 0;
    data = event->GetData();
    len = droppingPacket_ ? 0 : info->consumed;
    if (droppingPacket_) pendingTime_ = SPL::TIME_NONE;
  }
  // Nothing yet of this packet's payload: its time waits for the first continuation bytes.
  if (len <= 0) return true;

  // A codec adapter parses the elementary stream only, whatever form the output takes.
  OnPacketStart();
  if (payloadLen > 0) OnPayload(event->GetPosition(), payload, static_cast<uint32_t>(payloadLen), true);
  // The packet's own position, also when the bytes start at its payload.
  DeliverPacketStart(event->GetPosition(), data, len);
  return true;
}

bool DPSPESStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                          uint8_t flag) {
  if (!PSPESStream::OnData(position, data, size, info, flag)) return false;
  const uint8_t* stream = payload_.GetData();
  int64_t streamLen = payload_.GetSize();
  if (owed_ != 0) PassOwed(stream, streamLen);
  if (streamLen > 0) OnPayload(position, stream, static_cast<uint32_t>(streamLen), false);
  if (droppingPacket_) return true;
  const bool whole = pin_ && pin_->IsPESOutput();
  const uint8_t* out = whole ? payload_.GetData() : stream;
  const int64_t len = whole ? int64_t{payload_.GetSize()} : streamLen;
  if (len <= 0) return true;  // a pending time waits for bytes to go with
  if (startPending_) {
    DeliverPacketStart(position, out, len);
  } else {
    dispatcher_->DeliverUntimed(pin_, position, out, static_cast<int32_t>(len));
  }
  return true;
}

void DPSPESStream::PassOwed(const uint8_t*& data, int64_t& len) {
  const uint32_t passed = static_cast<uint32_t>(std::clamp<int64_t>(len, 0, owed_));
  owed_ -= passed;
  data += passed;
  len -= passed;
}

void DPSPESStream::DeliverPacketStart(int64_t position, const uint8_t* data, int64_t len) {
  SPL::RefTime clock = SPL::TIME_NONE;
  if (pendingTime_ != SPL::TIME_NONE) {
    clock = mediaClock_;
    mediaClock_ = SPL::TIME_NONE;
  }
  dispatcher_->Deliver(pin_, position, data, static_cast<int32_t>(len), true, pendingTime_, clock);
  pendingTime_ = SPL::TIME_NONE;
  startPending_ = false;
}

void DPSPESStream::Reset() {
  PSPESStream::Reset();
  pendingTime_ = SPL::TIME_NONE;
  mediaClock_ = 0;
  owed_ = 0;
  startPending_ = false;
  droppingPacket_ = false;
}

}  // namespace DMX
