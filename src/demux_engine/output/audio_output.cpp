// The audio output: its cutter realigns the first payload after a (re)start to a complete frame header of
// the stream's syntax, found with that syntax's own sync scanner and header record.
#include "demux_engine/output/output_stream.h"
#include "demux_engine/output/pin_deliverer.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace DMX {
namespace {

using SPL::RefTime;
using SPL::TIME_NONE;

// The first candidate whose header parses; a sync pattern inside frame data that does not parse is passed.
template <class Scanner, class Header>
const uint8_t* FindFrame(const uint8_t* data, uint32_t len) {
  Scanner scanner;
  scanner.SetData(data, len);
  scanner.SetFinal(true);
  while (const uint8_t* p = scanner.FindNext()) {
    Header header;
    if (header.Parse(p, static_cast<uint32_t>(data + len - p))) return p;
  }
  return nullptr;
}

}  // namespace

FrameHeaderFinder FrameHeaderFinderFor(AudioKind kind) {
  switch (kind) {
    case AudioKind::kMpegAudio:
      return FindFrame<SPL_AES::AESParser, SPL_AES::AESHdr>;
    case AudioKind::kAAC:
      return FindFrame<SPL_AAC::AACParser, SPL_AAC::AACHdr>;
    case AudioKind::kAC3:
      return FindFrame<SPL_AC3::AC3Parser, SPL_AC3::AC3Hdr>;
    case AudioKind::kNone:
      break;
  }
  return nullptr;
}

PinDelivererAudio::PinDelivererAudio(OutputStream* pin, AudioKind kind)
    : PinDelivererBase(pin), kind_(kind), find_(FrameHeaderFinderFor(kind)) {}

int32_t PinDelivererAudio::Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                                   bool discontinuityPending) {
  if (!discontinuityPending || Pin()->IsPESOutput() || !find_)
    return PinDelivererBase::Deliver(bytePos, data, len, time, discontinuityPending);
  const uint8_t* frame = find_(data, len);
  if (!frame) return 1;
  // The realigned sample keeps the payload's byte position and is stamped 0: it opens the segment.
  return Pin()->DeliverRange(bytePos, frame, static_cast<uint32_t>(data + len - frame), 0);
}

void OutputStreamAudio::ResetState() {
  rememberedTime_ = TIME_NONE;
  OutputStream::ResetState();
}

SPL::Result OutputStreamAudio::DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len,
                                              RefTime time, bool hasTime) {
  if (hasTime) rememberedTime_ = time;
  RefTime chosen = time;
  if (!hasTime) {
    // After a (re)start no untimed payload passes before a timed one has been seen.
    if (IsDiscontinuityPending() && rememberedTime_ == TIME_NONE) return SPL::rc::kFalse;
    chosen = IsDiscontinuityPending() ? rememberedTime_ : TIME_NONE;
  }
  return cutter_.Deliver(bytePos, data, len, chosen, IsDiscontinuityPending());
}

}  // namespace DMX
