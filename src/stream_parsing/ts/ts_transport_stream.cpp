/*
 * Takes transport packets, reports them as states, leaves PSI to TSTableSupervisor and gives other
 * payload to the stream object of its PID. Streams are made from PMT entries, either when the PMT
 * arrives or on a later packet of the PID, and a refusal is remembered until the tables change.
 * pidStreams finds a stream by PID, and streamPIDs lists the PIDs in use in ascending order. The
 * two are changed together, so the loops over streamPIDs call each stream without a null test.
 */
#include "stream_parsing/ts/ts_transport_stream.h"

#include <algorithm>

#include "stream_parsing/detection/es_type.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_stream_pid_sl.h"

namespace SPL_TS {

namespace {

constexpr uint32_t kTypeAC3 = static_cast<uint32_t>(SPL::E_ESType::kAC3);
constexpr uint32_t kTypeAES3 = static_cast<uint32_t>(SPL::E_ESType::kAes3);
constexpr uint32_t kTypeSubpicture = static_cast<uint32_t>(SPL::E_ESType::kPrivateData);
constexpr uint32_t kTypeVC1 = static_cast<uint32_t>(SPL::E_ESType::kVC1);

bool IsSupported(uint8_t type, const TSTablePMTDescriptors& kinds) {
  switch (static_cast<StreamType>(type)) {
    case StreamType::kMPEG1Video:
    case StreamType::kMPEG2Video:
    case StreamType::kMPEG1Audio:
    case StreamType::kMPEG2Audio:
    case StreamType::kAACADTS:
    case StreamType::kMPEG4Video:
    case StreamType::kAACLATM:
    case StreamType::kSLPacketisedPES:
    case StreamType::kSLPacketisedSections:
    case StreamType::kH264:
    case StreamType::kAC3:
      return true;
    case StreamType::kPrivatePES:
      // The type 0x06 alone does not tell the content, so one of these descriptors has to.
      return kinds.HasKind(DescriptorKind::kRegistrationBSSD) ||
             kinds.HasKind(DescriptorKind::kRegistrationAC3) || kinds.HasKind(DescriptorKind::kDVBAC3);
    case StreamType::kVC1:
      return kinds.HasKind(DescriptorKind::kRegistrationVC1);
    default:
      return false;
  }
}

// Later matches replace earlier ones.
uint32_t TypeOverride(const TSTablePMTDescriptors& kinds) {
  // 0 means no override. A descriptor loop with both "BSSD" and "AC-3" ends as kTypeAC3.
  uint32_t type = 0;
  if (kinds.HasKind(DescriptorKind::kDVBSubtitling)) type = kTypeSubpicture;
  if (kinds.HasKind(DescriptorKind::kRegistrationBSSD)) type = kTypeAES3;
  if (kinds.HasKind(DescriptorKind::kRegistrationAC3)) type = kTypeAC3;
  if (kinds.HasKind(DescriptorKind::kRegistrationVC1)) type = kTypeVC1;
  if (kinds.HasKind(DescriptorKind::kDVBAC3)) type = kTypeAC3;
  return type;
}

}  // namespace

TSTransportStream::TSTransportStream() { counters.fill(kNoCounter); }

TSTransportStream::~TSTransportStream() = default;

// Every packet the inline path does not take, in the order of ISO/IEC 13818-1, 2.4.3.2 and 2.4.3.3.
bool TSTransportStream::OnPacketInFull(SPL::BaseEventParser<TSPacketHdr>* event, SPL::ConsumeInfo* info) {
  SetState(E_TransportStreamState::kPacket, event);
  const TSPacketHdr& header = *event->header;
  if (header.IsPayloadUnitStart() && Wants(static_cast<int32_t>(E_TransportStreamState::kUnitStart))) {
    SetState(E_TransportStreamState::kUnitStart, event);
  }
  info->consumed = header.packetSize;
  const int64_t position = event->GetPosition();
  // Ahead of the continuity check, so the PCR of a duplicate or of a packet without payload is
  // still reported.
  if (header.HasPCR()) OnPCR(position, header.GetAdaptationField()->PCRBase);
  // Read once: the compiler cannot keep it across the virtual calls above.
  const uint16_t pid = header.GetPID();
  const Continuity continuity = CheckContinuity(header, pid);
  // A duplicate counts as consumed, but neither its section bytes nor its payload are taken a
  // second time.
  if (continuity == Continuity::kDuplicate) return true;
  TSStreamPIDBase* stream = FindPIDStream(pid);
  const uint8_t gap = continuity == Continuity::kGap ? 1 : 0;
  const uint8_t* const packet = event->GetData();
  if (IsPsiPid(pid)) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // A stream on a PSI PID gets data only when this packet completed an accepted section. data
    // points into the packet, so its distance from packet, added to position, gives its place in
    // the transport stream.
    if (TSTableSupervisor::OnPacket(event, &data, &size) && stream) {
      stream->OnUnitStart(position + (data - packet), data, size, gap);
    }
    return true;
  }
  if (TSPacketHdr::ClassOf(pid) != PIDClass::kOrdinary || !header.HasPayload()) return true;
  // Serves a PID whose stream could not be made when its PMT came, such as an SL stream whose
  // ES_Descriptor arrived later.
  if (!stream) stream = AddPIDStream(pid);
  if (!stream) return false;
  const uint8_t headerLength = header.GetHeaderLength();
  if (header.IsPayloadUnitStart()) {
    stream->OnUnitStart(position + headerLength, packet + headerLength, header.GetPayloadLength(), gap);
  } else {
    stream->OnPayload(position + headerLength, packet + headerLength, header.GetPayloadLength(), gap);
  }
  return true;
}

