// The engine's stream detector: stands in for a new stream key of a program, MPEG-1 system or PVA stream (and
// of every transport PID's PES layer), collects its payload like the library's detector, and when detection
// decides the stream's type creates the whole output at once: the registry entry, the output with its
// cutter (made by the host from an OutputRequest), and the carrier or codec adapter that will feed it, which
// the owning system stream then adopts as the stream of that key. Only while the dispatcher is detecting:
// a stream first recognised later gets no output. Created by the system stream's CreateDetector through the
// registering allocation; released by the system stream when detection finishes.
#pragma once

#include <memory>
#include <new>

#include "demux_engine/adapters/codec_adapters.h"
#include "demux_engine/detection/pin_names.h"
#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_stream.h"
#include "demux_engine/output/video_stream_headers.h"
#include "demux_engine/registry/sr_stream.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "demux_engine/seams/engine_host.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/aes3/aes3_stream_descriptor.h"
#include "stream_parsing/detection/common_stream_detector.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/subpicture/subp_stream_descriptor.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

namespace DMX {

// DVD substream header bytes at the start of every private_stream_1 payload of a substream.
inline constexpr uint32_t kAC3SubstreamHeader = 4;
inline constexpr uint32_t kLPCMSubstreamHeader = 7;
inline constexpr uint32_t kSubpictureSubstreamHeader = 1;

// The declared rates the outputs of formats without a rate in their headers are given; guesses, not the
// stream's own.
inline constexpr uint32_t kGuessedAudioRate = 64'000;
inline constexpr uint32_t kGuessedOtherRate = 1'000;

template <class SysStream, class ESStream, class DESStream>
class DCommonStreamDetector : public SPL::CommonStreamDetector<SysStream, ESStream> {
  using Base = SPL::CommonStreamDetector<SysStream, ESStream>;

 public:
  // offerPESType: each output, except H.264 and SMPTE 302M ones, also offers the MPEG-2 PES form.
  DCommonStreamDetector(const SPL::StreamKey& key, SPL::E_ESType hint, SysStream* owner,
                        DataDispatcher* dispatcher, bool offerPESType)
      : Base(key, owner, hint), dispatcher_(dispatcher), offerPESType_(offerPESType) {}

  // The owner finishes detection: a forced decision makes the matching callback create the output. The
  // library's typed stream is never built.
  bool CreateStream() override {
    SPL::DetectStreams::Detect(true);  // NOLINT(bugprone-parent-virtual-call): not the library's stream
    return true;
  }

