/*
 * Routes PES packets to streams by key and reports each step to listeners. OnPesPacket announces
 * the packet, completes the key and looks for a stream; for an unknown key it enters a detector,
 * which then serves as the stream. Whoever takes the first window is recorded in streams_ as owed
 * the rest, and OnData hands later windows on from there. Packets that no stream takes are passed
 * over by their span. Streams and detectors are children of this object, while streams_ and the
 * detection map only look them up.
 */
#include "stream_parsing/ps/ps_program_stream.h"

#include "stream_parsing/ps/ps_packet_span.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_PS {

namespace {

// The detection hint of a new key (tests in order, a later match replacing an earlier one).
SPL::E_ESType HintFor(const SPL::StreamKey& key) {
  using SPL::E_ESType;
  const bool byPid = key.byPid != 0;
  E_ESType hint = E_ESType::kNone;
  if (IsStreamId(key.stream_id, StreamId::kFirstVideo, StreamId::kLastVideo)) hint = E_ESType::kMpegVideo;
  if (IsStreamId(key.stream_id, StreamId::kFirstAudio, StreamId::kLastAudio)) hint = E_ESType::kMpegAudio;
  if (!byPid && key.stream_id == uint8_t(StreamId::kPrivateStream1)) hint = E_ESType::kPrivateStream1;
  if (!byPid && key.stream_id == uint8_t(StreamId::kPrivateStream2)) hint = E_ESType::kPrivateStream2;
  if (!byPid && key.stream_id == uint8_t(StreamId::kPadding)) hint = E_ESType::kPadding;
  // 0xEA also lies in the video range, so it has already been given kMpegVideo above; this test
  // must come later to replace it. Without a PID, 0xEA stays kMpegVideo.
  if (byPid && key.stream_id == 0xEA) hint = E_ESType::kVC1;  // VC-1 over a PID (SMPTE RP 227)
  return hint;
}

}  // namespace

PSProgramStream::PSProgramStream() = default;
PSProgramStream::~PSProgramStream() = default;

bool PSProgramStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* pack = event->As<PSPackHeader>()) return OnPackHeader(pack, info);
  if (auto* pes = event->As<PSPesPacket>()) return OnPesPacket(pes, info);
  if (auto* system = event->As<PSHdrSysPack>()) return OnSystemHeader(system, info);
  return false;
}

bool PSProgramStream::OnPackHeader(SPL::BaseEventParser<PSPackHeader>* event, SPL::ConsumeInfo* /*info*/) {
  SetState(E_ProgramStreamState::kPackHeader, event);
  return true;
}

bool PSProgramStream::OnSystemHeader(SPL::BaseEventParser<PSHdrSysPack>* event, SPL::ConsumeInfo* /*info*/) {
  SetState(E_ProgramStreamState::kSystemHeader, event);
  return true;
}

bool PSProgramStream::OnPesPacket(SPL::BaseEventParser<PSPesPacket>* event, SPL::ConsumeInfo* info) {
  const PSPesPacket& header = *event->header;
  // Sent before the lookup, so during this notification GetCurrentStream still returns the stream
  // of an earlier packet.
  SetState(E_ProgramStreamState::kPesPacket, event);
  SPL::StreamKey key(0, header.streamId, header.subStreamId, 0, 0);
  MakeKey(key);
  PSPESStream* stream = FindStream(key);
  // For an unknown key this makes the current stream null, and listeners hear of that before a
  // detector is created.
  if (streams_.SetCurrent(stream)) SetState(E_ProgramStreamState::kCurrentChanged, nullptr);
  if (!stream) {
    key.sub_stream_id = 0;
    stream = EnterDetector(OnNewStream(key));
    if (!stream) return PassOver(event, info, key.byPid != 0);
    streams_.SetCurrent(stream);
  }
  const bool taken = stream->OnEvent(event, info);
  // Must follow OnEvent, which fills info with what the packet still owes; OnData relies on the
  // result to find its receiver.
  streams_.RouteOwed(stream, this, info);
  return taken;
}