TSStreamPIDBase* TSTransportStream::AddPIDStream(uint16_t pid) {
  const uint32_t generation = GetTablesGeneration() + 1;
  // Spares the table search for further packets of a refused PID. One refused at generation 3 is
  // tried again once a changed PMT or new object descriptors raise it to 4.
  if (refusedAt[pid] == generation) return nullptr;
  TSStreamPIDBase* stream = nullptr;
  if (const TSTablePMT::StreamEntry* entry = FindPMTEntry(pid)) {
    if (IsSupportedStreamType(entry->stream_type, entry->kinds)) {
      stream = CreateStreamPID(pid, FindProgramNumber(pid), entry->stream_type, TypeOverride(entry->kinds));
    }
  }
  if (!stream) {
    refusedAt[pid] = generation;
    return nullptr;
  }
  RegisterStream(stream);
  return stream;
}

bool TSTransportStream::IsSupportedStreamType(uint8_t stream_type, const TSTablePMTDescriptors& kinds) {
  return IsSupported(stream_type, kinds);
}

// An SL-packetised stream (0x12, 0x13) needs an SL_descriptor at the head of its ES_info and the
// ES_Descriptor of that ES_ID among the object descriptors received; it takes 0x1B or 0x0F by the
// descriptor's streamType.
TSStreamPIDBase* TSTransportStream::CreateStreamPID(uint16_t pid, uint16_t program, uint8_t type,
                                                    uint32_t override) {
  TSStreamPID* stream = nullptr;
  if (type == static_cast<uint8_t>(StreamType::kSLPacketisedPES) ||
      type == static_cast<uint8_t>(StreamType::kSLPacketisedSections)) {
    const TSTablePMT::StreamEntry* entry = FindPMTEntry(pid);
    uint16_t esId = 0;
    if (!entry || !entry->GetSLDescriptorESID(&esId)) return nullptr;
    const SPL_MPEG4::MPEG4DescriptorES* esd = GetObjectDescriptors().FindESDescriptor(esId);
    // Not final: the refusal that AddPIDStream notes lapses when new object descriptors arrive.
    if (!esd) return nullptr;
    const uint8_t decoder = esd->decoderConfig.streamType;
    const uint8_t derived = decoder == static_cast<uint8_t>(SPL_MPEG4::StreamType::kVisual)
                                ? static_cast<uint8_t>(StreamType::kH264)
                            : decoder == static_cast<uint8_t>(SPL_MPEG4::StreamType::kAudio)
                                ? static_cast<uint8_t>(StreamType::kAACADTS)
                                : 0;
    // The stream object is built with the derived type, while SetStreamInfo below gets the type
    // the PMT gave.
    stream = new TSStreamPIDSL(pid, program, derived, *esd);
  } else {
    stream = new TSStreamPID(pid, program, type, override);
  }
  if (!stream) return nullptr;
  stream->SetStreamInfo(SPL::StreamKey(program, 0, 0, pid, 1), type, override);
  AddChild(stream);
  return stream;
}