  void OnVideo(const SPL_VES::VESStreamDetector* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    const uint32_t duration = static_cast<uint32_t>(d->sequenceHeader.frameDuration);
    Create<DStreamVES<DESStream>>(
        key, d, d, OutputPinKind::kVideoMPEG, "Video", 0, true,
        MakeEntry<SRStreamVES>(true, &key, d->sequenceHeader.bitRate,
                               duration ? duration : kDefaultVideoFrameDuration, *d));
  }
  void OnAudio(const SPL_AES::AESStreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    Create<DStreamAES<DESStream>>(key, d, d, OutputPinKind::kAudioMPEG, "Audio", 0, true,
                                  MakeEntry<SRStreamPES>(true, &key, d->header.bitRate));
  }
  void OnAAC(const SPL_AAC::AACStreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    // LATM has no ADTS header to realign to.
    const OutputPinKind kind = d->IsLATM() ? OutputPinKind::kSimple : OutputPinKind::kAudioAAC;
    Create<DStreamAAC<DESStream>>(key, d, d, kind, "AAC", 0, true,
                                  MakeEntry<SRStreamPES>(false, &key, kGuessedAudioRate));
  }
  void OnAES3(const SPL_AES3::AES3StreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    Create<DESStream>(key, d, d, OutputPinKind::kSimple, "AES3", 0, false,
                      MakeEntry<SRStreamPES>(false, &key, kGuessedAudioRate));
  }
  void OnSubstreamAC3(const SPL_AC3::AC3StreamDescriptor* d, const SPL::StreamKey& key) override {
    if (!Detecting() || !d) return;
    Create<DStreamAC3<DESStream>>(key, d, d, OutputPinKind::kAudioAC3, "AC3", kAC3SubstreamHeader, true,
                                  MakeEntry<SRStreamPES>(true, &key, d->header.bitRate));
  }
  void OnAC3(const SPL_AC3::AC3StreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    Create<DStreamAC3<DESStream>>(key, d, d, OutputPinKind::kAudioAC3, "AC3", 0, true,
                                  MakeEntry<SRStreamPES>(true, &key, d->header.bitRate));
  }
  void OnSubstreamLPCM(const SPL_LPCM::LPCMStreamDescriptor* d, const SPL::StreamKey& key) override {
    if (!Detecting() || !d) return;
    const uint32_t rate = uint32_t{d->GetBitsPerSample()} * d->GetChannels() * d->GetSamplingRate();
    Create<DStreamLPCM<DESStream>>(key, d, d, OutputPinKind::kSimple, "LPCM", kLPCMSubstreamHeader, true,
                                   MakeEntry<SRStreamPES>(true, &key, rate));
  }
  void OnH264(const SPL_H264::H264StreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    VideoStreamHeaders headers;
    headers.sps = d->sps;
    headers.pps = d->pps;
    Create<DStreamH264<DESStream>>(
        key, d, d, OutputPinKind::kVideoH264, "H264", 0, false,
        MakeEntry<SRStreamH264>(true, &key, SPL_H264::H264HdrSeqParSet::GetBitRate(d->sps), *d), &headers);
  }
  void OnMPEG4(const SPL_MPEG4::MPEG4StreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    VideoStreamHeaders headers;
    headers.vol = d->videoObjectLayer;
    Create<DESStream>(key, d, d, OutputPinKind::kVideoMPEG4, "MPEG4", 0, true,
                      MakeEntry<SRStreamMPEG4>(false, &key, kGuessedOtherRate, *d), &headers);
  }
  void OnVC1(const SPL_VC1::VC1StreamDescriptor* d) override {
    if (!Detecting() || !d) return;
    const SPL::StreamKey& key = *this->GetKey();
    auto entry = MakeEntry<SRStreamVC1>(false, &key, kGuessedOtherRate, d->sequenceLayer.GetFrameDuration());
    if (!entry) return;
    auto* vc1 = static_cast<SRStreamVC1*>(entry.get());
    vc1->SequenceLayer = d->sequenceLayer;
    vc1->EntryPoint = d->entryPoint;
    VideoStreamHeaders headers;
    headers.sequence = d->sequenceLayer;
    Create<DESStream>(key, d, d, OutputPinKind::kVideoVC1, "VC1", 0, true, std::move(entry), &headers);
  }
  // Only with the "Subpicture support" setting on; otherwise the substream is carried on without output.
  void OnSubpicture(const SPL_SUBP::SUBPStreamDescriptor* d, const SPL::StreamKey& key) override {
    if (!Detecting() || !d) return;
    const EConfig* config = dispatcher_->GetHost()->GetConfig();
    if (!config || !config->SubpictureSupport) return;
    Create<DESStream>(key, d, DVDSubpictureFormat{}, OutputPinKind::kSimple, "Subpicture",
                      kSubpictureSubstreamHeader, true,
                      MakeEntry<SRStreamVoid>(false, &key, kGuessedOtherRate));
  }

 private:
  bool Detecting() const { return dispatcher_ && dispatcher_->IsDetecting(); }

  // The registry entry; ownRate: the declared rate is the stream's own rather than a guess.
  template <class Entry, class... Args>
  static std::unique_ptr<SRStream> MakeEntry(bool ownRate, Args&&... args) {
    std::unique_ptr<SRStream> entry(new (std::nothrow) Entry(std::forward<Args>(args)...));
    if (entry && !ownRate) entry->DeclaredByStream = false;
    return entry;
  }

  // The common sequence: the stream object over a copy of the descriptor, the output through the host,
  // then the owner adopts the stream as the one of its key. Whatever is not yet handed on is released when
  // a step fails.
  template <class Stream, class Descriptor>
  void Create(const SPL::StreamKey& key, const Descriptor* d, OutputFormat format, OutputPinKind kind,
              const char* kindWord, uint32_t substreamHeader, bool secondType,
              std::unique_ptr<SRStream> entry, const VideoStreamHeaders* headers = nullptr) {
    if (!entry) return;
    auto* copy = new (std::nothrow) Descriptor(*d);
    if (!copy) return;
    // The stream owns the copy from its first base on (also when a later part of its construction throws);
    // until its owner adopts it, the holder releases it.
    SPL::MemberPtr<Stream> stream(new Stream(key, copy, dispatcher_, nullptr, substreamHeader));
    if (!stream) {
      delete copy;
      return;
    }
    OutputRequest request;
    request.format = format;
    request.pinKind = kind;
    request.name = FormatPinName(kindWord, key);
    request.key = key;
    request.substreamHeaderLength = substreamHeader;
    request.offerPESType = offerPESType_ && secondType;
    OutputStream* pin = dispatcher_->AddOutput(request, std::move(entry));
    if (!pin) return;
    stream->SetPin(pin);
    if (headers) pin->SetStreamHeaders(*headers);
    this->GetOwner()->AddStream(stream.release());
  }

  DataDispatcher* dispatcher_;
  bool offerPESType_;
};

}  // namespace DMX
