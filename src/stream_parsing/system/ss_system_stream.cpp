/*
 * Sorts events by header type and routes the packets among them. OnPacket builds a key, finds the
 * stream or detector for it or has a detector made, and forwards the event; OnData gives later
 * bytes to the stream that is owed them, or passes them over. Pack and system headers go to no
 * stream and are just announced as states. Detectors and registered streams live in separate maps,
 * which FindStream searches in turn.
 */
#include "stream_parsing/system/ss_system_stream.h"

#include "stream_parsing/ps/ps_packet_span.h"
#include "stream_parsing/ps/ps_start_codes.h"

namespace SPL_SS {

using SPL_PS::IsStreamId;
using SPL_PS::StreamId;

SSSystemStream::SSSystemStream() = default;
SSSystemStream::~SSSystemStream() = default;

bool SSSystemStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* pack = event->As<SSHdrPack>()) return OnPackHeader(pack, info);
  if (auto* packet = event->As<SSHdrPacket>()) return OnPacket(packet, info);
  if (auto* system = event->As<SPL_PS::PSHdrSysPack>()) return OnSystemHeader(system, info);
  return false;
}

bool SSSystemStream::OnPackHeader(SPL::BaseEventParser<SSHdrPack>* event, SPL::ConsumeInfo* /*info*/) {
  SetState(E_SystemStreamState::kPackHeader, event);
  return true;
}

bool SSSystemStream::OnSystemHeader(SPL::BaseEventParser<SPL_PS::PSHdrSysPack>* event,
                                    SPL::ConsumeInfo* /*info*/) {
  SetState(E_SystemStreamState::kSystemHeader, event);
  return true;
}

bool SSSystemStream::OnPacket(SPL::BaseEventParser<SSHdrPacket>* event, SPL::ConsumeInfo* info) {
  const SSHdrPacket& header = *event->header;
  SetState(E_SystemStreamState::kPacket, event);
  SPL::StreamKey key(0, header.streamId, 0, 0, 0);
  // Must run before the lookup: the same adjusted key finds the stream and, if there is none,
  // names the new detector.
  MakeKey(key);
  SSESStream* stream = FindStream(key);
  // A key without a stream makes the current stream null, and listeners hear of that change before
  // any detector exists.
  if (streams_.SetCurrent(stream)) SetState(E_SystemStreamState::kCurrentChanged, nullptr);
  if (!stream) {
    stream = EnterDetector(OnNewStream(key));
    if (!stream) {
      // A packet that goes to no stream: its declared length is passed over, so that its payload is not
      // scanned for start codes.
      const SPL_PS::PacketSpan span =
          SPL_PS::SpanFromHeader(event->GetData(), event->GetSize(), header.GetPacketLength(),
                                 header.headerLength, false, SPL_PS::PackSyntax::kMpeg1);
      streams_.PassOver(span, this, info);
      return true;
    }
    // The new detector becomes current only when its stream's next packet finds it.
  }
  // A detector made just above receives this same packet, so its content examination starts with
  // the first packet of the key.
  const bool taken = stream->OnEvent(event, info);
  streams_.RouteOwed(stream, this, info);
  return taken;
}

void SSSystemStream::MakeKey(SPL::StreamKey& key) {
  key.program = 0;
  key.PID = 0;
  key.byPid = 0;
  // Clearing the substream id lets the key match a first stream that was registered without one.
  if (streams_.FirstOfIdHasNoSubstream(key.stream_id)) key.sub_stream_id = 0;
}

void SSSystemStream::AddStream(SPL::BaseStream* base) {
  // Every stream of this layer is one of its carriers; the test is made once per registration.
  auto* stream = dynamic_cast<SSESStream*>(base);
  // Anything but an SSESStream is left alone: no child link, no map entry, no state.
  if (!stream) return;
  AddChild(stream);
  streams_.Register(stream);
  // Child link and registration come first, so a listener reacting to this state finds the stream
  // in place.
  SetState(E_SystemStreamState::kNewStream, nullptr);
}

bool SSSystemStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                            uint8_t flag) {
  // An owed stream has the first claim on the bytes; they may be the rest of a packet whose event
  // it took earlier.
  if (SSESStream* owed = streams_.GetOwed()) {
    const bool taken = owed->OnData(position, data, size, info, flag);
    streams_.RouteOwed(owed, this, info);
    return taken;
  }
  streams_.PassOverRest(data, size, false, SPL_PS::PackSyntax::kMpeg1, this, info);
  return true;
}

void SSSystemStream::Reset() { streams_.ResetAll(); }

void SSSystemStream::ReleaseBuffers() { streams_.ReleaseAllBuffers(); }

void SSSystemStream::RemoveChild(SPL::BaseRelation* child) {
  // Both maps drop the child before the base class does, since either could otherwise still hand
  // it out.
  streams_.Remove(child);
  ForgetDetector(child);
  BaseRelation::RemoveChild(child);
}

SSESStream* SSSystemStream::FindStream(const SPL::StreamKey& key) {
  // Registered streams are searched first, so a detector with the same key is found only when no
  // stream is.
  if (SSESStream* stream = streams_.Find(key)) return stream;
  return BaseDetect::FindStream(key);
}

SSDetector* SSSystemStream::OnNewStream(const SPL::StreamKey& key) {
  SPL::E_ESType hint;
  if (IsStreamId(key.stream_id, StreamId::kFirstVideo, StreamId::kLastVideo))
    hint = SPL::E_ESType::kMpegVideo;
  else if (IsStreamId(key.stream_id, StreamId::kFirstAudio, StreamId::kLastAudio))
    hint = SPL::E_ESType::kMpegAudio;
  else
    return nullptr;
  SSDetector* detector = CreateDetector(key, hint);
  // The detector becomes a child here, while its entry in the detection map is left to
  // EnterDetector.
  if (detector) AddChild(detector);
  return detector;
}

SSDetector* SSSystemStream::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  return new SSDetector(key, this, hint);
}

SSESStream* SSSystemStream::EnterDetector(SSDetector* detector) {
  if (!detector) return nullptr;
  AddDetector(detector);
  return detector;
}

}  // namespace SPL_SS
