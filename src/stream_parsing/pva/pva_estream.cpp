/*
 * Splits PVA packets into a header notification and payload notifications, and for audio also
 * removes the PES header that may open the payload. OnPacket handles the first window and starts
 * progress_; OnData continues from that state and looks for no further headers.
 */
#include "stream_parsing/pva/pva_estream.h"

#include "stream_parsing/ps/ps_pes_packet.h"

namespace SPL_PVA {

PVAEStream::PVAEStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor)
    : BaseStream(key, descriptor) {}

bool PVAEStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* packet = event->As<PVAHdr>()) return OnPacket(packet, info);
  return true;
}

bool PVAEStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  const PVAHdr& header = *event->header;
  // A PVA packet always gives its length; nothing is searched for.
  const uint32_t taken =
      progress_.Start(event->GetPosition(), event->GetData(), event->GetSize(), header.packetLength,
                      header.headerLength, true, SPL_PS::PackSyntax::kMpeg2, this, info);
  uint32_t start = header.headerLength;
  uint32_t size = taken > start ? taken - start : 0;
  if (header.IsAudio()) {
    // Cleared for each audio packet, so a PTS is never carried over to a packet without one; other
    // packets leave it alone.
    audioPts_ = SPL::TIME_NONE;
    SPL_PS::PSPesPacket pes;
    // If no PES header parses, start and size stay as they are and the whole payload is notified.
    // With a headerLength of 8, 208 bytes taken and a 14-byte PES header, start becomes 22 and
    // size 186.
    if (pes.Parse(event->GetData() + start, size, true)) {
      const uint32_t h = pes.GetHeaderLength();
      start += h;
      size = size > h ? size - h : 0;
      if (pes.IsPTSValid()) audioPts_ = pes.GetPTS();
    }
  }
  // Sent after the PES header is read, so audioPts_ already belongs to this packet.
  SetState(E_PVAEStreamState::kPacketHeader, event);
  payload_.Set(event->GetPosition(), event->GetData() + start, size, event->GetFlag());
  SetState(E_PVAEStreamState::kPayload, &payload_);
  return true;
}

bool PVAEStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                        uint8_t flag) {
  if (!progress_.Continue(position, data, size, true, SPL_PS::PackSyntax::kMpeg2, this, info, payload_, flag))
    return false;
  SetState(E_PVAEStreamState::kPayload, &payload_);
  return true;
}

}  // namespace SPL_PVA
