#include "demux_engine/transport/ts_transport_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "demux_engine/carriers/pes_carrier_sl.h"
#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_stream.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "demux_engine/seams/engine_host.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_stream_pid_sl.h"
#include "stream_parsing/ts/ts_table_pmt.h"

namespace DMX {

namespace {

using SPL::E_ESType;
using SPL_TS::StreamType;

constexpr uint8_t kSLVideoStreamId = 0xE0;
constexpr uint8_t kSLAudioStreamId = 0xC0;
// The declared rate of SL-carried AAC, which states none of its own.
constexpr uint32_t kSLAudioRate = 100'000;

bool IsSLStreamType(uint8_t type) {
  return type == static_cast<uint8_t>(StreamType::kSLPacketisedPES) ||
         type == static_cast<uint8_t>(StreamType::kSLPacketisedSections);
}

}  // namespace

// --- DTSStreamPID ------------------------------------------------------------------------------------------

DTSStreamPID::DTSStreamPID(DataDispatcher* dispatcher, uint16_t PID, uint16_t program_number,
                           uint8_t stream_type, uint32_t typeOverride)
    : TSStreamPIDBase(PID, program_number, stream_type, typeOverride), pidDispatcher_(dispatcher) {}

void DTSStreamPID::MakeKey(SPL::StreamKey& key) {
  key.program = program_number;
  key.PID = PID;
  key.byPid = 1;
}

E_ESType DTSStreamPID::HintFor(const SPL::StreamKey& key) const {
  E_ESType hint = E_ESType::kNone;
  if (SPL::StreamKey::IsVideoId(key.stream_id)) hint = E_ESType::kMpegVideo;
  if (SPL::StreamKey::IsMpegAudioId(key.stream_id)) hint = E_ESType::kMpegAudio;
  if (SPL::StreamKey::IsPrivateStream1(key.stream_id)) hint = E_ESType::kAC3;
  switch (static_cast<StreamType>(stream_type)) {
    case StreamType::kPrivatePES:
      hint = E_ESType::kPrivateData;
      break;
    case StreamType::kAACADTS:
      hint = E_ESType::kAacAdts;
      break;
    case StreamType::kMPEG4Video:
      hint = E_ESType::kMpeg4Video;
      break;
    case StreamType::kAACLATM:
      hint = E_ESType::kAacLatm;
      break;
    case StreamType::kH264:
      hint = E_ESType::kH264;
      break;
    case StreamType::kAC3:
      hint = E_ESType::kAC3;
      break;
    default:
      break;
  }
  if (typeOverride != 0) hint = static_cast<E_ESType>(typeOverride);
  return hint;
}

SPL_PS::PSDetector* DTSStreamPID::OnNewStream(const SPL::StreamKey& key) {
  SPL_PS::PSDetector* detector = CreateDetector(key, HintFor(key));
  // A child of this PID stream, so that a detector made after detection has finished (which never gets
  // an output and is never finished) is released with the PID stream.
  if (detector) AddChild(detector);
  return detector;
}

// How many bytes the PES header at d needs before it can be parsed (ISO/IEC 13818-1, 2.4.3.6), as far as
// the n bytes given tell; 0 when they cannot begin a PES packet. The header alone: a PID's packets are
// keyed by the PID, so a private_stream_1 packet needs no sub_stream_id byte to find its stream, and every
// payload byte is left to come from the input.
uint32_t PesHeaderNeed(const uint8_t* d, uint32_t n) {
  static constexpr uint8_t kPrefix[3] = {0x00, 0x00, 0x01};
  if (std::memcmp(d, kPrefix, std::min<uint32_t>(n, 3)) != 0) return 0;
  if (n < 4) return 9;
  const uint8_t id = d[3];
  if (id < 0xBC) return 0;
  if (SPL::StreamKey::IsPadding(id)) return 6;
  if (SPL::StreamKey::IsPrivateStream2(id)) return 7;
  if (n < 9) return 9;
  return 9u + d[8];
}

bool DTSStreamPID::OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  headerBytes_ = 0;
  refused_ = false;
  const uint32_t need = PesHeaderNeed(data, size);
  if (need == 0) {
    refused_ = true;  // not a PES packet: dropped
    return true;
  }
  if (size >= need) return DeliverUnitStart(position, data, size, discontinuity);
  std::memcpy(header_.data(), data, size);
  headerBytes_ = size;
  headerPosition_ = position;
  headerFlag_ = discontinuity;
  return true;
}

// Named, so that the program stream's routing is inlined here: no PID stream overrides it. The cut header
// is completed out of line, and a continuation costs neither its registers nor its frame.
bool DTSStreamPID::OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) {
  if (refused_) return true;
  if (headerBytes_ != 0) return CompleteCutHeader(position, data, size, discontinuity);
  SPL::ConsumeInfo info;
  return DPSProgramStream::OnData(position, data, size, &info, discontinuity);
}

