// The engine's transport-stream demultiplexer and its PID streams. DTSTransportStream creates engine PID
// streams for the PMT's elementary PIDs, keeps the first and last PCR of the file by byte position, and
// copies the detected layout into navigation's transport stream. DTSStreamPID is the PES layer of one PID:
// an engine program stream keyed by PID whose new stream gets the engine's detector, with a hint from the
// PMT stream_type. DTSStreamPIDSL carries an MPEG-4 SL-packetised stream (stream_type 0x12, 0x13): no
// detection; its H.264 or AAC output is built from the stream's ES_Descriptor when detection finishes.
// The transport stream is embedded in the top-level processor; the PID streams are its children.
#pragma once

#include <array>
#include <cstdint>

#include "demux_engine/carriers/program_stream.h"
#include "stream_parsing/core/pair_time_position.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/ts/ts_stream_pid_base.h"
#include "stream_parsing/ts/ts_transport_stream.h"

namespace SPL {
class BaseNotify;
}

namespace DMX {

class DataDispatcher;

class DTSStreamPID : public DPSProgramStream, public SPL_TS::TSStreamPIDBase {
 public:
  DTSStreamPID(DataDispatcher* dispatcher, uint16_t PID, uint16_t program_number, uint8_t stream_type,
               uint32_t typeOverride);

  // Every PES packet of the PID maps to one stream, whatever its stream_id.
  void MakeKey(SPL::StreamKey& key) override;
  SPL_PS::PSDetector* OnNewStream(const SPL::StreamKey& key) override;
  // The hint of stream-type detection for a new stream of this PID (the later rules win): by stream_id,
  // by the PMT stream_type, by the PMT's type override.
  SPL::E_ESType HintFor(const SPL::StreamKey& key) const;

  // A PES header that the packet cuts is completed from the following packets of the PID first, in a copy
  // that only the parse reads: the packet's payload goes on from the input; one that does not parse is
  // dropped with the bytes up to the next unit start.
  bool OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool IsDetectionComplete(bool force) override { return DPSProgramStream::IsDetectionComplete(force); }
  void FinishDetection() override { DPSProgramStream::FinishDetection(); }
  void Reset() override {
    headerBytes_ = 0;
    refused_ = false;
    DPSProgramStream::Reset();
  }
  void ReleaseBuffers() override { DPSProgramStream::ReleaseBuffers(); }
  void Drain() override { DPSProgramStream::Drain(); }

 protected:
  DataDispatcher* pidDispatcher_;

 private:
  [[gnu::noinline]] bool CompleteCutHeader(int64_t position, const uint8_t* data, uint32_t size,
                                           uint8_t discontinuity);
  bool DeliverUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity);

  // The longest PES header (9 bytes, 255 of optional fields and stuffing) and the packet's payload it was
  // cut from.
  static constexpr uint32_t kMaxHeader = 9 + 255;
  std::array<uint8_t, kMaxHeader + 188> header_{};
  uint32_t headerBytes_ = 0;  // collected so far; 0 when no header is being collected
  int64_t headerPosition_ = 0;
  uint8_t headerFlag_ = 0;
  bool refused_ = false;                      // the last unit start was no PES packet: its bytes go nowhere
  std::array<uint8_t, kMaxHeader> mended_{};  // a header whose PES_packet_length is read as not given
};

class DTSStreamPIDSL : public DTSStreamPID {
 public:
  DTSStreamPIDSL(DataDispatcher* dispatcher, uint16_t PID, uint16_t program_number, uint8_t stream_type,
                 const SPL_MPEG4::MPEG4DescriptorES& es);

  // Packets that arrive before the output exists are dropped.
  SPL_PS::PSDetector* CreateDetector(const SPL::StreamKey&, SPL::E_ESType) override { return nullptr; }
  bool IsDetectionComplete(bool) override { return true; }
  // Builds the H.264 (visual) or AAC (audio) output and its SL carrier.
  void FinishDetection() override;

  const SPL_MPEG4::MPEG4DescriptorES& GetESDescriptor() const { return esDescriptor_; }

 private:
  void CreateVisualOutput();
  void CreateAudioOutput();

  SPL_MPEG4::MPEG4DescriptorES esDescriptor_;
};

class DTSTransportStream : public SPL_TS::TSTransportStream {
 public:
  void SetDispatcher(DataDispatcher* dispatcher) { dispatcher_ = dispatcher; }

  // Keeps the PCR-bearing packets of the lowest and the highest byte position seen (resets keep them).
  void OnPCR(int64_t position, uint64_t pcrBase) override;
  // Null without a dispatcher, and for an SL stream whose SL_descriptor or ES_Descriptor is missing.
  SPL_TS::TSStreamPIDBase* CreateStreamPID(uint16_t PID, uint16_t program_number, uint8_t stream_type,
                                           uint32_t typeOverride) override;
  // A library PID stream in target for each engine PID stream, with the streams it detected and listener
  // on its program stream.
  void CreateNavStreams(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener);

  const SPL::PairTimePosition& GetFirstClock() const { return firstClock_; }
  const SPL::PairTimePosition& GetLastClock() const { return lastClock_; }

 private:
  SPL::PairTimePosition firstClock_;
  SPL::PairTimePosition lastClock_;
  DataDispatcher* dispatcher_ = nullptr;
};

}  // namespace DMX
