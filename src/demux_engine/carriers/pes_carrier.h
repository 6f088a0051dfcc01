// The engine's carrier of one PES stream of a program stream or of a transport PID: it parses nothing and
// hands every piece of payload, the first bytes of each packet stamped with the packet's PTS, to its output
// through the data dispatcher. A codec adapter derived from it sees the same bytes first (OnPayload) and
// leaves its media clock here, which goes out with the next delivery that carries a PTS. Created by the
// stream detector during detection; a child of its system stream in the ownership graph.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/ps/ps_pes_stream.h"

namespace DMX {

class DataDispatcher;
class OutputStream;

class DPSPESStream : public SPL_PS::PSPESStream {
 public:
  // skip: the DVD substream header bytes dropped from the start of every packet's payload (4 for AC-3, 7
  // for LPCM, 1 for subpictures, 0 otherwise); not dropped for an output connected as MPEG-2 PES.
  // A flag of the packet event: its bytes are a copy of a PES header that the transport packets cut, not
  // the input's own, and no output may be handed them. The event then holds the header alone: the packet's
  // payload follows as continuation bytes from the input. An output connected as MPEG-2 PES cannot have
  // that packet whole, so it gets none of it.
  static constexpr uint8_t kHeaderFromCopy = 0x80;

  DPSPESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
               OutputStream* pin, uint32_t skip);

  bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  // Forgets the pending time and the packet in progress; the media clock starts again at 0.
  void Reset() override;

  // For the codec adapters: the elementary-stream bytes about to be delivered (packetStart for those that
  // come with the packet's header; without the PES header also when the output takes whole packets), right
  // before they are; OnPacketStart comes just before OnPayload at a packet start.
  virtual void OnPayload(int64_t /*position*/, const uint8_t* /*data*/, uint32_t /*len*/,
                         bool /*packetStart*/) {}
  virtual void OnPacketStart() {}

  // Where an adapter leaves its running clock (100 ns); TIME_NONE once it has gone out with a PTS.
  void SetMediaClock(SPL::RefTime clock) { mediaClock_ = clock; }
  SPL::RefTime GetMediaClock() const { return mediaClock_; }
  OutputStream* GetPin() const { return pin_; }
  // The output is made after its carrier, which is then handed it.
  void SetPin(OutputStream* pin) { pin_ = pin; }
  uint32_t GetSkip() const { return skip_; }

 protected:
  DataDispatcher* dispatcher_;
  OutputStream* pin_;
  SPL::RefTime pendingTime_ = SPL::TIME_NONE;
  uint32_t skip_;
  SPL::RefTime mediaClock_ = 0;

 private:
  // Passes over the first owed bytes of [data, data + len): what is left of the packet's PES header and of
  // its substream header when the window or the transport packets cut them.
  void PassOwed(const uint8_t*& data, int64_t& len);
  // The packet's first bytes to go out: its time (also none) and the media clock go with them.
  void DeliverPacketStart(int64_t position, const uint8_t* data, int64_t len);

  uint32_t owed_ = 0;            // bytes of the current packet still before its elementary stream
  bool startPending_ = false;    // none of the current packet's bytes has gone out yet
  bool droppingPacket_ = false;  // the current packet goes to no output (its header came from a copy)
};

}  // namespace DMX
