// What the engine needs of the filter that embeds it: the mode, the settings, the registry, the playback
// rate, and the making of an output. The engine decides which outputs exist and what goes into them; the host
// builds each one's media types and its pin (or, in the native test driver, a recording sink) around the
// OutputStream variant of the request's pin kind, and adopts its registry entry. The demultiplexer filter and
// the native driver implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "demux_engine/settings/econfig.h"
#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/detection/descriptors_fwd.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_specific_info.h"

namespace DMX {

class OutputStream;
class SRRoot;
class SRStream;

// Which OutputStream variant the output gets, that is which cutter: pass-through, audio realignment of a
// kind, or a video cutter of a codec.
enum class OutputPinKind : uint8_t {
  kSimple,
  kAudioMPEG,  // realigned to an MPEG audio frame header
  kAudioAAC,   // realigned to an ADTS header
  kAudioAC3,   // realigned to an AC-3 sync frame
  kVideoMPEG,
  kVideoH264,
  kVideoMPEG4,
  kVideoVC1,
};

// The DVD subpicture type depends on no header.
struct DVDSubpictureFormat {};
// AAC of an MPEG-4 systems stream: no ADTS header, the AudioSpecificConfig as the configuration.
struct RawAACFormat {
  uint32_t samplingRate = 0;
  uint16_t channels = 0;
  const uint8_t* configuration = nullptr;
  uint32_t configurationLength = 0;
};
// H.264 of an MPEG-4 systems stream, from its AVC decoder configuration; the host parses the parameter sets
// into the descriptor while it builds the type.
struct AVCConfigurationFormat {
  const SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAVCSpecific* configuration = nullptr;
  SPL_H264::H264StreamDescriptor* descriptor = nullptr;
};

// The descriptor that the media type is built from; the alternative names the codec.
using OutputFormat =
    std::variant<const SPL_VES::VESStreamDetector*, const SPL_AES::AESStreamDescriptor*,
                 const SPL_AAC::AACStreamDescriptor*, const SPL_AES3::AES3StreamDescriptor*,
                 const SPL_AC3::AC3StreamDescriptor*, const SPL_LPCM::LPCMStreamDescriptor*,
                 const SPL_H264::H264StreamDescriptor*, const SPL_MPEG4::MPEG4StreamDescriptor*,
                 const SPL_VC1::VC1StreamDescriptor*, const SPL_H263::H263StreamDescriptor*,
                 DVDSubpictureFormat, RawAACFormat, AVCConfigurationFormat>;

struct OutputRequest {
  OutputFormat format;
  OutputPinKind pinKind = OutputPinKind::kSimple;
  std::string name;  // the pin name, plain ASCII ("Video (ID 224 @ Prog# 1)")
  SPL::StreamKey key;
  uint32_t substreamHeaderLength = 0;  // DVD substream header bytes at the start of each payload
  // Also offer the type with major type MPEG-2 PES; MPEG audio then offers its four types.
  bool offerPESType = false;
};

class EngineHost {
 public:
  // The stream-parser filter (raw audio) rather than the demultiplexer.
  virtual bool IsStreamParser() const = 0;
  virtual SRRoot* GetSRRoot() = 0;
  // The effective settings block; its fields are read without a lock (64-bit ones through LoadSetting).
  virtual const EConfig* GetConfig() const = 0;
  // Writes the detected type into the "Stream type" setting of both settings blocks.
  virtual void SetStreamType(_eStreamType type) = 0;
  // The navigation's playback rate: 1.0 until a rate is set, negative in reverse play. Read per payload.
  virtual float GetPlaybackRate() const = 0;
  // Builds the request's media types and an output of its pin kind, registers the output and hands the entry
  // to the registry (SRRoot::AddStream), and returns the output's delivery logic, which lives as long as the
  // host keeps the output. Null, with the entry freed and nothing registered, when no media type can be built
  // from the descriptor or memory runs out: such a stream gets no output.
  virtual OutputStream* AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry) = 0;

 protected:
  ~EngineHost() = default;
};

}  // namespace DMX
