#include "demux_engine/registry/sr_stream_video.h"

#include <algorithm>

#include "demux_engine/registry/sr_root.h"
#include "stream_parsing/mpeg_video/gop_header.h"

namespace DMX {

namespace {

template <class Entry>
void SetDeclaredRate(Entry& entry, uint32_t declaredRate) {
  entry.DeclaredBitrate = declaredRate;
  entry.DeclaredByStream = IsRateGiven(declaredRate);
}

// vbv_delay 0xFFFF marks a variable-rate MPEG-2 stream (ISO/IEC 13818-2, 6.3.9).
constexpr uint16_t kVariableRateVbvDelay = 0xFFFF;

// Limits of the H.264 check: how far the timestamps may lie from the declared rate.
constexpr double kH264Deviation = 1.75;
constexpr double kH264DeviationUndeclared = 3.5;
constexpr double kH264SimpleDeviation = 20.0;

// Limits of the MPEG video check.
constexpr double kVesSimpleDeviationByTimestamps = 100.0;
constexpr double kVesSimpleDeviation = 20.0;
constexpr double kVesElementaryGopDeviation = 5.0;
constexpr double kVesGopAgreement = 0.75;  // timestamps close to the rate ...
constexpr double kVesGopQuotient = 1.15;   // ... and to the time codes: the time codes win
constexpr double kVesUnreliableDeviation = 10.0;
constexpr double kVesGopDeviation = 0.7;
constexpr double kVesGopLooseQuotient = 1.5;
constexpr double kVesTimestampDeviation = 1.75;

constexpr bool Within(double d, double limit) { return d > 0.0 && d < limit; }

}  // namespace

SRStreamVES::SRStreamVES(const SPL::StreamKey* key, uint32_t declaredRate, uint32_t frameDuration,
                         const SPL_VES::VESStreamDetector& detector)
    : SRStream(key, SK_MPEG_VIDEO), FrameDuration(frameDuration) {
  SetDeclaredRate(*this, declaredRate);
  Detector = detector;
}

uint32_t SRStreamVES::TimeCodeFrameDuration() const {
  const SPL_VES::VESSeqHdr& sequence = Detector.sequenceHeader;
  return sequence.IsValid() ? static_cast<uint32_t>(sequence.timeCodeFrameDuration) : FrameDuration;
}

SPL::RefTime SRStreamVES::FromTimeCodeClock(SPL::RefTime timeCodeTime) const {
  const SPL_VES::VESSeqHdr& sequence = Detector.sequenceHeader;
  return sequence.IsValid() ? sequence.FromTimeCodeClock(timeCodeTime) : timeCodeTime;
}

SPL::RefTime SRStreamVES::TimeOfGop(const SPL_VES::VESGop& gop) const {
  return FromTimeCodeClock(gop.GetTimeCode(TimeCodeFrameDuration()));
}

SRStreamH264::SRStreamH264(const SPL::StreamKey* key, uint32_t declaredRate,
                           const SPL_H264::H264StreamDescriptor& descriptor)
    : SRStream(key, SK_H264) {
  SetDeclaredRate(*this, declaredRate);
  Descriptor = descriptor;
}

SRStreamMPEG4::SRStreamMPEG4(const SPL::StreamKey* key, uint32_t declaredRate,
                             const SPL_MPEG4::MPEG4StreamDescriptor& descriptor)
    : SRStream(key, SK_MPEG4) {
  SetDeclaredRate(*this, declaredRate);
  Descriptor = descriptor;
}

SRStreamH263::SRStreamH263(const SPL::StreamKey* key, uint32_t declaredRate,
                           const SPL_H263::H263StreamDescriptor& descriptor)
    : SRStream(key, SK_MPEG4) {
  SetDeclaredRate(*this, declaredRate);
  Descriptor = descriptor;
}

SRStreamVC1::SRStreamVC1(const SPL::StreamKey* key, uint32_t declaredRate, uint32_t frameDuration)
    : SRStream(key, SK_VC1), FrameDuration(frameDuration) {
  SetDeclaredRate(*this, declaredRate);
}

// H.264: the declared rate, or the peak rate of a variable-rate HRD halved, is kept unless the timestamps
// lie close to it; a rate the stream does not declare yields to a usable timestamp span.
void SRStreamH264::UpdateRate(int64_t totalBytes, uint32_t initMode) {
  CheckTimestampContinuity();
  const double threshold = DeclaredBitrate == 0 ? kH264DeviationUndeclared : kH264Deviation;
  const bool declared = HasStreamDeclaredRate();
  const SPL_H264::H264HdrSeqParSet& sps = Descriptor.sps;
  uint32_t rate = DeclaredBitrate;
  // A variable-rate HRD (cbr_flag[0] 0, E.2.2) declares its peak rate.
  if (sps.vui_parameters_present_flag && sps.nal_hrd_parameters_present_flag && !sps.nalHrd.cbr_flag[0]) {
    rate >>= 1;
  }
  if (rate == 0) rate = Bitrate;
  // Without any rate the input would be refused; the fallback keeps it playable.
  if (rate == 0 || rate >= kImplausibleRate) rate = SubstituteRate();

  const Span ts = TimestampSpan(totalBytes);
  const double d = Deviation(ts.rate, rate);
  RateResult result = FromRate(rate, totalBytes);
  const SRRoot* root = GetRoot();
  if (!declared && ts.usable) {
    result = FromSpan(ts.rate, ts.span);
  } else if (initMode == IM_SIMPLE) {
    if (Within(d, kH264SimpleDeviation)) result = FromSpan(ts.rate, ts.span);
  } else if ((root && root->StreamType == ST_H264_VIDEO) || TimestampJump || d >= threshold || d <= 0.0) {
    SetVideoRateFlag();
  } else {
    result = FromSpan(ts.rate, ts.span);
  }
  if (root && root->Bitrate == 0) Settle(result);
}

// What the MPEG video check weighs: the rate it starts from, and the rates that the timestamps and the GOP
// time codes give.
struct SRStreamVES::Evidence {
  int64_t totalBytes = 0;
  uint32_t rate = 0;
  uint32_t entryDeclared = 0;
  bool declared = false;
  bool vbr = false;
  bool elementary = false;
  Span ts;
  SPL::RefTime gopSpan = 0;
  double gopRate = 1.0;
  double dA = 0.0;
  double dB = 0.0;
  double q = 0.0;

