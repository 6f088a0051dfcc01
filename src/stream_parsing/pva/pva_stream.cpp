/*
 * Routes PVA packets to their streams. OnPacket looks a stream up by the packet's id, has a
 * detector made when none is found, and forwards the event to it. Bytes that arrive later through
 * OnData go to the stream that streams_ reports as owed, or are passed over when there is none.
 * Registered streams sit in streams_ and detectors in the BaseDetect map, so lookup and removal
 * deal with both.
 */
#include "stream_parsing/pva/pva_stream.h"

#include "stream_parsing/ps/ps_packet_span.h"

namespace SPL_PVA {

PVAStream::PVAStream() = default;
PVAStream::~PVAStream() = default;

bool PVAStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* packet = event->As<PVAHdr>()) return OnPacket(packet, info);
  return false;
}

bool PVAStream::OnPacket(SPL::BaseEventParser<PVAHdr>* event, SPL::ConsumeInfo* info) {
  const PVAHdr& header = *event->header;
  SetState(E_PVAStreamState::kPacket, event);
  const SPL::StreamKey key(0, static_cast<uint8_t>(header.streamId), 0, 0, 0);
  PVAEStream* stream = FindStream(key);
  // For an unknown id the current stream becomes null here, before a detector is made.
  if (streams_.SetCurrent(stream)) SetState(E_PVAStreamState::kCurrentChanged, nullptr);
  if (!stream) {
    stream = EnterDetector(OnNewStream(key));
    if (!stream) {
      // A packet that goes to no stream: its length is passed over, so that its payload is not scanned.
      const SPL_PS::PacketSpan span =
          SPL_PS::SpanFromHeader(event->GetData(), event->GetSize(), header.packetLength, header.headerLength,
                                 true, SPL_PS::PackSyntax::kMpeg2);
      streams_.PassOver(span, this, info);
      return true;
    }
    // The result is ignored: the new detector becomes current without a kCurrentChanged state.
    streams_.SetCurrent(stream);
  }
  const bool taken = stream->OnEvent(event, info);
  streams_.RouteOwed(stream, this, info);
  return taken;
}

void PVAStream::AddStream(SPL::BaseStream* base) {
  // Every stream of this layer is one of its carriers; the test is made once per registration.
  auto* stream = dynamic_cast<PVAEStream*>(base);
  // An object of another type is neither adopted as a child nor registered.
  if (!stream) return;
  AddChild(stream);
  streams_.Register(stream);
  // Announced last, so that a listener can already find the new stream as the current one.
  SetState(E_PVAStreamState::kNewStream, nullptr);
}

bool PVAStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                       uint8_t flag) {
  if (PVAEStream* owed = streams_.GetOwed()) {
    const bool taken = owed->OnData(position, data, size, info, flag);
    streams_.RouteOwed(owed, this, info);
    return taken;
  }
  streams_.PassOverRest(data, size, true, SPL_PS::PackSyntax::kMpeg2, this, info);
  return true;
}

void PVAStream::Reset() { streams_.ResetAll(); }

void PVAStream::ReleaseBuffers() { streams_.ReleaseAllBuffers(); }

void PVAStream::RemoveChild(SPL::BaseRelation* child) {
  // The child may be a stream or a detector, so it leaves both maps before the relation itself is
  // cut; otherwise a lookup could still return it.
  streams_.Remove(child);
  ForgetDetector(child);
  BaseRelation::RemoveChild(child);
}

PVAEStream* PVAStream::FindStream(const SPL::StreamKey& key) {
  // A registered stream takes precedence over a detector with the same key.
  if (PVAEStream* stream = streams_.Find(key)) return stream;
  return BaseDetect::FindStream(key);
}

PVADetector* PVAStream::OnNewStream(const SPL::StreamKey& key) {
  // An id other than 1 or 2 still gets a detector, with the hint kNone.
  SPL::E_ESType hint = SPL::E_ESType::kNone;
  if (key.stream_id == static_cast<uint8_t>(PVAStreamId::kVideo)) hint = SPL::E_ESType::kMpegVideo;
  if (key.stream_id == static_cast<uint8_t>(PVAStreamId::kAudio)) hint = SPL::E_ESType::kMpegAudio;
  PVADetector* detector = CreateDetector(key, hint);
  if (detector) AddChild(detector);
  return detector;
}

PVADetector* PVAStream::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  return new PVADetector(key, this, hint);
}

PVAEStream* PVAStream::EnterDetector(PVADetector* detector) {
  if (!detector) return nullptr;
  AddDetector(detector);
  // The detector is itself a PVAEStream, so OnPacket can hand it the very packet that caused its
  // creation.
  return detector;
}

// Navigation's private parser starts with the MPEG video and audio streams the engine has recognised.
void PVAStream::CopyStreamsTo(PVAStream* target) {
  if (!target) return;
  for (const auto& [key, stream] : streams_.GetMap()) {
    const SPL::BaseStreamDetector* descriptor = stream->GetDescriptor();
    if (!descriptor) continue;
    const SPL::FormatSlot slot = SPL::SlotOf(*descriptor);
    if (slot != SPL::FormatSlot::kMpegVideo && slot != SPL::FormatSlot::kMpegAudio) continue;
    if (SPL::BaseStream* copy = SPL::CreateTypedStream<PVAEStream>(slot, key, nullptr))
      target->AddStream(copy);
  }
}

}  // namespace SPL_PVA
