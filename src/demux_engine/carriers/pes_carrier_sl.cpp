#include "demux_engine/carriers/pes_carrier_sl.h"

#include "demux_engine/dispatch/data_dispatcher.h"
#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"

namespace DMX {

DPSPESStreamSL::DPSPESStreamSL(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor,
                               DataDispatcher* dispatcher, OutputStream* pin, uint32_t skip,
                               const SPL_MPEG4::MPEG4DescriptorSLConfig& slConfig)
    : DPSPESStream(key, descriptor, dispatcher, pin, skip), slConfig_(slConfig) {}

bool DPSPESStreamSL::OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) {
  // The library stream reads the PES packet; the plain carrier's delivery is what this one replaces.
  if (!PSPESStream::OnPacket(event, info)) return false;  // NOLINT(bugprone-parent-virtual-call)
  const int64_t len = int64_t{payload_.GetSize()} - skip_;
  if (len <= 0) return true;
  const uint8_t* data = payload_.GetData() + skip_;

  SPL_MPEG4::MPEG4HdrSyncLayer sl;
  if (!sl.Parse(data, static_cast<uint32_t>(len), slConfig_)) return true;
  const SPL::RefTime time =
      sl.compositionTimeStampFlag ? slConfig_.StampToTime(sl.compositionTimeStamp) : SPL::TIME_NONE;
  // A header that the configuration makes as long as the payload, or longer, leaves nothing to deliver.
  if (len > int64_t{sl.headerLength}) {
    dispatcher_->Deliver(pin_, event->GetPosition(), data + sl.headerLength,
                         static_cast<int32_t>(len - sl.headerLength), true, time, SPL::TIME_NONE);
  }
  return true;
}

}  // namespace DMX
