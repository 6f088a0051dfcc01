/*
 * Turns each PES packet into one header notification and one or more payload notifications.
 * OnPacket takes the first window: ParsePesHeader starts progress_ and sets info->consumed, which
 * NotifyPesPacket then reads, so the two must run in that order. Later windows arrive through
 * OnData and, where it does not take them inline, ContinuePacket, with progress_ carrying the
 * packet's state between calls.
 */
#include "stream_parsing/ps/ps_pes_stream.h"

#include "stream_parsing/ps/ps_packet_span.h"

namespace SPL_PS {

PSPESStream::PSPESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor)
    : BaseStream(key, descriptor) {}

bool PSPESStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* pes = event->As<PSPesPacket>()) return OnPacket(pes, info);
  return true;
}

bool PSPESStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  ParsePesHeader(event, info);
  return NotifyPesPacket(event, info);
}

bool PSPESStream::ParsePesHeader(PacketEvent* event, SPL::ConsumeInfo* info) {
  const PSPesPacket& header = *event->header;
  progress_.Start(event->GetPosition(), event->GetData(), event->GetSize(),
                  BoundingLength(header, IsKeyedByPid()), header.GetHeaderLength(), IsKeyedByPid(),
                  PackSyntax::kMpeg2, this, info);
  return true;
}

bool PSPESStream::NotifyPesPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  SetState(E_PESStreamState::kPesHeader, event);
  const uint32_t h = event->header->GetHeaderLength();
  // The header bytes count in consumed: with h at 14 and consumed at 100 the payload is 86 bytes.
  // A window that ends inside the header gives 0, since the unsigned difference would wrap.
  payload_.Set(event->GetPosition() + h, event->GetData() + h, info->consumed > h ? info->consumed - h : 0,
               event->GetFlag());
  SetState(E_PESStreamState::kPayload, &payload_);
  return true;
}

bool PSPESStream::ContinuePacket(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                                 uint8_t flag) {
  if (!progress_.Continue(position, data, size, IsKeyedByPid(), PackSyntax::kMpeg2, this, info, payload_,
                          flag))
    return false;
  SetState(E_PESStreamState::kPayload, &payload_);
  return true;
}

void PSPESStream::Reset() { progress_.Reset(); }

}  // namespace SPL_PS
