// The engine's demultiplexers of program, MPEG-1 system and PVA streams: the library's, except that a new
// stream key gets the engine's detector (which creates the stream's output and carrier while detecting),
// the program stream keeps the first and last clock references of the file, and the MPEG-1 system and PVA
// streams copy what they recognised into navigation's own demultiplexer. Embedded by value in the
// top-level processor that the data parser builds; the dispatcher is set right after.
#pragma once

#include "stream_parsing/core/pair_time_position.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/system/ss_system_stream.h"

namespace DMX {

class DataDispatcher;

class DPSProgramStream : public SPL_PS::PSProgramStream {
 public:
  void SetDispatcher(DataDispatcher* dispatcher) { dispatcher_ = dispatcher; }
  DataDispatcher* GetDispatcher() const { return dispatcher_; }

  // Keeps the pack headers of the lowest and highest byte position parsed so far (resets keep them).
  bool OnPackHeader(SPL::BaseEventParser<SPL_PS::PSPackHeader>* event, SPL::ConsumeInfo* info) override;
  // Null without a dispatcher; the detector offers the MPEG-2 PES form of each output.
  SPL_PS::PSDetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) override;

  const SPL::PairTimePosition& GetFirstClock() const { return firstClock_; }
  const SPL::PairTimePosition& GetLastClock() const { return lastClock_; }

 private:
  SPL::PairTimePosition firstClock_;
  SPL::PairTimePosition lastClock_;
  DataDispatcher* dispatcher_ = nullptr;
};

class DSSSystemStream : public SPL_SS::SSSystemStream {
 public:
  void SetDispatcher(DataDispatcher* dispatcher) { dispatcher_ = dispatcher; }
  SPL_SS::SSDetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) override;
  // A fresh library stream of its format for every stream that got an output, whatever the format, so
  // that navigation can analyse each output it is asked to connect.
  void CopyStreamsTo(SPL_SS::SSSystemStream* target);

 private:
  DataDispatcher* dispatcher_ = nullptr;
};

class DStreamPVA : public SPL_PVA::PVAStream {
 public:
  void SetDispatcher(DataDispatcher* dispatcher) { dispatcher_ = dispatcher; }
  // PVA's stream ids name their content: 1 is MPEG video, 2 MPEG audio; other ids without a hint get
  // no detector.
  SPL_PVA::PVADetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) override;
  void CopyStreamsTo(SPL_PVA::PVAStream* target) override;

 private:
  DataDispatcher* dispatcher_ = nullptr;
};

// One pair of a clock reference (SCR or PCR) at position p with time t: the lowest and the highest byte
// position seen are kept.
void KeepClockPair(SPL::PairTimePosition& first, SPL::PairTimePosition& last, int64_t p, SPL::RefTime t);

}  // namespace DMX
