/*
 * Strips the SL header from the start of each PES payload before listeners are notified. OnPacket
 * repeats the base class's steps itself instead of calling NotifyPesPacket, because payload_ has
 * to be moved behind the SL header first.
 */
#include "stream_parsing/ps/ps_pes_stream_sl.h"

#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"

namespace SPL_PS {

PSPESStreamSL::PSPESStreamSL(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor)
    : PSPESStream(key, descriptor) {}

bool PSPESStreamSL::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  ParsePesHeader(event, info);
  const uint32_t h = event->header->GetHeaderLength();
  const uint32_t size = info->consumed > h ? info->consumed - h : 0;
  payload_.Set(event->GetPosition() + h, event->GetData() + h, size, event->GetFlag());
  if (size < 1) return false;

  // Cleared for each packet, so that a packet without a time stamp, or with an unreadable SL
  // header, does not keep the time of the one before.
  time_ = SPL::TIME_NONE;
  SPL_MPEG4::MPEG4HdrSyncLayer sl;
  if (!sl.Parse(payload_.GetData(), size, slConfig_)) return true;
  if (sl.compositionTimeStampFlag) time_ = slConfig_.StampToTime(sl.compositionTimeStamp);
  if (sl.headerLength >= size) return true;
  payload_.Set(payload_.GetPosition() + sl.headerLength, payload_.GetData() + sl.headerLength,
               size - sl.headerLength, payload_.GetFlag());

  SetState(E_PESStreamState::kPesHeader, event);
  SetState(E_PESStreamState::kPayload, &payload_);
  return true;
}

// slConfig_ survives a reset.
void PSPESStreamSL::Reset() {
  PSPESStream::Reset();
  time_ = SPL::TIME_NONE;
}

}  // namespace SPL_PS