// The header was cut: its bytes are collected from this packet on until it is whole.
bool DTSStreamPID::CompleteCutHeader(int64_t position, const uint8_t* data, uint32_t size,
                                     uint8_t discontinuity) {
  SPL::ConsumeInfo info;
  const uint32_t take = std::min<uint32_t>(size, static_cast<uint32_t>(header_.size()) - headerBytes_);
  std::memcpy(header_.data() + headerBytes_, data, take);
  headerBytes_ += take;
  headerFlag_ |= discontinuity;
  const uint32_t need = PesHeaderNeed(header_.data(), headerBytes_);
  if (need == 0) {
    headerBytes_ = 0;
    refused_ = true;
    return true;
  }
  if (headerBytes_ < need) return true;
  // The header goes on from the copy and alone; every payload byte behind it comes from this packet's own
  // bytes, which outputs hand on without copying.
  const uint32_t fromThisPacket = need - (headerBytes_ - take);
  headerBytes_ = 0;
  if (!DeliverUnitStart(headerPosition_, header_.data(), need, headerFlag_ | DPSPESStream::kHeaderFromCopy))
    return false;
  if (refused_) return true;
  if (fromThisPacket < size)
    return DPSProgramStream::OnData(position + fromThisPacket, data + fromThisPacket, size - fromThisPacket,
                                    &info, discontinuity);
  return true;
}

bool DTSStreamPID::DeliverUnitStart(int64_t position, const uint8_t* data, uint32_t size,
                                    uint8_t discontinuity) {
  // A PES_packet_length too short for the header it follows cannot be right (2.4.3.7: it counts the
  // header's bytes after it); recorders write such a wrapped count for video packets beyond 64 KiB. The
  // next unit start bounds a PID's PES packet anyway, so the length is read as not given, which a transport
  // stream allows for video, rather than losing the packet. Only the parse sees the mended length: the
  // event keeps the input's own bytes.
  const uint8_t* parseFrom = data;
  if (size >= 9 && !SPL::StreamKey::IsPadding(data[3]) && !SPL::StreamKey::IsPrivateStream2(data[3])) {
    const uint32_t length = uint32_t{data[4]} << 8 | data[5];
    if (length != 0 && length + 6 < 9u + data[8]) {
      const uint32_t n = std::min<uint32_t>(size, kMaxHeader);
      std::memmove(mended_.data(), data, n);
      mended_[4] = 0;
      mended_[5] = 0;
      parseFrom = mended_.data();
    }
  }
  SPL_PS::PSPesPacket header;
  if (!header.Parse(parseFrom, parseFrom == data ? size : std::min<uint32_t>(size, kMaxHeader), true)) {
    refused_ = true;
    return true;
  }
  SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
  event.Set(position, data, size, discontinuity);
  SPL::ConsumeInfo info;
  return OnPesPacket(&event, &info);
}

// --- DTSStreamPIDSL ----------------------------------------------------------------------------------------

DTSStreamPIDSL::DTSStreamPIDSL(DataDispatcher* dispatcher, uint16_t PID, uint16_t program_number,
                               uint8_t stream_type, const SPL_MPEG4::MPEG4DescriptorES& es)
    : DTSStreamPID(dispatcher, PID, program_number, stream_type, 0), esDescriptor_(es) {}

void DTSStreamPIDSL::FinishDetection() {
  if (!GetDispatcher() || !pidDispatcher_ || !pidDispatcher_->IsDetecting()) return;
  switch (static_cast<SPL_MPEG4::StreamType>(esDescriptor_.decoderConfig.streamType)) {
    case SPL_MPEG4::StreamType::kVisual:
      CreateVisualOutput();
      break;
    case SPL_MPEG4::StreamType::kAudio:
      CreateAudioOutput();
      break;
    default:
      break;
  }
}

// H.264 in its AVC configuration form (ISO/IEC 14496-15): the parameter sets come with the decoder
// configuration record, not necessarily in the stream.
void DTSStreamPIDSL::CreateVisualOutput() {
  const auto& avc = esDescriptor_.decoderConfig.decoderSpecificInfo.avc;
  SPL_H264::H264StreamDescriptor parsed;
  if (avc.sps[0].length) parsed.sps.ParseNALU(avc.sps[0].bytes, avc.sps[0].length);
  if (avc.pps[0].length) parsed.pps.ParseNALU(avc.pps[0].bytes, avc.pps[0].length);

  const SPL::StreamKey key(program_number, kSLVideoStreamId, 0, PID, 1);
  // The entry's declared rate is the parameter set's bit rate; its frame duration comes from the SPS.
  std::unique_ptr<SRStream> entry(
      new (std::nothrow) SRStreamH264(&key, SPL_H264::H264HdrSeqParSet::GetBitRate(parsed.sps), parsed));
  if (!entry) return;
  auto* copy = new (std::nothrow) SPL_H264::H264StreamDescriptor(parsed);
  if (!copy) return;
  auto* carrier = new DPSPESStreamSL(key, copy, pidDispatcher_, nullptr, 0, esDescriptor_.slConfig);
  if (!carrier) {
    delete copy;
    return;
  }
  OutputRequest request;
  request.format = AVCConfigurationFormat{&avc, copy};
  request.pinKind = OutputPinKind::kSimple;
  request.name = "H264";
  request.key = key;
  OutputStream* pin = pidDispatcher_->AddOutput(request, std::move(entry));
  if (!pin) {
    carrier->Release();
    return;
  }
  carrier->SetPin(pin);
  AddStream(carrier);
}

