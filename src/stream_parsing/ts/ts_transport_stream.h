// The transport-stream demultiplexer (ISO/IEC 13818-1, 2.4.3): checks continuity, gives PSI packets to its
// table supervisor, creates one PID stream for each elementary stream a PMT announces, and hands the payload
// of every other packet to the PID stream of its PID, found in a flat table. The top-level stream of a
// transport-stream processor; the engine derives its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/ts/ts_packet_hdr.h"
#include "stream_parsing/ts/ts_stream_pid_base.h"
#include "stream_parsing/ts/ts_table_supervisor.h"

namespace SPL_TS {

enum class E_TransportStreamState : int32_t {
  kPacket = 0,            // a transport packet arrived; notified before anything else is done with it
  kStreamRegistered = 4,  // a PID stream was registered and is the current stream
  kPAT = 5,               // a PAT section was accepted
  kPMT = 6,               // a PMT section was accepted
  // A packet whose payload_unit_start_indicator is set, told right after kPacket and with its event, to
  // the listeners that ask for it: one that wants only these is not called for every packet.
  kUnitStart = 7,
};

class TSTransportStream : public SPL::BaseStream,
                          public SPL::BaseEventConsumer,
                          public SPL::StreamState<E_TransportStreamState>,
                          public TSTableSupervisor {
 public:
  // A PMT that some program never sent is given up once another PMT has come this many times.
  static constexpr int32_t kPMTPatience = 10;

  TSTransportStream();
  ~TSTransportStream() override;

  void RemoveChild(SPL::BaseRelation* child) override;
  void ReleaseBuffers() override;
  void Drain() override;
  virtual bool IsDetectionComplete(bool force);
  virtual void FinishDetection();
  virtual void RegisterStream(TSStreamPIDBase* stream);
  // The packet nearly every one is, a continuation of a known PID's payload without adaptation field and
  // in counter order, is given on here as the general path (OnPacketInFull) would give it, by code that
  // calls nothing but the PID stream at its end and so keeps no registers; every other packet, and every
  // packet while a listener follows them, takes the general path.
  virtual bool OnPacket(SPL::BaseEventParser<TSPacketHdr>* event, SPL::ConsumeInfo* info) {
    const TSPacketHdr& header = *event->header;
    const uint16_t pid = header.GetPID();
    TSStreamPIDBase* const stream = pidStreams[pid];
    const uint8_t counter = header.GetContinuityCounter();
    uint8_t& stored = counters[pid];
    if (!header.IsPayloadUnitStart() && header.GetAdaptationFieldControl() == kPayloadOnly && stream &&
        stored != kNoCounter && ((stored + 1) & 0x0F) == counter &&
        TSPacketHdr::ClassOf(pid) == PIDClass::kOrdinary && !IsPsiPid(pid) &&
        !Wants(static_cast<int32_t>(E_TransportStreamState::kPacket))) {
      SetState(E_TransportStreamState::kPacket, event);
      stored = counter;
      info->consumed = header.packetSize;
      return stream->OnPayload(event->GetPosition() + kHeaderOnly, event->GetData() + kHeaderOnly,
                               kPacketSize - kHeaderOnly, 0);
    }
    return OnPacketInFull(event, info);
  }
  // Every packet whose adaptation field carries a PCR, a duplicate too (ISO/IEC 13818-1, 2.4.3.3: its PCR
  // is valid): the packet's byte position and the 33-bit base, 90 kHz.
  virtual void OnPCR(int64_t /*position*/, uint64_t /*pcrBase*/) {}
  virtual TSStreamPIDBase* CreateStreamPID(uint16_t PID, uint16_t program_number, uint8_t stream_type,
                                           uint32_t typeOverride);
  virtual bool IsSupportedStreamType(uint8_t stream_type, const TSTablePMTDescriptors& kinds);

  // Inline, so that the processor's call for every packet reaches OnPacket directly.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override {
    auto* packet = event->As<TSPacketHdr>();
    return packet ? OnPacket(packet, info) : false;
  }
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  // Forgets the continuity counters; the PID streams are reset and kept, the tables stay.
  void Reset() override;

  void OnPAT(const TSTablePAT& pat) override;
  void OnPMT(const TSTablePMT& pmt) override;

  TSStreamPIDBase* FindPIDStream(uint16_t PID) const { return pidStreams[PID & 0x1FFF]; }
  TSStreamPIDBase* GetCurrentStream() const { return current; }
  // The PIDs that have a stream, ascending.
  const std::vector<uint16_t>& GetStreamPIDs() const { return streamPIDs; }

  enum class Continuity : uint8_t { kInOrder = 0, kGap = 1, kDuplicate = 2 };
  // ISO/IEC 13818-1, 2.4.3.3: a counter equal to the last one of its PID is a duplicate, unless the
  // packet's discontinuity_indicator says that the counter may be anything. Inline: once per packet.
  Continuity CheckContinuity(const TSPacketHdr& header) { return CheckContinuity(header, header.GetPID()); }
  Continuity CheckContinuity(const TSPacketHdr& header, uint16_t pid) {
    if (pid == kNullPID) return Continuity::kInOrder;
    uint8_t& stored = counters[pid];
    const uint8_t old = stored;
    const uint8_t counter = header.GetContinuityCounter();
    stored = counter;
    if (old == kNoCounter) return Continuity::kInOrder;
    if (old == counter) return header.IsDiscontinuity() ? Continuity::kGap : Continuity::kDuplicate;
    return ((old + 1) & 0x0F) == counter ? Continuity::kInOrder : Continuity::kGap;
  }
  TSStreamPIDBase* AddPIDStream(uint16_t PID);

 protected:
  // Any packet, by the general path; what the inline path of OnPacket must match.
  bool OnPacketInFull(SPL::BaseEventParser<TSPacketHdr>* event, SPL::ConsumeInfo* info);

 private:
  static constexpr uint8_t kNoCounter = 0xFF;
  // adaptation_field_control '01' (ISO/IEC 13818-1, 2.4.3.3): payload only, behind the 4-byte header.
  static constexpr uint8_t kPayloadOnly = 1;
  static constexpr uint32_t kHeaderOnly = 4;

  std::array<TSStreamPIDBase*, kPIDCount> pidStreams{};
  std::array<uint8_t, kPIDCount> counters{};
  // The tables' generation (plus one) at which a PID last got no stream: asking again before the tables
  // change would give the same answer, so a packet of an unsupported PID costs one comparison.
  std::array<uint32_t, kPIDCount> refusedAt{};
  std::vector<uint16_t> streamPIDs;
  TSStreamPIDBase* current = nullptr;
};

}  // namespace SPL_TS
