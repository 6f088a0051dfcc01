/*
 * Feeds the packets of PSI PIDs into one collector per PID and acts on each section that becomes
 * complete. A PAT marks the PIDs it names for PMT sections, a PMT is kept by program number, and a
 * PMT with SL streams can mark further PIDs for object descriptors. psiPids holds these marks and
 * selects how OnSection treats a section. A PAT or PMT section equal to a kept one skips parsing
 * but is still handed to OnPAT or OnPMT.
 */
#include "stream_parsing/ts/ts_table_supervisor.h"

#include <algorithm>
#include <new>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"

namespace SPL_TS {

namespace {

constexpr uint8_t kStuffing = 0xFF;

bool IsSLStreamType(uint8_t type) {
  return type == static_cast<uint8_t>(StreamType::kSLPacketisedPES) ||
         type == static_cast<uint8_t>(StreamType::kSLPacketisedSections);
}

}  // namespace

TSTableSupervisor::TSTableSupervisor() = default;
TSTableSupervisor::~TSTableSupervisor() = default;

TSTable* TSTableSupervisor::CollectorFor(uint16_t pid) {
  // The PAT is collected in the same table that parses it, so a copy of collectingPAT brings its
  // section bytes along.
  if (pid == kPATPID) return &collectingPAT;
  if (!collectors[pid]) collectors[pid].reset(new (std::nothrow) TSTable);
  return collectors[pid].get();
}

// ISO/IEC 13818-1, 2.4.4.1-2: in a packet with payload_unit_start_indicator the pointer_field counts the
// bytes that end the section in progress; new sections follow it, one after another, until stuffing.
bool TSTableSupervisor::OnPacket(const SPL::BaseEventParser<TSPacketHdr>* event, const uint8_t** data,
                                 uint32_t* size) {
  const TSPacketHdr& header = *event->header;
  if (!IsPsiPacket(event) || !header.HasPayload() || event->GetSize() < kPacketSize) return false;
  const uint16_t pid = header.GetPID();
  // IsPsiPacket has to run first, as it marks the fixed PMT PIDs whose kind is read here. For the
  // PAT's PID the kind only gets past the kNone test; OnSection goes by the PID.
  const PsiKind kind = pid == kPATPID ? PsiKind::kPMT : psiPids[pid].kind;
  const uint8_t* p = event->GetData() + header.GetHeaderLength();
  uint32_t n = header.GetPayloadLength();
  const uint8_t* const payloadEnd = p + n;
  *data = p;
  *size = n;
  if (kind == PsiKind::kNone) return false;
  TSTable* collector = CollectorFor(pid);
  if (!collector) return false;

  bool accepted = false;
  // Moves p and n past the bytes taken and returns true only for a completed section. One that is
  // completed but refused still returns true, so the sections after it in the packet get their
  // turn.
  auto take = [&](bool unitStart, uint32_t offered) {
    uint32_t length = offered;
    if (!collector->Collect(p, &length, unitStart)) return false;
    p += length;
    n -= length;
    if (!collector->IsComplete()) return false;
    accepted |= OnSection(pid, kind, collector->GetSection(), collector->GetCollected());
    return true;
  };

  if (!header.IsPayloadUnitStart()) {
    if (collector->InProgress()) take(false, n);
    return accepted;
  }
  if (n == 0) return false;
  const uint32_t pointer = p[0];
  ++p;
  --n;
  if (pointer > n) {
    collector->Abandon();
    return false;
  }
  if (collector->InProgress()) {
    // The old section may end before the pointer_field's count is used up, so p is set to end
    // whatever was taken.
    const uint8_t* const end = p + pointer;
    take(false, pointer);
    p = end;
  } else {
    p += pointer;
  }
  n = static_cast<uint32_t>(payloadEnd - p);
  collector->Abandon();  // a section that the pointer_field did not complete is broken
  *data = p;
  *size = n >= 3 ? std::min(n, (((p[1] & 0x0Fu) << 8) | p[2]) + 3u) : n;
  // With pointer_field 0 and one 16-byte section, p then meets stuffing and the loop ends. A
  // section cut off by the packet's end stays in the collector for the next packet.
  while (n > 0 && p[0] != kStuffing) {
    if (!take(true, n)) break;
  }
  return accepted;
}

bool TSTableSupervisor::OnSection(uint16_t pid, PsiKind kind, const uint8_t* section, uint32_t size) {
  if (pid == kPATPID) return OnPATSection(section, size);
  if (kind == PsiKind::kPMT) return OnPMTSection(pid, section, size);
  if (kind == PsiKind::kObjectDescriptors) return OnObjectDescriptorSection(pid, section, size);
  return true;
}

bool TSTableSupervisor::OnPATSection(const uint8_t* section, uint32_t size) {
  if (currentPAT.IsValid() && currentPAT.SameSection(section, size)) {
    OnPAT(currentPAT);
    return true;
  }
  if (!collectingPAT.Parse(section, size)) return false;
  // Kept before OnPAT, so that a handler that asks GetCurrentPAT gets the new table.
  currentPAT = collectingPAT;
  OnPAT(collectingPAT);
  return true;
}

bool TSTableSupervisor::OnPMTSection(uint16_t pid, const uint8_t* section, uint32_t size) {
  for (const auto& [number, kept] : programs) {
    // Both must match: the same bytes on another PID are parsed as a new PMT.
    if (kept->ownPID == pid && kept->SameSection(section, size)) {
      OnPMT(*kept);
      return true;
    }
  }
  // The bytes sit in the PID's collector, so Assign copies them for later comparison.
  if (!scratchPMT.Parse(section, size) || !scratchPMT.Assign(section, size)) return false;
  scratchPMT.ownPID = pid;
  OnPMT(scratchPMT);
  return true;
}

bool TSTableSupervisor::OnObjectDescriptorSection(uint16_t pid, const uint8_t* section, uint32_t size) {
  for (const auto& [number, pmt] : programs) {
    for (const auto& entry : pmt->entries) {
      uint16_t esId = 0;
      if (entry.elementary_PID != pid || !entry.GetSLDescriptorESID(&esId)) continue;
      if (const auto* es = iod.FindES(esId)) {
        return objectDescriptors.ParseObjectDescriptors(section, size, es->slConfig);
      }
      break;
    }
  }
  return true;
}

void TSTableSupervisor::OnPAT(const TSTablePAT& pat) {
  for (const auto& program : pat.programs) {
    PsiPid& entry = psiPids[program.PID & 0x1FFF];
    // A PID that already has a kind keeps it together with its count, since the same PAT is handed
    // over repeatedly.
    if (entry.kind == PsiKind::kNone) entry = {PsiKind::kPMT, 0};
  }
}

void TSTableSupervisor::OnPMT(const TSTablePMT& pmt) {
  PsiPid& own = psiPids[pmt.ownPID & 0x1FFF];
  // Repetitions count too, so the number grows even while the tables stay the same.
  if (own.kind != PsiKind::kNone) maxPMTCount = std::max(maxPMTCount, ++own.count);
  auto& kept = programs[pmt.program_number];
  if (kept.get() == &pmt) return;  // a repetition: nothing changes
  if (!kept) {
    kept.reset(new (std::nothrow) TSTablePMT(pmt));
    if (!kept) {
      // Takes back the empty slot that operator[] made, because the lookups dereference the
      // pointers in programs without a test.
      programs.erase(pmt.program_number);
      return;
    }
  } else {
    *kept = pmt;
  }
  ++tablesGeneration;
  EnterObjectDescriptorPIDs(pmt);
}

// ISO/IEC 13818-1, 2.11.3: the object-descriptor and scene-description streams that the initial object
// descriptor names travel in sections on the PIDs whose SL_descriptor carries their ES_ID.
void TSTableSupervisor::EnterObjectDescriptorPIDs(const TSTablePMT& pmt) {
  if (std::none_of(pmt.entries.begin(), pmt.entries.end(),
                   [](const TSTablePMT::StreamEntry& e) { return IsSLStreamType(e.stream_type); })) {
    return;
  }
  uint32_t consumed = 0;
  if (!iod.Parse(pmt.program_info, pmt.program_info_length, &consumed)) return;
  for (const auto& es : iod.esDescriptors) {
    const uint8_t type = es->decoderConfig.streamType;
    if (type != static_cast<uint8_t>(SPL_MPEG4::StreamType::kObjectDescriptor) &&
        type != static_cast<uint8_t>(SPL_MPEG4::StreamType::kSceneDescription)) {
      continue;
    }
    for (const auto& entry : pmt.entries) {
      uint16_t esId = 0;
      // A PID already used for PSI keeps its kind. ES_ID 3 in the initial object descriptor marks
      // the PID whose ES_info opens with 1E 02 00 03.
      if (!IsSLStreamType(entry.stream_type) || IsPsiPid(entry.elementary_PID) ||
          !entry.GetSLDescriptorESID(&esId) || esId != es->ES_ID) {
        continue;
      }
      psiPids[entry.elementary_PID] = {PsiKind::kObjectDescriptors, 0};
    }
  }
}

// Programs are searched by ascending number, so a PID shared by several gives the entry of the
// lowest. The pointer holds until that program's PMT is replaced.
const TSTablePMT::StreamEntry* TSTableSupervisor::FindPMTEntry(uint16_t pid) const {
  for (const auto& [number, pmt] : programs) {
    for (const auto& entry : pmt->entries) {
      if (entry.elementary_PID == pid) return &entry;
    }
  }
  return nullptr;
}

// Searches in the same order as FindPMTEntry, so both speak of the same program; 0 if no kept PMT
// lists the PID.
uint16_t TSTableSupervisor::FindProgramNumber(uint16_t pid) const {
  for (const auto& [number, pmt] : programs) {
    for (const auto& entry : pmt->entries) {
      if (entry.elementary_PID == pid) return number;
    }
  }
  return 0;
}

}  // namespace SPL_TS
