// An elementary stream carried in the core's toy PES layer, end to end through detection: the system
// stream's detector recognises it, finishing builds the format's typed stream, and the stream's payload is
// sent again through that typed stream, whose inner stream's publications are recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "support/mpeg_es_driver.h"
#include "support/stream_parsing_core_toys.h"

namespace vqtest {

struct ToySystemRun {
  bool detected = false;
  size_t typedStreams = 0;
  std::vector<PublishedUnit> units;  // what the typed stream published on the second pass
};

inline ToySystemRun ThroughToySystem(const std::vector<uint8_t>& es, uint8_t streamId, SPL::E_ESType hint,
                                     uint32_t packetPayload, UnitRecorder::SizeOf sizeOf) {
  using Demux = SPL::ParserProcessor<toy::ToyPesParser, toy::ToyPesConsumer, toy::ToySystem>;
  ToySystemRun run;
  Demux demux;
  toy::ToySystem& system = demux.GetStream();
  system.hint = hint;
  const auto pes = toy::Packetise(streamId, es, packetPayload);
  toy::DriveWindowed(demux, pes, {4096});
  run.detected = system.IsDetectionComplete(true);
  system.FinishDetection();
  run.typedStreams = system.streams.size();
  if (run.typedStreams != 1) return run;
  auto* typed = system.streams.begin()->second;
  UnitRecorder recorder(std::move(sizeOf));
  auto* inner = dynamic_cast<SPL::StreamStateHelper*>(typed->GetInnerStream());
  if (!inner) return run;
  inner->AddListener(&recorder);
  demux.Reset();
  toy::DriveWindowed(demux, pes, {1000, 188, 7});
  typed->Drain();
  run.units = recorder.units;
  return run;
}

}  // namespace vqtest