void TSTransportStream::RegisterStream(TSStreamPIDBase* stream) {
  if (!stream) return;
  const uint16_t pid = stream->GetPID() & 0x1FFF;
  // A PID is listed once: a stream that replaces another finds its slot filled and adds nothing.
  // With 0x100 and 0x102 listed, 0x101 goes between them.
  if (!pidStreams[pid]) streamPIDs.insert(std::upper_bound(streamPIDs.begin(), streamPIDs.end(), pid), pid);
  pidStreams[pid] = stream;
  current = stream;
  SetState(E_TransportStreamState::kStreamRegistered, nullptr);
}

bool TSTransportStream::IsDetectionComplete(bool force) {
  // Without this, an empty list would leave all true below and count as complete.
  if (streamPIDs.empty()) return false;
  if (!force) {
    const TSTablePAT& pat = GetCurrentPAT();
    if (pat.IsValid()) {
      for (const auto& program : pat.programs) {
        // Program number 0 names the network PID and has no PMT to wait for.
        if (program.program_number == 0) continue;
        const auto found = GetPrograms().find(program.program_number);
        if (found == GetPrograms().end()) {
          // A program whose PMT has not come holds detection back until some PMT PID has had more
          // than kPMTPatience accepted sections; after that it is passed over.
          if (GetMaxPMTCount() <= kPMTPatience) return false;
          continue;
        }
        for (const auto& entry : found->second->entries) {
          // A supported entry without a stream holds detection back, even an SL one that still
          // waits for its ES_Descriptor; only force gets past it.
          if (IsSupportedStreamType(entry.stream_type, entry.kinds) && !IsPsiPid(entry.elementary_PID) &&
              !FindPIDStream(entry.elementary_PID)) {
            return false;
          }
        }
      }
    }
  }
  bool any = false;
  bool all = true;
  for (const uint16_t pid : streamPIDs) {
    // Every stream is asked, even when the result is already settled. With force one complete
    // stream is enough, otherwise all must be.
    const bool complete = pidStreams[pid]->IsDetectionComplete(force);
    any |= complete;
    all &= complete;
  }
  return force ? any : all;
}

void TSTransportStream::FinishDetection() {
  for (const uint16_t pid : streamPIDs) pidStreams[pid]->FinishDetection();
}

void TSTransportStream::ReleaseBuffers() {
  for (const uint16_t pid : streamPIDs) pidStreams[pid]->ReleaseBuffers();
}

void TSTransportStream::Drain() {
  for (const uint16_t pid : streamPIDs) pidStreams[pid]->Drain();
}

void TSTransportStream::Reset() {
  // The streams and the kept tables stay in place; the counters are cleared so that no value from
  // before is left to compare with.
  for (const uint16_t pid : streamPIDs) pidStreams[pid]->Reset();
  counters.fill(kNoCounter);
}

void TSTransportStream::RemoveChild(SPL::BaseRelation* child) {
  // The slot, the list and current are cleared before the base class lets go of the child, so none
  // of them refers to it afterwards.
  if (auto* stream = dynamic_cast<TSStreamPIDBase*>(child)) {
    for (auto it = streamPIDs.begin(); it != streamPIDs.end();) {
      if (pidStreams[*it] == stream) {
        pidStreams[*it] = nullptr;
        it = streamPIDs.erase(it);
      } else {
        ++it;
      }
    }
    if (current == stream) current = nullptr;
  }
  SPL::BaseRelation::RemoveChild(child);
}

void TSTransportStream::OnPAT(const TSTablePAT& pat) {
  // Comes first, so that the PMT PIDs are already marked when a handler learns of the PAT.
  TSTableSupervisor::OnPAT(pat);
  const SPL::BaseEventParser<TSTablePAT> event(&pat);
  SetState(E_TransportStreamState::kPAT, &event);
}

void TSTransportStream::OnPMT(const TSTablePMT& pmt) {
  // Comes first, because AddPIDStream looks for its entry among the kept PMTs, and this one has to
  // be there.
  TSTableSupervisor::OnPMT(pmt);
  for (const auto& entry : pmt.entries) {
    if (!FindPIDStream(entry.elementary_PID)) AddPIDStream(entry.elementary_PID);
  }
  const SPL::BaseEventParser<TSTablePMT> event(&pmt);
  SetState(E_TransportStreamState::kPMT, &event);
}

}  // namespace SPL_TS
