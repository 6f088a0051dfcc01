#include "demux_engine/registry/sr_stream_audio.h"

namespace DMX {

namespace {

template <class Entry>
void SetDeclaredRate(Entry& entry, uint32_t declaredRate) {
  entry.DeclaredBitrate = declaredRate;
  entry.DeclaredByStream = IsRateGiven(declaredRate);
}

}  // namespace

SRStreamAudio::SRStreamAudio(const SPL::StreamKey* key, uint32_t declaredRate) : SRStream(key, SK_PES) {
  SetDeclaredRate(*this, declaredRate);
}

SRStreamPES::SRStreamPES(const SPL::StreamKey* key, uint32_t declaredRate) : SRStream(key, SK_PES) {
  SetDeclaredRate(*this, declaredRate);
}

SRStreamVoid::SRStreamVoid(const SPL::StreamKey* key, uint32_t declaredRate) : SRStream(key, SK_NONE) {
  SetDeclaredRate(*this, declaredRate);
}

// The stream's own rate stands. Without one, a positive timestamp span without jumps comes before a rate
// measured on the opening data, and a fixed guess comes last.
void SRStreamAudio::UpdateRate(int64_t totalBytes, uint32_t) {
  if (HasStreamDeclaredRate()) {
    Settle(FromRate(DeclaredBitrate, totalBytes));
    return;
  }
  CheckTimestampContinuity();
  const Span ts = TimestampSpan(totalBytes);
  if (ts.usable) {
    Settle(FromSpan(ts.rate, ts.span));
    return;
  }
  uint32_t rate = DeclaredBitrate != kRateNotGiven ? DeclaredBitrate : Bitrate;
  if (rate == 0) rate = kDefaultAudioRate;
  Settle(FromRate(rate, totalBytes));
}

}  // namespace DMX
