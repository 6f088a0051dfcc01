// The audio output: its cutter realigns the first payload after a (re)start to a complete frame header of
// the stream's syntax, found with that syntax's own sync scanner and header record.
#include "demux_engine/output/output_stream.h"
#include "demux_engine/output/pin_deliverer.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/detection/id3v2_tag.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace DMX {
namespace {

using SPL::RefTime;
using SPL::TIME_NONE;

// Bytes of a frame as its header gives them, header included.
uint32_t FrameBytes(const SPL_AES::AESHdr& h) { return h.frameSize; }
uint32_t FrameBytes(const SPL_AAC::AACHdr& h) { return h.frameLength; }
uint32_t FrameBytes(const SPL_AC3::AC3Hdr& h) { return h.frameSize; }

// Fewer bytes than this left behind a frame cannot show whether the next one begins there.
constexpr uint32_t kNextHeaderBytes = 8;

// The first candidate whose header parses and is followed, one frame on, by another header that parses
// or by an ID3v2 tag: a sync pattern inside frame data is passed, also one that parses alone, as ADTS
// headers of coded AAC data often do. The next header need not agree (an MP3's Info frame differs from
// the frames after it in its flags). Without such a candidate, the first whose next frame would begin
// past the data: the rest of the payload may be one frame.
template <class Scanner, class Header>
const uint8_t* FindFrame(const uint8_t* data, uint32_t len) {
  const uint8_t* const end = data + len;
  const uint8_t* unconfirmed = nullptr;
  Scanner scanner;
  scanner.SetData(data, len);
  scanner.SetFinal(true);
  while (const uint8_t* p = scanner.FindNext()) {
    Header header;
    if (!header.Parse(p, static_cast<uint32_t>(end - p))) continue;
    const uint32_t size = FrameBytes(header);
    if (size == 0 || end - p < int64_t{size} + kNextHeaderBytes) {
      if (!unconfirmed) unconfirmed = p;
      continue;
    }
    const uint8_t* const after = p + size;
    Header next;
    if (next.Parse(after, static_cast<uint32_t>(end - after)) ||
        SPL::Id3v2TagSize(after, static_cast<uint32_t>(end - after)) != 0) {
      return p;
    }
  }
  return unconfirmed;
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
