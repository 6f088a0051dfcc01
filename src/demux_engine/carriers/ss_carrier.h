// The engine's carriers of one stream of an MPEG-1 system stream (DSSESStream) and of a PVA stream
// (DStreamEPVA): each packet's payload goes out whole through the data dispatcher, its first bytes stamped
// with the packet's PTS. They call no payload hook and pass no media clock: a codec adapter over them
// delivers exactly as they do. Created by the stream detector during detection; children of their system
// stream in the ownership graph.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/pva/pva_estream.h"
#include "stream_parsing/system/ss_es_stream.h"

namespace DMX {

class DataDispatcher;
class OutputStream;

// The shared half of the two: the output and the dispatcher, and the delivery of a packet's payload.
template <class LibraryStream>
class DPacketCarrier : public LibraryStream {
 public:
  using PacketEvent = typename LibraryStream::PacketEvent;

  // skip is accepted for the detector's sake and not used: these layers carry no DVD substreams.
  DPacketCarrier(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
                 OutputStream* pin, uint32_t /*skip*/)
      : LibraryStream(key, descriptor), dispatcher_(dispatcher), pin_(pin) {}

  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override {
    if (!LibraryStream::OnData(position, data, size, info, flag)) return false;
    Deliver(position, false, SPL::TIME_NONE);
    return true;
  }

  // The hooks of the program-stream carrier, for the codec adapters' sake; these carriers call neither.
  virtual void OnPayload(int64_t /*position*/, const uint8_t* /*data*/, uint32_t /*len*/,
                         bool /*packetStart*/) {}
  virtual void OnPacketStart() {}

  void SetMediaClock(SPL::RefTime clock) { mediaClock_ = clock; }
  SPL::RefTime GetMediaClock() const { return mediaClock_; }
  OutputStream* GetPin() const { return pin_; }
  // The output is made after its carrier, which is then handed it.
  void SetPin(OutputStream* pin) { pin_ = pin; }

 protected:
  void Deliver(int64_t position, bool hasTime, SPL::RefTime time);

  DataDispatcher* dispatcher_;
  OutputStream* pin_;
  SPL::RefTime mediaClock_ = 0;  // where an adapter would leave its clock; never passed on
};

class DSSESStream : public DPacketCarrier<SPL_SS::SSESStream> {
 public:
  using DPacketCarrier::DPacketCarrier;
  bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) override;
};

class DStreamEPVA : public DPacketCarrier<SPL_PVA::PVAEStream> {
 public:
  using DPacketCarrier::DPacketCarrier;
  // An audio packet is stamped with the PTS of the PES header that leads its payload, else with the PVA
  // header's.
  bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) override;
};

extern template class DPacketCarrier<SPL_SS::SSESStream>;
extern template class DPacketCarrier<SPL_PVA::PVAEStream>;

}  // namespace DMX