bool PSProgramStream::PassOver(SPL::BaseEventParser<PSPesPacket>* event, SPL::ConsumeInfo* info, bool byPid) {
  // Kept because the later windows of this packet reach PassOverRest without the header that tells
  // how the packet is delimited.
  passByPid_ = byPid;
  const PSPesPacket& header = *event->header;
  const PacketSpan span = SpanFromHeader(event->GetData(), event->GetSize(), BoundingLength(header, byPid),
                                         header.GetHeaderLength(), byPid, PackSyntax::kMpeg2);
  streams_.PassOver(span, this, info);
  return true;
}

void PSProgramStream::MakeKey(SPL::StreamKey& key) {
  key.program = 0;
  key.PID = 0;
  key.byPid = 0;
  // private_stream_2 is keyed by its first payload byte, whatever the streams of its stream_id.
  if (key.stream_id == uint8_t(StreamId::kPrivateStream2)) return;
  // For private_stream_1 the header's subStreamId is simply the first payload byte. Where the id
  // has no substreams that byte is ordinary data, and keeping it would give packets of one stream
  // differing keys.
  if (streams_.FirstOfIdHasNoSubstream(key.stream_id)) key.sub_stream_id = 0;
}

void PSProgramStream::AddStream(SPL::BaseStream* base) {
  // Every stream of this layer is one of its carriers; the test is made once per registration.
  auto* stream = dynamic_cast<PSPESStream*>(base);
  if (!stream) return;
  // The notification comes last, so that a listener that asks for the current stream gets the one
  // just registered.
  AddChild(stream);
  streams_.Register(stream);
  SetState(E_ProgramStreamState::kNewStream, nullptr);
}

bool PSProgramStream::PassOverRest(const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info) {
  streams_.PassOverRest(data, size, passByPid_, PackSyntax::kMpeg2, this, info);
  return true;
}

void PSProgramStream::Reset() { streams_.ResetAll(); }

void PSProgramStream::ReleaseBuffers() { streams_.ReleaseAllBuffers(); }

// Both lookups drop the child before the base class unlinks it, so that no later packet is routed
// to a stream that has left.
void PSProgramStream::RemoveChild(SPL::BaseRelation* child) {
  streams_.Remove(child);
  ForgetDetector(child);
  BaseRelation::RemoveChild(child);
}

// Registered streams win over the detection map. The second lookup lets a key still under
// detection reach its existing detector instead of being given another.
PSPESStream* PSProgramStream::FindStream(const SPL::StreamKey& key) {
  if (PSPESStream* stream = streams_.Find(key)) return stream;
  return BaseDetect::FindStream(key);
}

// Ownership is settled here through AddChild; EnterDetector only adds the map entry. An override
// that returns null makes OnPesPacket pass the packet over.
PSDetector* PSProgramStream::OnNewStream(const SPL::StreamKey& key) {
  PSDetector* detector = CreateDetector(key, HintFor(key));
  if (detector) AddChild(detector);
  return detector;
}

PSDetector* PSProgramStream::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  return new PSDetector(key, this, hint);
}

PSPESStream* PSProgramStream::EnterDetector(PSDetector* detector) {
  if (!detector) return nullptr;
  AddDetector(detector);
  return detector;
}

// Navigation's private parser starts with the streams the engine has recognised: a fresh library stream
// per registered stream with a descriptor, chosen by the descriptor's class.
void PSProgramStream::CopyStreamsTo(PSProgramStream* target) {
  if (!target) return;
  for (const auto& [key, stream] : streams_.GetMap()) {
    const SPL::BaseStreamDetector* descriptor = stream->GetDescriptor();
    if (!descriptor) continue;
    SPL::BaseStream* copy = nullptr;
    // Three formats get a plain PES stream, kCount gets no copy, and the others get the typed
    // stream for their slot.
    switch (const SPL::FormatSlot slot = SPL::SlotOf(*descriptor)) {
      case SPL::FormatSlot::kLPCM:
      case SPL::FormatSlot::kSubpicture:
      case SPL::FormatSlot::kAES3:
        copy = new PSPESStream(key, nullptr);
        break;
      case SPL::FormatSlot::kCount:
        break;
      default:
        copy = SPL::CreateTypedStream<PSPESStream>(slot, key, nullptr);
        break;
    }
    // The copy is handed over with its key and a null descriptor; the target adopts it as a child
    // in AddStream.
    if (copy) target->AddStream(copy);
  }
}

}  // namespace SPL_PS
