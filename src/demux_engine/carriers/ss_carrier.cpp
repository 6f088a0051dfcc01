/*
 * Turns each parsed packet into one dispatcher call. The library's OnPacket runs first because it
 * reads the packet whose bytes Deliver then takes from payload_; if it returns false, nothing is
 * sent.
 */
#include "demux_engine/carriers/ss_carrier.h"

#include "demux_engine/dispatch/data_dispatcher.h"

namespace DMX {

template <class LibraryStream>
void DPacketCarrier<LibraryStream>::Deliver(int64_t position, bool hasTime, SPL::RefTime time) {
  const SPL::BaseEvent& payload = this->payload_;
  dispatcher_->Deliver(pin_, position, payload.GetData(), static_cast<int32_t>(payload.GetSize()), hasTime,
                       time, SPL::TIME_NONE);
}

// The template's Deliver is defined only in this source, so both instantiations the header
// declares extern must be made here.
template class DPacketCarrier<SPL_SS::SSESStream>;
template class DPacketCarrier<SPL_PVA::PVAEStream>;

bool DSSESStream::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  if (!SSESStream::OnPacket(event, info)) return false;
  const SPL_SS::SSHdrPacket& header = *event->header;
  const SPL::RefTime time =
      header.ptsPresent ? SPL::PtsToTime(static_cast<int64_t>(header.pts)) : SPL::TIME_NONE;
  // True even when the packet has no PTS; time is then TIME_NONE.
  Deliver(event->GetPosition(), true, time);
  return true;
}

bool DStreamEPVA::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  if (!PVAEStream::OnPacket(event, info)) return false;
  const SPL_PVA::PVAHdr& header = *event->header;
  SPL::RefTime time = SPL::TIME_NONE;
  if (audioPts_ != SPL::TIME_NONE)
    time = SPL::PtsToTime(audioPts_);
  else if (header.ptsFlag)
    time = SPL::PtsToTime(static_cast<int64_t>(header.pts));
  Deliver(event->GetPosition(), true, time);
  return true;
}

}  // namespace DMX
