// Runs transport streams through the library's packet layer in tests: a transport stream whose PID streams
// reassemble each PES packet as it arrives (its first packet's position, PTS and payload), and a driver that
// presents a file in chunks of given sizes under the processor's caller contract, with the final pass.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ts/ts_stream_pid_base.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace vqtest {

struct PesRecord {
  int64_t position = 0;  // the position of the sync byte of the packet that started it
  std::optional<int64_t> pts;
  std::vector<uint8_t> bytes;  // the whole PES packet as reassembled
  uint32_t payloadSize = 0;    // without the PES header
  bool discontinuity = false;
};

class RecordingPIDStream : public SPL::BaseRelation, public SPL_TS::TSStreamPIDBase {
 public:
  // packetPosition: where the transport stream keeps the position of the packet it hands on.
  RecordingPIDStream(uint16_t pid, uint16_t program, uint8_t type, uint32_t override,
                     const int64_t* packetPosition)
      : SPL_TS::TSStreamPIDBase(pid, program, type, override), packetPosition(packetPosition) {}
  bool OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool IsDetectionComplete(bool) override { return !packets.empty(); }
  void FinishDetection() override { ++finished; }
  void Reset() override { ++resets; }
  void Drain() override { Close(); }

  std::vector<PesRecord> packets;  // closed PES packets
  int finished = 0, resets = 0;

 private:
  void Close();
  std::optional<PesRecord> open;
  const int64_t* packetPosition;
};

class RecordingTransportStream : public SPL_TS::TSTransportStream {
 public:
  SPL_TS::TSStreamPIDBase* CreateStreamPID(uint16_t pid, uint16_t program, uint8_t type,
                                           uint32_t override) override;
  bool OnPacket(SPL::BaseEventParser<SPL_TS::TSPacketHdr>* event, SPL::ConsumeInfo* info) override {
    packetPosition = event->GetPosition();
    return SPL_TS::TSTransportStream::OnPacket(event, info);
  }
  void OnPCR(int64_t, uint64_t base) override { pcrs.push_back(base); }
  RecordingPIDStream* Find(uint16_t pid) const;
  std::map<uint16_t, RecordingPIDStream*> streams;
  std::vector<uint64_t> pcrs;
  int created = 0;

 private:
  int64_t packetPosition = 0;
};

using TsProcessor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                         SPL_TS::TSTransportStreamParserConsumer, RecordingTransportStream>;

void SetPacketSize(TsProcessor& processor, uint8_t size);

// Presents data in chunks of the sizes given in turn (repeating the last), keeping what the processor did
// not take in front of the next chunk, and ends with the final pass (which drains the stream).
void FeedInChunks(SPL::ParserProcessorBase& processor, const std::vector<uint8_t>& data,
                  const std::vector<uint32_t>& chunkSizes);

// Every 188-byte packet of a 188-byte stream followed by 16 bytes of parity.
std::vector<uint8_t> To204(const std::vector<uint8_t>& ts188);

}  // namespace vqtest
