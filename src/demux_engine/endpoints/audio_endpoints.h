// The endpoints of raw audio elementary streams, which only the stream parser accepts: MPEG audio (ISO/IEC
// 11172-3, 13818-3), AC-3 (ATSC A/52) and AAC in ADTS framing (ISO/IEC 13818-7). Each is the typed stream of
// the input's top-level processor and its only output: after each reset it delivers from the first frame
// header that parses, at time 0, and then hands every later span to its output unchanged; the output
// realigns to a frame of its syntax whenever it restarts. Each lives by value in its processor.
#pragma once

#include <cstdint>

#include "demux_engine/endpoints/endpoint_output.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"

namespace DMX {

// What differs between the three: the library stream, the probe's record, the pin, and the rate the stream
// declares (bit/s; kRateNotGiven when its headers state none).
struct MPEGAudioEndpointTraits {
  using Stream = SPL_AES::AESStream;
  using Descriptor = SPL_AES::AESStreamDescriptor;
  static constexpr EndpointPin kPin{"AES", OutputPinKind::kAudioMPEG};
  static uint32_t DeclaredRate(const Descriptor& d) { return d.header.bitRate; }
};
struct AC3EndpointTraits {
  using Stream = SPL_AC3::AC3Stream;
  using Descriptor = SPL_AC3::AC3StreamDescriptor;
  static constexpr EndpointPin kPin{"AC3", OutputPinKind::kAudioAC3};
  static uint32_t DeclaredRate(const Descriptor& d) { return d.header.bitRate; }
};
struct AACEndpointTraits {
  using Stream = SPL_AAC::AACStream;
  using Descriptor = SPL_AAC::AACStreamDescriptor;
  static constexpr EndpointPin kPin{"AAC", OutputPinKind::kAudioAAC};
  // An ADTS header states no bit rate.
  static uint32_t DeclaredRate(const Descriptor&) { return 0xFFFFFFFF; }
};

template <class Traits>
class DAudioEndpoint : public Traits::Stream {
 public:
  // The output with its registry entry; kOk or kOutOfMemory. Once, at detection.
  SPL::Result CreateOutput(DataDispatcher* dispatcher, const typename Traits::Descriptor* descriptor);

  // Every frame header starts the delivery; the library's handler does not run.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override { output_.Reset(); }

  OutputStream* GetOutput() const { return output_.GetOutput(); }

 private:
  EndpointOutput output_;
};

class DStreamAESOnly final : public DAudioEndpoint<MPEGAudioEndpointTraits> {};
class DStreamAC3Only final : public DAudioEndpoint<AC3EndpointTraits> {};
class DStreamAACOnly final : public DAudioEndpoint<AACEndpointTraits> {};

extern template class DAudioEndpoint<MPEGAudioEndpointTraits>;
extern template class DAudioEndpoint<AC3EndpointTraits>;
extern template class DAudioEndpoint<AACEndpointTraits>;

}  // namespace DMX
