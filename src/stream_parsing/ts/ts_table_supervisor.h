// Decides which PIDs carry program-specific information, reassembles their sections, and keeps the current
// PAT, the last PMT of every program, the initial object descriptor of MPEG-4 programs and the object
// descriptors received so far. The base of the transport stream, which is told of every accepted table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_iod.h"
#include "stream_parsing/ts/ts_packet_hdr.h"
#include "stream_parsing/ts/ts_section_14496.h"
#include "stream_parsing/ts/ts_table.h"
#include "stream_parsing/ts/ts_table_pat.h"
#include "stream_parsing/ts/ts_table_pmt.h"

namespace SPL_TS {

class TSTableSupervisor {
 public:
  enum class PsiKind : uint32_t { kNone = 0, kPMT = 1, kObjectDescriptors = 2 };
  struct PsiPid {
    PsiKind kind = PsiKind::kNone;
    int32_t count = 0;  // PMT sections accepted on the PID
  };
  using ProgramMap = std::map<uint16_t, std::unique_ptr<TSTablePMT>>;

  TSTableSupervisor();
  TSTableSupervisor(const TSTableSupervisor&) = delete;
  TSTableSupervisor& operator=(const TSTableSupervisor&) = delete;
  virtual ~TSTableSupervisor();

  // Inline, since it is asked once per packet: nearly every packet is of a PID that no table names.
  bool IsPsiPacket(const SPL::BaseEventParser<TSPacketHdr>* event) {
    return IsPsiPid(event->header->GetPID());
  }
  bool IsPsiPid(uint16_t pid) {
    if (pid == kPATPID) return true;
    if (IsFixedPMTPID(pid)) {
      if (psiPids[pid].kind == PsiKind::kNone) psiPids[pid].kind = PsiKind::kPMT;
      return true;
    }
    return psiPids[pid].kind != PsiKind::kNone && currentPAT.IsValid();
  }
  // Collects the packet's section bytes; true when a section was completed and accepted. data and size are
  // set to the packet's section data, for a PID stream that exists on the same PID.
  bool OnPacket(const SPL::BaseEventParser<TSPacketHdr>* event, const uint8_t** data, uint32_t* size);

  // Every accepted section, a repetition included; a repeated PMT is handed over as the kept copy itself.
  virtual void OnPAT(const TSTablePAT& pat);
  virtual void OnPMT(const TSTablePMT& pmt);

  const TSTablePMT::StreamEntry* FindPMTEntry(uint16_t PID) const;
  uint16_t FindProgramNumber(uint16_t PID) const;

  const TSTablePAT& GetCurrentPAT() const { return currentPAT; }
  const ProgramMap& GetPrograms() const { return programs; }
  const PsiPid& GetPsiPid(uint16_t PID) const { return psiPids[PID & 0x1FFF]; }
  bool IsPsiPid(uint16_t PID) const { return GetPsiPid(PID).kind != PsiKind::kNone; }
  int32_t GetMaxPMTCount() const { return maxPMTCount; }
  const SPL_MPEG4::MPEG4DescriptorIOD& GetIOD() const { return iod; }
  const TSSection14496& GetObjectDescriptors() const { return objectDescriptors; }
  // Grows whenever a table changes what a PID stream could be made of: a PMT that differs from the kept
  // one, or new object descriptors. Lets the transport stream remember a refusal until then.
  uint32_t GetTablesGeneration() const { return tablesGeneration + objectDescriptors.GetGeneration(); }

 private:
  static constexpr uint16_t kPATPID = 0x0000;
  // PIDs that carry PMT sections whether or not a PAT names them (ISO/IEC 13818-1, table 2-3 and ATSC
  // A/65).
  static constexpr uint16_t kFixedPMTFirst = 0x1FC8;
  static constexpr uint16_t kFixedPMTLast = 0x1FCF;
  static bool IsFixedPMTPID(uint16_t pid) { return pid >= kFixedPMTFirst && pid <= kFixedPMTLast; }

  TSTable* CollectorFor(uint16_t PID);
  bool OnSection(uint16_t PID, PsiKind kind, const uint8_t* section, uint32_t size);
  bool OnPATSection(const uint8_t* section, uint32_t size);
  bool OnPMTSection(uint16_t PID, const uint8_t* section, uint32_t size);
  bool OnObjectDescriptorSection(uint16_t PID, const uint8_t* section, uint32_t size);
  void EnterObjectDescriptorPIDs(const TSTablePMT& pmt);

  TSTablePAT currentPAT;
  ProgramMap programs;
  TSSection14496 objectDescriptors;
  SPL_MPEG4::MPEG4DescriptorIOD iod;
  std::array<PsiPid, kPIDCount> psiPids;
  std::array<std::unique_ptr<TSTable>, kPIDCount> collectors;  // one per PSI PID, made on its first section
  TSTablePAT collectingPAT;
  TSTablePMT scratchPMT;  // where a changed PMT is parsed before it is handed over
  int32_t maxPMTCount = 0;
  uint32_t tablesGeneration = 0;
};

}  // namespace SPL_TS
