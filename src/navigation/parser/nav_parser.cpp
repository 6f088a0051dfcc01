#include "navigation/parser/nav_parser.h"

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_pes_stream.h"
#include "stream_parsing/ps/ps_pes_stream_sl.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/pva/pva_estream.h"
#include "stream_parsing/pva/pva_header.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/system/ss_es_stream.h"
#include "stream_parsing/system/ss_packet_header.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "stream_parsing/ts/ts_packet_hdr.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"
#include "stream_parsing/vc1/vc1_stream.h"

namespace DMX {

namespace {

// A codec stream's state value and the header its event carries.
template <int32_t State, class Header>
struct Row {
  static constexpr int32_t kState = State;
  using Type = Header;
};

// The event of the source's last change as a header event of H; null when it carries another kind.
template <class H>
const SPL::BaseEventParser<H>* EventAs(const SPL::StreamStateHelper* source) {
  const SPL::BaseEvent* event = source->GetEvent();
  const SPL::BaseEventParser<H>* typed = event ? event->As<H>() : nullptr;
  return typed && typed->GetHeader() ? typed : nullptr;
}

// Container state values (the library's stream enums).
constexpr int32_t kProgramPackHeader = int32_t(SPL_PS::E_ProgramStreamState::kPackHeader);
constexpr int32_t kProgramNewStream = int32_t(SPL_PS::E_ProgramStreamState::kNewStream);
constexpr int32_t kSystemNewStream = int32_t(SPL_SS::E_SystemStreamState::kNewStream);
constexpr int32_t kPvaNewStream = int32_t(SPL_PVA::E_PVAStreamState::kNewStream);
constexpr int32_t kPesHeader = int32_t(SPL_PS::E_PESStreamState::kPesHeader);
constexpr int32_t kSystemPacketHeader = int32_t(SPL_SS::E_ESStreamState::kPacketHeader);
constexpr int32_t kPvaPacketHeader = int32_t(SPL_PVA::E_PVAEStreamState::kPacketHeader);
constexpr int32_t kTransportPacket = int32_t(SPL_TS::E_TransportStreamState::kPacket);
constexpr int32_t kTransportUnitStart = int32_t(SPL_TS::E_TransportStreamState::kUnitStart);

}  // namespace

NavParser::~NavParser() {
  Clear();
  buffer_.Allocate(0);
}

SPL::Result NavParser::Init(const ByteSource& source, std::unique_ptr<SPL::ParserProcessorBase> processor) {
  Clear();
  processor_ = std::move(processor);
  carry_ = 0;
  reader_ = source.Clone();
  if (!reader_) return SPL::rc::kOutOfMemory;
  reader_->SetPosition(source.GetPosition());
  return SPL::rc::kOk;
}

void NavParser::Activate(bool on) {
  if (on) {
    buffer_.Allocate(kBufferCapacity);
    return;
  }
  buffer_.Allocate(0);
  carry_ = 0;
  if (processor_) processor_->ReleaseBuffers();
}

bool NavParser::AtEndOfInput() const {
  const int64_t available = reader_->GetAvailable();
  return reader_->GetPosition() >= available && available >= reader_->GetLength();
}

SPL::Result NavParser::ReadChunk() {
  if (!processor_ || !reader_) return SPL::rc::kFail;
  if (!buffer_.Allocate(kBufferCapacity)) return SPL::rc::kOutOfMemory;

  const int64_t remaining = reader_->GetAvailable() - reader_->GetPosition();
  const uint32_t request = remaining <= 0 ? 0 : uint32_t(remaining < kMaxRead ? remaining : kMaxRead);
  uint32_t count = 0;
  const SPL::Result hr = reader_->Read(&buffer_, request, &count);
  if (SPL::Failed(hr) || count == 0) return hr;

  const int64_t position = reader_->GetPosition() - int64_t(count) - int64_t(carry_);
  if (AtEndOfInput()) {
    // Nothing follows: every unit that is wholly present is parsed now, the ones that the processor and
    // its streams still held back for more bytes included (the last picture of the input among them).
    processor_->ProcessFinal(position, buffer_.GetReadPtr(), buffer_.GetDataSize(), 0);
  } else {
    processor_->Process(position, buffer_.GetReadPtr(), buffer_.GetDataSize(), 0, 0);
  }

  const int32_t skip = int32_t(processor_->GetCarrySkip());
  if (skip > 0) {
    // The last unit reaches past the buffered bytes: its rest is never read.
    buffer_.Skip(int32_t(buffer_.GetDataSize()));
    reader_->SetPosition(reader_->GetPosition() + skip);
  } else {
    buffer_.Skip(int32_t(processor_->GetProcessed()));
  }

  if (buffer_.GetDataSize() <= kCompactAlways) {
    // A few unparsed bytes move to the front at once, so that every read fills the same stretch of the
    // buffer, which the cache still holds from the last one, instead of going round the whole megabyte.
    buffer_.Compact();
  } else if (buffer_.GetFreeSpace() < kCompactThreshold) {
    buffer_.Compact();
    if (buffer_.GetFreeSpace() < kCompactThreshold) {
      buffer_.Skip(int32_t(kDropOnStall));
      buffer_.Compact();
    }
  }
  carry_ = buffer_.GetDataSize();
  return hr;
}

SPL::Result NavParser::Seek(int64_t position) {
  if (processor_) processor_->Reset();
  carry_ = 0;
  if (reader_)
    reader_->SetPosition(position != SPL::TIME_NONE && position < dataStart_ ? dataStart_ : position);
  buffer_.Clear();
  NavParserSubscriber::Reset();
  return SPL::rc::kOk;
}

int64_t NavParser::GetPosition() const { return reader_ ? reader_->GetPosition() : SPL::TIME_NONE; }

void NavParser::Clear() {
  transport_ = nullptr;
  processor_.reset();
  reader_.reset();
  carry_ = 0;
  dataStart_ = 0;
  NavParserSubscriber::Clear();
}

void NavParser::Follow(SPL::BaseStream* stream) {
  auto* state = dynamic_cast<SPL::StreamStateHelper*>(stream);
  if (!state) return;
  // A packet layer is heard only for its headers: it also speaks once per payload chunk, which in a
  // transport stream is once per 188 bytes.
  uint32_t states = SPL::StreamStateHelper::kEveryState;
  switch (KindOf(state)) {
    case SourceKind::kPes:
      states = 1u << kPesHeader;
      break;
    case SourceKind::kSystemES:
      states = 1u << kSystemPacketHeader;
      break;
    case SourceKind::kPvaES:
      states = 1u << kPvaPacketHeader;
      break;
    default:
      break;
  }
  state->AddListener(this, states);
  if (auto* inner = dynamic_cast<SPL::StreamStateHelper*>(stream->GetInnerStream())) inner->AddListener(this);
}

template <class Header>
void NavParser::Route(const SPL::StreamStateHelper* source, const SPL::StreamKey* key) {
  if (const auto* event = EventAs<Header>(source)) OnHeader(event->GetPosition(), event->GetHeader(), key);
}

template <class Stream, class... Rows>
void NavParser::RouteCodec(SPL::StreamStateHelper* source) {
  const int32_t state = source->GetStateCode();
  // The row of the state, if the stream has one; a state without a row is not followed.
  auto row = [&]<class R>(R) {
    if (state != R::kState) return false;
    Route<typename R::Type>(source, dynamic_cast<Stream*>(source)->GetKey());
    return true;
  };
  (void)(row(Rows{}) || ...);
}

NavParser::SourceKind NavParser::FindKind(SPL::StreamStateHelper* source) {
  // In the order of precedence: the container layers, the packet layers, the codec streams.
  if (dynamic_cast<SPL_TS::TSTransportStream*>(source)) return SourceKind::kTransport;
  if (dynamic_cast<SPL_PS::PSProgramStream*>(source)) return SourceKind::kProgram;
  if (dynamic_cast<SPL_SS::SSSystemStream*>(source)) return SourceKind::kSystem;
  if (dynamic_cast<SPL_PVA::PVAStream*>(source)) return SourceKind::kPva;
  if (dynamic_cast<SPL_PS::PSPESStream*>(source)) return SourceKind::kPes;
  if (dynamic_cast<SPL_SS::SSESStream*>(source)) return SourceKind::kSystemES;
  if (dynamic_cast<SPL_PVA::PVAEStream*>(source)) return SourceKind::kPvaES;
  if (dynamic_cast<SPL_VES::VESStream*>(source)) return SourceKind::kMpegVideo;
  if (dynamic_cast<SPL_H264::H264Stream*>(source)) return SourceKind::kH264;
  if (dynamic_cast<SPL_MPEG4::MPEG4Stream*>(source)) return SourceKind::kMpeg4;
  if (dynamic_cast<SPL_VC1::VC1Stream*>(source)) return SourceKind::kVC1;
  if (dynamic_cast<SPL_H263::H263Stream*>(source)) return SourceKind::kH263;
  if (dynamic_cast<SPL_AES::AESStream*>(source)) return SourceKind::kMpegAudio;
  if (dynamic_cast<SPL_AC3::AC3Stream*>(source)) return SourceKind::kAC3;
  if (dynamic_cast<SPL_AAC::AACStream*>(source)) return SourceKind::kAAC;
  return SourceKind::kOther;
}

NavParser::SourceKind NavParser::KindOf(SPL::StreamStateHelper* source) {
  // Most notifications come from a stream of the type that spoke last (the transport layer, once per
  // packet).
  const std::type_info* type = &typeid(*source);
  if (type == lastType_) return lastKind_;
  SourceKind kind = SourceKind::kOther;
  uint32_t i = 0;
  while (i < kindCount_ && kinds_[i].type != type) ++i;
  if (i < kindCount_) {
    kind = kinds_[i].kind;
  } else {
    kind = FindKind(source);
    if (kindCount_ < kinds_.size()) kinds_[kindCount_++] = {type, kind};
  }
  lastType_ = type;
  lastKind_ = kind;
  return kind;
}

void NavParser::OnNotify(SPL::StreamStateHelper* source) {
  const int32_t state = source->GetStateCode();
  // The transport packet layer: known by its address once it has spoken, it is answered first.
  if (source == transport_) {
    if (state != kTransportUnitStart) return;
    if (const auto* e = EventAs<SPL_TS::TSPacketHdr>(source))
      OnTransportPacket(e->GetPosition(), e->GetHeader());
    return;
  }
  using namespace SPL_VES;
  using namespace SPL_H264;
  using namespace SPL_MPEG4;
  switch (KindOf(source)) {
    // The transport packet layer: in a transport stream it speaks once per 188 bytes.
    case SourceKind::kTransport:
      // Only the packets that start a payload unit matter: from now on it is heard at kUnitStart, which
      // follows kPacket for the same packet, instead of at every packet.
      transport_ = source;
      source->SetListenerStates(this, SPL::StreamStateHelper::kEveryState & ~(1u << kTransportPacket));
      return OnNotify(source);
    // Container layers: follow each stream they register; pack headers go to the streams of their layer.
    case SourceKind::kProgram: {
      auto* program = dynamic_cast<SPL_PS::PSProgramStream*>(source);
      if (state == kProgramNewStream) {
        Follow(program->GetCurrentStream());
      } else if (state == kProgramPackHeader) {
        const auto* e = EventAs<SPL_PS::PSPackHeader>(source);
        if (!e) return;
        OnPackHeader(e->GetPosition(), e->GetHeader(), program->GetPID());
      }
      return;
    }
    case SourceKind::kSystem:
      if (state == kSystemNewStream)
        Follow(dynamic_cast<SPL_SS::SSSystemStream*>(source)->GetCurrentStream());
      return;
    case SourceKind::kPva:
      if (state == kPvaNewStream) Follow(dynamic_cast<SPL_PVA::PVAStream*>(source)->GetCurrentStream());
      return;
    // Packet layers of one elementary stream.
    case SourceKind::kPes: {
      if (state != kPesHeader) return;
      const auto* e = EventAs<SPL_PS::PSPesPacket>(source);
      if (!e) return;
      auto* pes = dynamic_cast<SPL_PS::PSPESStream*>(source);
      SPL::RefTime time = SPL::TIME_NONE;
      if (const auto* sl = dynamic_cast<SPL_PS::PSPESStreamSL*>(pes)) {
        time = sl->GetTime();
      } else if (e->GetHeader()->IsPTSValid()) {
        time = PlaceClockTime(SPL::PtsToTime(e->GetHeader()->GetPTS()));
      }
      OnPesPacket(e->GetPosition(), e->GetHeader(), pes->GetKey(), time);
      return;
    }
    case SourceKind::kSystemES:
      if (state != kSystemPacketHeader) return;
      if (const auto* e = EventAs<SPL_SS::SSHdrPacket>(source))
        OnSystemPacket(e->GetPosition(), e->GetHeader(), dynamic_cast<SPL_SS::SSESStream*>(source)->GetKey());
      return;
    case SourceKind::kPvaES:
      if (state != kPvaPacketHeader) return;
      if (const auto* e = EventAs<SPL_PVA::PVAHdr>(source)) {
        auto* pvaStream = dynamic_cast<SPL_PVA::PVAEStream*>(source);
        OnPvaPacket(e->GetPosition(), e->GetHeader(), pvaStream->GetAudioPTS(), pvaStream->GetKey());
      }
      return;
    // Codec streams.
    case SourceKind::kMpegVideo:
      return RouteCodec<VESStream, Row<0, VESSeqHdr>, Row<1, VESSeqExt>, Row<2, VESGop>,
                        Row<3, VESPictureHdr>, Row<4, VESPictureCodingExt>>(source);
    case SourceKind::kH264:
      return RouteCodec<H264Stream, Row<0, H264HdrSeqParSet>, Row<1, H264HdrPictParSet>, Row<2, H264HdrSEI>,
                        Row<3, H264HdrSlice>, Row<4, H264HdrAccessUD>>(source);
    case SourceKind::kMpeg4:
      return RouteCodec<MPEG4Stream, Row<3, MPEG4HdrVidObjLayer>, Row<4, MPEG4HdrVidObjPlane>,
                        Row<6, MPEG4HdrVisObjSeqStart>>(source);
    case SourceKind::kVC1:
      return RouteCodec<SPL_VC1::VC1Stream, Row<2, SPL_VC1::VC1HdrSequenceLayer>,
                        Row<1, SPL_VC1::VC1HdrPictureLayer>, Row<0, SPL_VC1::VC1HdrEntryPoint>>(source);
    case SourceKind::kH263:
      return RouteCodec<SPL_H263::H263Stream, Row<0, SPL_H263::H263HdrPicture>>(source);
    case SourceKind::kMpegAudio:
      return RouteCodec<SPL_AES::AESStream, Row<0, SPL_AES::AESHdr>>(source);
    case SourceKind::kAC3:
      return RouteCodec<SPL_AC3::AC3Stream, Row<0, SPL_AC3::AC3Hdr>>(source);
    case SourceKind::kAAC:
      return RouteCodec<SPL_AAC::AACStream, Row<0, SPL_AAC::AACHdr>>(source);
    case SourceKind::kOther:
      return;
  }
}

}  // namespace DMX
