/*
 * Sets up the typed stream of an SL-packetized PID from its ES descriptor instead of detecting it
 * from the payload. FinishDetection replaces the inherited version without calling it: it builds a
 * visual or audio stream, gives it the SL configuration and adds it to the program-stream layer.
 */
#include "stream_parsing/ts/ts_stream_pid_sl.h"

#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/core/base_stream_template.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/h264/h264_parser_processor_nalu.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/ps/ps_pes_stream_sl.h"

namespace SPL_TS {

namespace {

using VisualStream = SPL::BaseStreamTemplate<SPL_H264::H264ParserProcessorNALU, SPL_PS::PSPESStreamSL>;
using AudioStream = SPL::BaseStreamTemplate<
    SPL::ParserProcessorInPlace<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>,
    SPL_PS::PSPESStreamSL>;

// The first stream_ids of the MPEG video range (0xE0 to 0xEF) and audio range (0xC0 to 0xDF), put
// in the key whatever the PES headers carry.
constexpr uint8_t kVideoStreamId = 0xE0;
constexpr uint8_t kAudioStreamId = 0xC0;

}  // namespace

// The override is 0 because the kind of stream comes from the descriptor.
TSStreamPIDSL::TSStreamPIDSL(uint16_t pid, uint16_t program, uint8_t type,
                             const SPL_MPEG4::MPEG4DescriptorES& esd)
    : TSStreamPID(pid, program, type, 0), esDescriptor(esd) {}

// Every visual SL stream is taken as H.264 in its AVC configuration form and every audio one as AAC; the
// objectTypeIndication is not looked at.
void TSStreamPIDSL::FinishDetection() {
  // This is the decoder configuration's own streamType, not the stream_type passed to the
  // constructor.
  const uint8_t streamType = esDescriptor.decoderConfig.streamType;
  SPL_PS::PSPESStream* stream = nullptr;
  if (streamType == static_cast<uint8_t>(SPL_MPEG4::StreamType::kVisual)) {
    const SPL::StreamKey key(program_number, kVideoStreamId, 0, PID, 1);
    auto* visual = new VisualStream(key, nullptr);
    if (visual) {
      visual->SetSLConfig(esDescriptor.slConfig);
      // The parameter sets come with the decoder configuration, not necessarily in the stream.
      const auto& avc = esDescriptor.decoderConfig.decoderSpecificInfo.avc;
      auto& consumer = visual->GetProcessor()->GetConsumer();
      // Only the first SPS and first PPS are loaded, the SPS before the PPS that refers to it; a
      // length of 0 means there is none to load.
      if (avc.sps[0].length) consumer.SeqParSet().ParseNALU(avc.sps[0].bytes, avc.sps[0].length);
      if (avc.pps[0].length) consumer.PictParSet().ParseNALU(avc.pps[0].bytes, avc.pps[0].length);
    }
    stream = visual;
  } else if (streamType == static_cast<uint8_t>(SPL_MPEG4::StreamType::kAudio)) {
    const SPL::StreamKey key(program_number, kAudioStreamId, 0, PID, 1);
    auto* audio = new AudioStream(key, nullptr);
    if (audio) audio->SetSLConfig(esDescriptor.slConfig);
    stream = audio;
  }
  // Any other streamType leaves the pointer null and adds nothing. A stream is added only after
  // its configuration is complete, so no payload reaches it unconfigured.
  if (stream) GetStream().AddStream(stream);
}

}  // namespace SPL_TS
