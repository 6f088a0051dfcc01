/*
 * Turns MPEG-1 packets into states for listeners. OnPacket starts progress_ on a new packet and
 * announces its header, then its first payload chunk; OnData continues with later bytes. Both
 * reuse payload_, so a listener must not expect a chunk to outlast the next one.
 */
#include "stream_parsing/system/ss_es_stream.h"

namespace SPL_SS {

SSESStream::SSESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor)
    : BaseStream(key, descriptor) {}

bool SSESStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* packet = event->As<SSHdrPacket>()) return OnPacket(packet, info);
  return true;
}

bool SSESStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  const SSHdrPacket& header = *event->header;
  const uint32_t taken =
      progress_.Start(event->GetPosition(), event->GetData(), event->GetSize(), header.GetPacketLength(),
                      header.headerLength, false, SPL_PS::PackSyntax::kMpeg1, this, info);
  SetState(E_ESStreamState::kPacketHeader, event);
  // With a 12-byte header and 2000 bytes taken, the chunk holds 1988 bytes; when nothing beyond
  // the header was taken, listeners still get a chunk, of size 0.
  const uint32_t h = header.headerLength;
  // The first payload chunk reports the packet's own position.
  payload_.Set(event->GetPosition(), event->GetData() + h, taken > h ? taken - h : 0, event->GetFlag());
  SetState(E_ESStreamState::kPayload, &payload_);
  return true;
}

bool SSESStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                        uint8_t flag) {
  if (!progress_.Continue(position, data, size, false, SPL_PS::PackSyntax::kMpeg1, this, info, payload_,
                          flag))
    return false;
  SetState(E_ESStreamState::kPayload, &payload_);
  return true;
}

}  // namespace SPL_SS