  RateResult Keep() const { return FromRate(rate, totalBytes); }
  RateResult Timestamps() const { return FromSpan(ts.rate, ts.span); }
  RateResult GopTimes() const { return FromSpan(gopRate, gopSpan); }
  // An elementary stream's duration from its time codes, in whole seconds.
  RateResult GopTimesWhole() const {
    const int64_t wholeSeconds = gopSpan / SPL::kUnitsPerSecond;
    return {TruncateRate(gopRate), static_cast<double>(wholeSeconds)};
  }
};

void SRStreamVES::UpdateRate(int64_t totalBytes, uint32_t initMode) {
  CheckTimestampContinuity();
  Evidence e;
  e.totalBytes = totalBytes;
  e.entryDeclared = DeclaredBitrate;
  e.declared = HasStreamDeclaredRate();
  e.vbr = Detector.pictureHeader.vbv_delay == kVariableRateVbvDelay;
  const SRRoot* root = GetRoot();
  e.elementary = root && (root->StreamType == ST_MPEG1_VIDEO || root->StreamType == ST_MPEG2_VIDEO);

  uint32_t rate = DeclaredBitrate;
  if (rate == 0) rate = DeclaredBitrate = kDefaultMpegVideoRate;
  // A declared rate far below what was measured is wrong.
  if (Bitrate != 0 && e.entryDeclared < Bitrate / 10) {
    rate = DeclaredBitrate = Bitrate;
    e.declared = DeclaredByStream = false;
  }
  if (rate >= kImplausibleRate) {
    rate = SubstituteRate();
  } else if (e.vbr) {
    rate >>= 1;
  }
  e.rate = rate;

  e.ts = TimestampSpan(totalBytes);
  if (e.ts.rate <= 0.0) e.ts.rate = 1.0;
  e.gopSpan = SpanOf(GopTimeBase, GopEndTime);
  e.gopRate = e.gopSpan > 0 ? SpanRate(totalBytes, e.gopSpan) : 1.0;
  if (e.gopRate <= 0.0) e.gopRate = 1.0;
  e.dA = Deviation(e.ts.rate, rate);
  e.dB = Deviation(e.gopRate, rate);
  e.q = std::max(e.ts.rate, e.gopRate) / std::min(e.ts.rate, e.gopRate);

  RateResult result;
  if (!e.declared && (e.ts.usable || e.gopSpan > 0)) {
    result = SettleSubstitute(e);
  } else if (initMode == IM_SIMPLE) {
    result = SimpleMode(e);
  } else if (e.elementary) {
    result = NormalModeElementary(e);
  } else {
    result = NormalModeContainer(e);
  }
  Settle(result);
}

// A rate the stream does not declare yields to a positive span: the time codes first for an elementary
// stream, which has no timestamps of its own, the timestamps first for a container.
RateResult SRStreamVES::SettleSubstitute(const Evidence& e) const {
  SRRoot* root = GetRoot();
  if (e.elementary) {
    SetVideoRateFlag();
    if (e.gopSpan > 0) {
      if (root) root->TimeSource = NTS_GOP_TIME_CODES;
      return e.GopTimesWhole();
    }
    return e.Timestamps();
  }
  return e.ts.usable ? e.Timestamps() : e.GopTimes();
}

RateResult SRStreamVES::SimpleMode(const Evidence& e) const {
  const SRRoot* root = GetRoot();
  const bool trusted = root && root->NavigateByTimestamps && root->TimestampsUsable;
  if (trusted && Within(e.dA, kVesSimpleDeviationByTimestamps)) return e.Timestamps();
  if (Within(e.dA, kVesSimpleDeviation)) return e.Timestamps();
  if (Within(e.dB, kVesSimpleDeviation)) return e.GopTimes();
  return e.Keep();
}

RateResult SRStreamVES::NormalModeElementary(const Evidence& e) const {
  SetVideoRateFlag();
  if (!Within(e.dB, kVesElementaryGopDeviation)) return e.Keep();
  if (SRRoot* root = GetRoot()) root->TimeSource = NTS_GOP_TIME_CODES;
  return e.GopTimesWhole();
}

RateResult SRStreamVES::NormalModeContainer(const Evidence& e) const {
  if (!TimestampJump && e.dA < kVesGopAgreement && e.q < kVesGopQuotient) return e.GopTimes();
  if (e.entryDeclared >= kImplausibleRate || e.vbr) {
    return Within(e.dA, kVesUnreliableDeviation) ? e.Timestamps() : e.Keep();
  }
  if (TimestampJump) {
    SetVideoRateFlag();
    return e.Keep();
  }
  if (Within(e.dB, kVesGopDeviation) && e.q < kVesGopLooseQuotient) return e.GopTimes();
  if (e.dA >= kVesTimestampDeviation || e.dA <= 0.0) {
    SetVideoRateFlag();
    return e.Keep();
  }
  return e.Timestamps();
}

}  // namespace DMX
