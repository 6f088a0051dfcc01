// The three kinds of output pin. Each is the DemuxerPinOutput shell around the OutputStream
// variant that holds its delivery rules: pass-through, audio realignment, or a video cutter.
#pragma once

#include <memory>

#include "demux_engine/output/output_stream.h"
#include "filter/output/demuxer_pin_output.h"

namespace DMX {

class DemuxerPinOutputSimple final : public DemuxerPinOutput {
 public:
  DemuxerPinOutputSimple(OutputPinHost* host, HRESULT* phr, const wchar_t* name, const SPL::StreamKey* key,
                         ULONG substreamType, SRStream* stream)
      : DemuxerPinOutput(host, phr, name, key, substreamType, stream) {
    SetStream(std::make_unique<OutputStreamSimple>(this, *key, substreamType, stream));
  }
};

class DemuxerPinOutputAudio final : public DemuxerPinOutput {
 public:
  DemuxerPinOutputAudio(OutputPinHost* host, HRESULT* phr, const wchar_t* name, const SPL::StreamKey* key,
                        ULONG substreamType, SRStream* stream, AudioKind kind)
      : DemuxerPinOutput(host, phr, name, key, substreamType, stream) {
    SetStream(std::make_unique<OutputStreamAudio>(this, *key, substreamType, stream, kind));
  }
};

template <class Deliverer>
class DemuxerPinOutputVideo final : public DemuxerPinOutput {
 public:
  DemuxerPinOutputVideo(OutputPinHost* host, HRESULT* phr, const wchar_t* name, const SPL::StreamKey* key,
                        ULONG substreamType, SRStream* stream)
      : DemuxerPinOutput(host, phr, name, key, substreamType, stream) {
    auto video = std::make_unique<OutputStreamVideo<Deliverer>>(this, *key, substreamType, stream);
    video_ = video.get();
    SetStream(std::move(video));
  }
  // The engine's copy of the stream's codec headers for the cutter.
  void SetStreamHeaders(const VideoStreamHeaders& headers) { video_->SetStreamHeaders(headers); }

 private:
  OutputStreamVideo<Deliverer>* video_;
};

}  // namespace DMX