// AAC with its AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1): raw access units, no ADTS header, so the
// output passes them through without realignment.
void DTSStreamPIDSL::CreateAudioOutput() {
  const auto& config = esDescriptor_.decoderConfig.decoderSpecificInfo.audio;
  const SPL::StreamKey key(program_number, kSLAudioStreamId, 0, PID, 1);
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamPES(&key, kSLAudioRate));
  if (!entry) return;
  entry->DeclaredByStream = false;
  auto* descriptor = new (std::nothrow) SPL_AAC::AACStreamDescriptor();
  if (!descriptor) return;
  auto* carrier = new DPSPESStreamSL(key, descriptor, GetDispatcher(), nullptr, 0, esDescriptor_.slConfig);
  if (!carrier) {
    delete descriptor;
    return;
  }
  RawAACFormat format;
  format.samplingRate = config.samplingFrequency;
  format.channels = config.channelConfiguration;
  format.configuration = config.Bytes();
  format.configurationLength = std::min<uint32_t>(config.ByteCount(), 1024);
  OutputRequest request;
  request.format = format;
  request.pinKind = OutputPinKind::kSimple;
  request.name = "AAC";
  request.key = key;
  OutputStream* pin = pidDispatcher_->AddOutput(request, std::move(entry));
  if (!pin) {
    carrier->Release();
    return;
  }
  carrier->SetPin(pin);
  AddStream(carrier);
}

// --- DTSTransportStream ------------------------------------------------------------------------------------

void DTSTransportStream::OnPCR(int64_t position, uint64_t pcrBase) {
  KeepClockPair(firstClock_, lastClock_, position, SPL::PtsToTime(static_cast<int64_t>(pcrBase)));
}

SPL_TS::TSStreamPIDBase* DTSTransportStream::CreateStreamPID(uint16_t PID, uint16_t program_number,
                                                             uint8_t stream_type, uint32_t typeOverride) {
  if (!dispatcher_) return nullptr;
  DTSStreamPID* stream = nullptr;
  if (!IsSLStreamType(stream_type)) {
    stream = new DTSStreamPID(dispatcher_, PID, program_number, stream_type, typeOverride);
  } else {
    // Only the first descriptor of the ES_info is looked at: it must be the SL_descriptor.
    const SPL_TS::TSTablePMT::StreamEntry* entry = FindPMTEntry(PID);
    uint16_t esId = 0;
    if (!entry || !entry->GetSLDescriptorESID(&esId)) return nullptr;
    const SPL_MPEG4::MPEG4DescriptorES* es = GetObjectDescriptors().FindESDescriptor(esId);
    if (!es) return nullptr;
    const uint8_t decoder = es->decoderConfig.streamType;
    const uint8_t type = decoder == static_cast<uint8_t>(SPL_MPEG4::StreamType::kVisual)  ? uint8_t{0x1B}
                         : decoder == static_cast<uint8_t>(SPL_MPEG4::StreamType::kAudio) ? uint8_t{0x0F}
                                                                                          : uint8_t{0};
    stream = new DTSStreamPIDSL(dispatcher_, PID, program_number, type, *es);
  }
  if (!stream) return nullptr;
  AddChild(stream);
  stream->SetDispatcher(dispatcher_);
  return stream;
}

void DTSTransportStream::CreateNavStreams(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener) {
  if (!target) return;
  for (const uint16_t pid : GetStreamPIDs()) {
    auto* engine = dynamic_cast<DTSStreamPID*>(FindPIDStream(pid));
    if (!engine) continue;
    auto* sl = dynamic_cast<DTSStreamPIDSL*>(engine);
    SPL_TS::TSStreamPID* copy =
        sl ? new SPL_TS::TSStreamPIDSL(pid, engine->GetProgramNumber(), engine->GetStreamType(),
                                       sl->GetESDescriptor())
           : new SPL_TS::TSStreamPID(pid, engine->GetProgramNumber(), engine->GetStreamType(),
                                     engine->GetTypeOverride());
    if (!copy) continue;
    target->AddChild(copy);  // owned from here on, also when what follows runs out of memory
    copy->SetStreamInfo(SPL::StreamKey(engine->GetProgramNumber(), 0, 0, pid, 1), engine->GetStreamType(),
                        engine->GetTypeOverride());
    target->RegisterStream(copy);
    copy->GetProgramStream().AddListener(listener);
    if (sl)
      copy->FinishDetection();
    else
      engine->CopyStreamsTo(&copy->GetProgramStream());
  }
}

}  // namespace DMX
