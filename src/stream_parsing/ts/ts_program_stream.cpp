/*
 * Binds the PES layer to one PID: SetStreamInfo stores the program, PID and type, MakeKey stamps
 * them on stream keys, and OnNewStream uses them to choose the detector's hint.
 */
#include "stream_parsing/ts/ts_program_stream.h"

#include "stream_parsing/ts/ts_table_pmt.h"

namespace SPL_TS {

void TSProgramStream::SetStreamInfo(const SPL::StreamKey& k, uint8_t streamType, uint32_t override) {
  key = k;
  key.byPid = 1;
  stream_type = streamType;
  typeOverride = override;
}

// stream_id is left as the caller set it, since HintFor can fall back on it.
void TSProgramStream::MakeKey(SPL::StreamKey& k) {
  k.program = key.program;
  k.PID = key.PID;
  k.byPid = 1;
}

SPL::E_ESType TSProgramStream::HintFor(const SPL::StreamKey& k) const {
  using SPL::E_ESType;
  // A nonzero override wins over both stream_type and stream_id.
  if (typeOverride != 0) return static_cast<E_ESType>(typeOverride);
  switch (static_cast<StreamType>(stream_type)) {
    case StreamType::kMPEG1Video:
    case StreamType::kMPEG2Video:
      return E_ESType::kMpegVideo;
    case StreamType::kMPEG1Audio:
    case StreamType::kMPEG2Audio:
      return E_ESType::kMpegAudio;
    case StreamType::kAACADTS:
      return E_ESType::kAacAdts;
    case StreamType::kMPEG4Video:
      return E_ESType::kMpeg4Video;
    case StreamType::kH264:
      return E_ESType::kH264;
    case StreamType::kAC3:
      return E_ESType::kAC3;
    case StreamType::kVC1:
      return E_ESType::kVC1;
    default:
      break;
  }
  // Reached only when stream_type is not listed above; private stream 1 is then taken as AC-3.
  if (SPL::StreamKey::IsPrivateStream1(k.stream_id)) return E_ESType::kAC3;
  if (SPL::StreamKey::IsMpegAudioId(k.stream_id)) return E_ESType::kMpegAudio;
  if (SPL::StreamKey::IsVideoId(k.stream_id)) return E_ESType::kMpegVideo;
  return E_ESType::kNone;
}

SPL_PS::PSDetector* TSProgramStream::OnNewStream(const SPL::StreamKey& k) {
  SPL_PS::PSDetector* detector = CreateDetector(k, HintFor(k));
  // The caller gets the same pointer, null when no detector could be made.
  if (detector) AddChild(detector);
  return detector;
}

}  // namespace SPL_TS
