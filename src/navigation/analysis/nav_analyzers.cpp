/*
 * Notes positions, times and frame counts while the parser delivers a stream's units, then turns
 * them into the first and last time stamp, the bit rate and codec details of the stream's registry
 * entry. Each event handler ends by passing its unit on to its scanner base. The completeness
 * tests run between chunks and read what the handlers have left in the members, so a test answers
 * only for units already delivered. The whole-input measurements work from the stream's collection
 * instead: they walk its first contiguous run and replace the rate guessed from the opening
 * frames. H.264, MPEG video, audio and PES have rules of their own, while the other video codecs
 * share one start test and one measurement.
 */
#include "navigation/analysis/nav_analyzers.h"

#include <algorithm>
#include <numeric>

#include "demux_engine/registry/rate_check.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/collection/nav_collection_visitor.h"
#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

namespace {

// What a rate is when nothing could be counted: any video or audio stream, and MPEG video.
constexpr uint32_t kUnmeasuredRate = 1000;
constexpr uint32_t kUnmeasuredMpegVideoRate = 3000;
// Frames a start needs before its rate is believed; a raw H.264 input needs more, since its rate also
// decides how its time line is found.
constexpr uint64_t kStartFrames = 10;
constexpr uint64_t kStartPicturesMpeg = 3;
constexpr uint64_t kStartAccessUnits = 100;
constexpr uint64_t kStartAccessUnitsRaw = 300;
// The most seconds that one VOP's modulo_time_base may add and still count as a step between frames.
constexpr uint32_t kMaxVopSecondsStep = 3600;
// Bits per byte times 100-ns units per second.
constexpr double kBitsPerByteScale = 80'000'000.0;

// Audio: p bytes over d of frame durations.
uint32_t AudioRate(uint64_t n, int64_t p, SPL::RefTime d) {
  // Zero frames, bytes or duration give the fixed fallback, which also keeps the division below
  // from a zero divisor.
  if (n == 0 || p <= 0 || d <= 0) return kUnmeasuredRate;
  // For example, 48,000 bytes over 10,000,000 units (one second) give 384,000 bits per second
  // before TruncateRate. Working in double avoids overflowing the 64-bit product on long inputs.
  return TruncateRate(double(p) * kBitsPerByteScale / double(d));
}

}  // namespace

// Average bits per frame times frames per second, for streams whose units carry no duration of
// their own. With n = 100 frames, p = 500,000 bytes and fd = 400,000, there are 25 frames a second
// of 40,000 bits each, so 1,000,000 goes into TruncateRate.
uint32_t NavFrameRate(uint64_t n, int64_t p, uint32_t fd, uint32_t fallback) {
  if (n == 0 || p <= 0 || p == SPL::TIME_NONE) return fallback;
  // An unknown frame duration takes the registry's default, since zero would be divided by on the
  // next line.
  if (fd == 0) fd = SRRoot::kDefaultFrameDuration;
  const double fps = double(SPL::kUnitsPerSecond) / double(fd);
  return TruncateRate(fps * (double(p) * 8.0 / double(n)));
}

// --- The common part

template <class Scanner>
bool NavAnalyzeCodec<Scanner>::TimestampsUsable() const {
  // Without a root the time stamps count as unusable, so the tests below then settle for positions
  // and do not wait for a time.
  const SRRoot* root = GetOwner()->GetRoot();
  return root && root->TimestampsUsable;
}

template <class Scanner>
uint32_t NavAnalyzeCodec<Scanner>::StreamType() const {
  // Without a root the type is unknown, and the H.264 start test then asks for the smaller number
  // of access units.
  const SRRoot* root = GetOwner()->GetRoot();
  return root ? root->StreamType : uint32_t(ST_UNKNOWN);
}

// Moves the owner's first time stamp only downwards, and ignores a missing time. The start tests
// can therefore call it again after each chunk: a picture that is sent later but shown earlier
// still corrects the value.
template <class Scanner>
void NavAnalyzeCodec<Scanner>::LowerFirstTimestamp(SPL::RefTime t) {
  SRStream* owner = GetOwner();
  if (t != SPL::TIME_NONE && (owner->FirstTimestamp == SPL::TIME_NONE || t < owner->FirstTimestamp)) {
    owner->FirstTimestamp = t;
  }
}

// One picture is enough for a sample, but if the time stamps are usable it must also have brought
// a time. Nothing is written to the registry here.
template <class Scanner>
bool NavAnalyzeCodec<Scanner>::PictureSampleComplete() const {
  return pictureLastPosition_ != SPL::TIME_NONE && (!TimestampsUsable() || pictureTime_ != SPL::TIME_NONE);
}

// Besides answering, this raises the owner's last time stamp, and never lowers it. Where time
// stamps are unusable, a picture's position alone completes the end and LastTimestamp stays as it
// was.
template <class Scanner>
bool NavAnalyzeCodec<Scanner>::PictureEndComplete() {
  if (pictureLastPosition_ == SPL::TIME_NONE) return false;
  if (!TimestampsUsable()) return true;
  if (pictureTime_ == SPL::TIME_NONE) return false;
  SRStream* owner = GetOwner();
  if (owner->LastTimestamp == SPL::TIME_NONE || pictureTime_ > owner->LastTimestamp) {
    owner->LastTimestamp = pictureTime_;
  }
  return true;
}

// Calls f with the position and unit of the collection's opening run, stopping at the first unit
// that is not marked contiguous. Units beyond a gap are left out because the bytes between were
// not parsed: a rate that set those bytes against too few frames would come out too high.
template <class Scanner>
template <class F>
void NavAnalyzeCodec<Scanner>::WalkFirstRun(F f) {
  NavCollection* c = this->GetCollection();
  for (auto it = c->begin(); it != c->end(); ++it) {
    // The first unit has no predecessor to adjoin, so its own flag is not looked at.
    if (it != c->begin() && !it->second->contiguous) break;
    f(it->first, it->second);
  }
}

// --- H.263, MPEG-4 Part 2, VC-1

template <class Scanner>
void NavAnalyzePictures<Scanner>::SetRate(uint64_t n, int64_t p) {
  SRStream* owner = this->GetOwner();
  owner->Bitrate = NavFrameRate(n, p, FrameDuration(), kUnmeasuredRate);
  // A measured rate is no rate of the stream's own.
  owner->DeclaredBitrate = owner->Bitrate;
  owner->DeclaredByStream = false;
}

// The earliest time is stored before the count is tested, so an answer of no still leaves it in
// the registry. Ten pictures are needed in mid-input; at the end of the input seven will do, but
// none at all stays incomplete, and ScanStart then reports failure.
template <class Scanner>
bool NavAnalyzePictures<Scanner>::IsStartComplete(bool endOfInput) {
  if (this->pictureLastPosition_ == SPL::TIME_NONE) return false;
  if (this->TimestampsUsable()) this->LowerFirstTimestamp(this->start_.earliest);
  if (this->start_.count == 0) return false;
  if (this->start_.count < kStartFrames && !endOfInput) return false;
  SetRate(this->start_.count, this->start_.lastPosition);
  return true;
}

template <class Scanner>
void NavAnalyzePictures<Scanner>::MeasureWholeInput() {
  // A stream with usable time stamps keeps the rate from its start.
  if (this->TimestampsUsable()) return;
  NavUnitCount all;
  const uint32_t kind = PictureKind();
  // The run also holds headers of other kinds, which take up bytes but are no frames, so only
  // units of the picture kind are counted.
  this->WalkFirstRun([&](int64_t key, const NavCollectionUnit* u) {
    if (u->kind == kind) all.Add(key, u->time);
  });
  // With no picture in the run the earlier rate stands, instead of being overwritten by the
  // fallback.
  if (all.count) SetRate(all.count, all.lastPosition);
}

void NavAnalyzeH263::OnH263Picture(int64_t u, int64_t p, const SPL_H263::H263HdrPicture* h, SPL::RefTime t) {
  NotePicture(u, t);
  start_.Add(u, t);
  NavScanerH263::OnH263Picture(u, p, h, t);
}
uint32_t NavAnalyzeH263::FrameDuration() const { return GetOwner()->GetFrameDuration(); }

void NavAnalyzeMPEG4::OnVisualObjectSequenceStart(int64_t u, int64_t p,
                                                  const SPL_MPEG4::MPEG4HdrVisObjSeqStart* h) {
  NavScanerMPEG4::OnVisualObjectSequenceStart(u, p, h);
}
void NavAnalyzeMPEG4::OnVideoObject(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObj* h) {
  NavScanerMPEG4::OnVideoObject(u, p, h);
}
void NavAnalyzeMPEG4::OnVideoObjectLayer(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObjLayer* h) {
  // Differences counted in two time scales have no meaningful common divisor. A step of 0 means
  // none known, and gcd(0, d) is d, so the next difference becomes the new step.
  if (h->vopTimeIncrementResolution != resolution_) step_ = 0;  // another time scale: start again
  resolution_ = h->vopTimeIncrementResolution;
  // Zero stands for no fixed rate and makes FrameDuration turn to the measured step.
  fixedIncrement_ = h->fixedVopRate ? h->fixedVopTimeIncrement : 0;
  NavScanerMPEG4::OnVideoObjectLayer(u, p, h);
}

// Finds the frame step as the greatest common divisor of the distances between successive VOP
// times, in ticks of the layer's resolution. At resolution 30,000, VOPs arriving at 0, 3003, 1001
// and 2002 lie 3003, 2002 and 1001 apart, which gives a step of 1001 although they arrive out of
// display order.
void NavAnalyzeMPEG4::OnVideoObjectPlane(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObjPlane* h,
                                         SPL::RefTime t) {
  NotePicture(u, t);
  start_.Add(u, t);
  if (h->moduloTimeBase > kMaxVopSecondsStep) {
    // A jump of more than an hour between two VOPs is no frame step: the count starts again after it.
    timeBase_ = lastTimeBase_ = 0;
    // With no previous time, the next VOP only sets a new point to measure from, and the step
    // found so far is kept.
    lastTime_ = SPL::TIME_NONE;
  } else if (resolution_ != 0) {
    // A B-VOP counts its seconds from the reference before the last one; the others move the time base.
    int64_t seconds = 0;
    // Coding type 2 is a B-VOP. If a reference moves the time base from 4 to 5, lastTimeBase_ is
    // 4, and a following B-VOP with a modulo_time_base of 0 belongs to second 4, not 5.
    if (h->vopCodingType == 2) {
      seconds = lastTimeBase_ + h->moduloTimeBase;
    } else {
      lastTimeBase_ = timeBase_;
      timeBase_ += h->moduloTimeBase;
      seconds = timeBase_;
    }
    // The remainder keeps the increment below one second. The branch has already ruled out a
    // resolution of 0, so it cannot divide by zero. Second 4 with increment 10 at resolution 25 is
    // tick 110.
    const int64_t time = seconds * resolution_ + (h->vopTimeIncrement % resolution_);
    if (lastTime_ != SPL::TIME_NONE && time != lastTime_) {
      // The distance is taken without sign, because a B-VOP arrives after the reference that is
      // shown later than it.
      const int64_t d = time > lastTime_ ? time - lastTime_ : lastTime_ - time;
      step_ = std::gcd(step_, d);
    }
    lastTime_ = time;
  }
  NavScanerMPEG4::OnVideoObjectPlane(u, p, h, t);
}

// The layer's fixed increment goes before the measured step. A step of 1001 at resolution 30,000
// gives 333,666 units, rounded down. Steps longer than a second are refused, which also keeps the
// result within 10,000,000 and so within 32 bits; the duration then comes from the registry entry.
uint32_t NavAnalyzeMPEG4::FrameDuration() const {
  const uint64_t ticks = fixedIncrement_ != 0 ? fixedIncrement_ : uint64_t(step_);
  if (resolution_ != 0 && ticks != 0 && ticks <= resolution_) {
    return uint32_t(ticks * uint64_t(SPL::kUnitsPerSecond) / resolution_);
  }
  const auto* record = dynamic_cast<const SRStreamMPEG4*>(GetOwner());
  return record ? record->FrameDuration : GetOwner()->GetFrameDuration();
}

// When no step is known, FrameDuration returns the record's own value, so this store changes
// nothing.
void NavAnalyzeMPEG4::StoreFrameDuration() {
  if (auto* record = dynamic_cast<SRStreamMPEG4*>(GetOwner())) record->FrameDuration = FrameDuration();
}

bool NavAnalyzeMPEG4::IsStartComplete(bool endOfInput) {
  if (!NavAnalyzePictures::IsStartComplete(endOfInput)) return false;
  StoreFrameDuration();
  return true;
}

// The step is stored for streams with usable time stamps too, although the base call then leaves
// their rate alone.
void NavAnalyzeMPEG4::MeasureWholeInput() {
  // The whole pass has seen every VOP: the step is known as well as it can be.
  StoreFrameDuration();
  NavAnalyzePictures::MeasureWholeInput();
}

void NavAnalyzeVC1::OnVc1EntryPoint(int64_t u, int64_t p, const SPL_VC1::VC1HdrEntryPoint* h) {
  NavScanerVC1::OnVc1EntryPoint(u, p, h);
}
void NavAnalyzeVC1::OnVc1Picture(int64_t u, int64_t p, const SPL_VC1::VC1HdrPictureLayer* h, SPL::RefTime t) {
  NotePicture(u, t);
  start_.Add(u, t);
  NavScanerVC1::OnVc1Picture(u, p, h, t);
}
void NavAnalyzeVC1::OnVc1SequenceLayer(int64_t u, int64_t p, const SPL_VC1::VC1HdrSequenceLayer* h) {
  NavScanerVC1::OnVc1SequenceLayer(u, p, h);
}
// The frame duration that the record was created with.
uint32_t NavAnalyzeVC1::FrameDuration() const {
  const auto* record = dynamic_cast<const SRStreamVC1*>(GetOwner());
  return record ? record->FrameDuration : GetOwner()->GetFrameDuration();
}

// --- H.264

NavAnalyzeH264::NavAnalyzeH264(const SPL::StreamKey* key, NavCollection* collection, SRStream* owner)
    : NavAnalyzeCodec(key, collection, owner), record_(dynamic_cast<SRStreamH264*>(owner)) {}

// Returns a reference into the registry entry, not a copy, so later changes to the stored SPS are
// seen. Without an H.264 entry it refers to one static default object, which spares the callers a
// null test.
const SPL_H264::H264HdrSeqParSet& NavAnalyzeH264::StoredSps() const {
  static const SPL_H264::H264HdrSeqParSet kNone;
  return record_ ? record_->Descriptor.sps : kNone;
}

uint32_t NavAnalyzeH264::FrameDuration() const {
  return SPL_H264::H264HdrSeqParSet::GetFrameDuration(StoredSps());
}

void NavAnalyzeH264::OnSeqParameterSet(int64_t u, int64_t p, const SPL_H264::H264HdrSeqParSet* h) {
  NavScanerH264::OnSeqParameterSet(u, p, h);
}
void NavAnalyzeH264::OnPicParameterSet(int64_t u, int64_t p, const SPL_H264::H264HdrPictParSet* h) {
  NavScanerH264::OnPicParameterSet(u, p, h);
}
void NavAnalyzeH264::OnSei(int64_t u, int64_t p, const SPL_H264::H264HdrSEI* h) {
  NavScanerH264::OnSei(u, p, h);
}
void NavAnalyzeH264::OnAccessUnitDelimiter(int64_t u, int64_t p, const SPL_H264::H264HdrAccessUD* h) {
  NavScanerH264::OnAccessUnitDelimiter(u, p, h);
}
// Counts frames, not slices: a picture cut into four slices must add one to the count. For that
// reason start_ is filled by hand here, with the earliest time taken from any slice but count and
// position only from one that opens a new frame.
void NavAnalyzeH264::OnSlice(int64_t u, int64_t p, const SPL_H264::H264HdrSlice* h, SPL::RefTime t) {
  NotePicture(u, t);
  if (record_ && SPL_H264::H264HdrSlice::IsISlice(*h)) record_->HasIntraPictures = true;
  // Must come before IsNewFrame, which answers for the slice last handed in.
  slices_.Update(*h, StoredSps());
  if (t != SPL::TIME_NONE && (start_.earliest == SPL::TIME_NONE || t < start_.earliest)) start_.earliest = t;
  if (slices_.IsNewFrame()) {
    ++start_.count;
    start_.lastPosition = u;
  }
  NavScanerH264::OnSlice(u, p, h, t);
}

// Unlike the shared picture test, this one accepts the end of the input even when no new frame was
// counted; the rate is then the fallback. Only Bitrate is written, and the declared rate stays as
// it is.
bool NavAnalyzeH264::IsStartComplete(bool endOfInput) {
  if (pictureLastPosition_ == SPL::TIME_NONE) return false;
  if (TimestampsUsable()) LowerFirstTimestamp(start_.earliest);
  const uint64_t needed = StreamType() == ST_H264_VIDEO ? kStartAccessUnitsRaw : kStartAccessUnits;
  if (start_.count < needed && !endOfInput) return false;
  GetOwner()->Bitrate = NavFrameRate(start_.count, start_.lastPosition, FrameDuration(), kUnmeasuredRate);
  return true;
}

void NavAnalyzeH264::MeasureWholeInput() {
  if (TimestampsUsable()) return;
  // A fresh slice state, so that the recount begins at the first stored slice and leaves the state
  // used by the event handler undisturbed.
  SPL_H264::H264StateSlices slices;
  uint64_t n = 0;
  int64_t p = SPL::TIME_NONE;
  const SPL_H264::H264HdrSeqParSet& sps = StoredSps();
  WalkFirstRun([&](int64_t key, NavCollectionUnit* u) {
    auto* slice = dynamic_cast<NavCollectionUnitTemplate<SPL_H264::H264HdrSlice>*>(u);
    // The cast picks out the slices; parameter sets and other stored units yield null and are
    // passed over.
    if (!slice) return;
    slices.Update(slice->header, sps);
    if (slices.IsNewFrame()) {
      ++n;
      p = key;
    }
  });
  if (n) GetOwner()->Bitrate = NavFrameRate(n, p, FrameDuration(), kUnmeasuredRate);
}

// --- MPEG-1/2 video

NavAnalyzeVES::NavAnalyzeVES(const SPL::StreamKey* key, NavCollection* collection, SRStream* owner)
    : NavAnalyzeCodec(key, collection, owner), record_(dynamic_cast<SRStreamVES*>(owner)) {}

// These values describe one stretch of the input. An anchor kept across a jump would give later
// pictures times counted from an unrelated GOP, and an old GOP position would let the end test
// pass without a GOP header.
void NavAnalyzeVES::ResetCodec() {
  anchorTime_ = SPL::TIME_NONE;
  untimedReference_ = -1;
  gopLastPosition_ = SPL::TIME_NONE;
  sequences_ = gops_ = intra_ = 0;
  firstGopTimeCode_ = SPL::TIME_NONE;
}

void NavAnalyzeVES::OnSequenceHeader(int64_t u, int64_t p, const SPL_VES::VESSeqHdr* h) {
  ++sequences_;
  NavScanerVES::OnSequenceHeader(u, p, h);
}
void NavAnalyzeVES::OnSequenceExtension(int64_t u, int64_t p, const SPL_VES::VESSeqExt* h) {
  NavScanerVES::OnSequenceExtension(u, p, h);
}
void NavAnalyzeVES::OnGopHeader(int64_t u, int64_t p, const SPL_VES::VESGop* h) {
  gopLastPosition_ = u;
  anchorTime_ = SPL::TIME_NONE;  // temporal_reference counts from each GOP header
  untimedReference_ = -1;
  ++gops_;
  // Only the first GOP's time code is kept, as the base of the GOP time line. Setting
  // HasGopHeaders also makes the end test insist on a GOP header from now on.
  if (record_) {
    record_->HasGopHeaders = true;
    if (firstGopTimeCode_ == SPL::TIME_NONE) firstGopTimeCode_ = record_->TimeOfGop(*h);
  }
  NavScanerVES::OnGopHeader(u, p, h);
}
// Shifts a known time by the distance in display order, counted in frames of record_, which must
// not be null here.
SPL::RefTime NavAnalyzeVES::ShownAfter(SPL::RefTime anchor, int32_t anchorReference,
                                       int32_t reference) const {
  // temporal_reference counts modulo 1024.
  int32_t frames = (reference - anchorReference) & 1023;
  // Takes the shorter way round the counter. From 1022 to 1 the masked difference is 3, so three
  // frames later; from 4 to 1 it is 1021, which becomes -3, three frames earlier.
  if (frames >= 512) frames -= 1024;
  return anchor + SPL::RefTime(frames) * record_->FrameDuration;
}

// Works out a display time for pictures that carry none, from the last timed picture since the GOP
// header. If the anchor has temporal_reference 2, an untimed picture with reference 0 is shown two
// frames before it.
void NavAnalyzeVES::OnPictureHeader(int64_t u, int64_t p, const SPL_VES::VESPictureHdr* h, SPL::RefTime t) {
  const bool intra = h->pictureType == uint32_t(SPL_VES::PictureType::kI);
  const int32_t reference = h->temporal_reference;
  SPL::RefTime shown = t;
  if (!record_) {
    // Nothing to count frames with.
  } else if (t != SPL::TIME_NONE) {
    // Pictures that came before any time in this GOP get theirs now. If references 2, 0 and 1 went
    // by untimed and reference 5 brings t, the latest of them was shown at t minus three frames.
    if (untimedReference_ >= 0) NotePicture(u, ShownAfter(t, reference, untimedReference_));
    anchorTime_ = t;
    anchorReference_ = reference;
    untimedReference_ = -1;
  } else if (anchorTime_ != SPL::TIME_NONE) {
    shown = ShownAfter(anchorTime_, anchorReference_, reference);
  } else {
    // Only the highest reference is remembered: it is shown last, and the end of the stream is
    // what it is needed for.
    untimedReference_ = std::max(untimedReference_, reference);
  }
  // The start takes only the stream's own times; the end also the times that follow from them.
  NotePicture(u, shown);
  start_.Add(u, t);
  if (intra) {
    ++intra_;
    if (record_) record_->HasIntraPictures = true;
  }
  NavScanerVES::OnPictureHeader(u, p, h, t);
}
void NavAnalyzeVES::OnPictureCodingExtension(int64_t u, int64_t p, const SPL_VES::VESPictureCodingExt* h) {
  NavScanerVES::OnPictureCodingExtension(u, p, h);
}

// Needs a place to start, a time if the time stamps are usable, and enough pictures, in that
// order. The registry's rate and GOP time base are written only once all of these are met.
bool NavAnalyzeVES::IsStartComplete(bool endOfInput) {
  if (!record_ || start_.count == 0) return false;
  // Where playback can start: two intra pictures, or at the end of the input one, or repeated sequence or
  // GOP headers (a stream of intra-refreshed P pictures).
  if (intra_ == 0) {
    // Without an intra picture the answer stays no until the input has been read to its end, since
    // one could still follow.
    if (!((sequences_ >= 2 || gops_ >= 2) && endOfInput)) return false;
  } else if (intra_ == 1 && !endOfInput) {
    return false;
  }
  if (TimestampsUsable()) {
    // The end of the input makes no exception here: a stream with usable time stamps but no time
    // on any picture never completes its start.
    if (start_.earliest == SPL::TIME_NONE) return false;
    LowerFirstTimestamp(start_.earliest);
  }
  if (start_.count < kStartPicturesMpeg && !endOfInput) return false;
  record_->Bitrate =
      NavFrameRate(start_.count, start_.lastPosition, record_->FrameDuration, kUnmeasuredMpegVideoRate);
  if (firstGopTimeCode_ != SPL::TIME_NONE) {
    record_->HasGopHeaders = true;
    record_->GopTimeBase = firstGopTimeCode_;
  }
  return true;
}

// If the stream is known to have GOP headers, the window must contain one as well; otherwise the
// driver goes on to an earlier window. PictureEndComplete may already have raised the last time
// stamp by then.
bool NavAnalyzeVES::IsEndComplete() {
  if (!PictureEndComplete()) return false;
  if (!record_ || !record_->HasGopHeaders) return true;
  if (gopLastPosition_ == SPL::TIME_NONE) return false;
  SetGopEndTime();
  return true;
}

// Counted on the time codes' clock and placed on the stream's time line at the end, so that a rate which the
// sequence extension scales adds no rounding per picture.
void NavAnalyzeVES::SetGopEndTime() {
  NavCollection* c = GetCollection();
  const uint32_t fd = record_->TimeCodeFrameDuration();
  // Searches backwards for the last GOP header, the nearest time code from which the end can be
  // counted.
  auto it = c->end();
  while (it != c->begin()) {
    --it;
    if (it->second->kind == kUnitMpegGop) break;
  }
  // If the search reached the first unit without meeting a GOP header, the cast yields null and
  // GopEndTime keeps its value.
  auto* gop = dynamic_cast<NavCollectionUnitTemplate<SPL_VES::VESGop>*>(it->second);
  if (!gop) return;
  SPL::RefTime t = gop->header.GetTimeCode(fd);
  const bool progressive = record_->ProgressiveSequence();
  for (; it != c->end(); ++it) {
    if (it->second->kind == kUnitMpegPicture) {
      // Each picture header adds one frame, so t finishes at the end of the last picture, not at
      // its start: twelve pictures without repeats end twelve frame durations after the time code.
      t += fd;
    } else if (auto* ext =
                   dynamic_cast<NavCollectionUnitTemplate<SPL_VES::VESPictureCodingExt>*>(it->second)) {
      // A repeated field or frame (ISO/IEC 13818-2, 6.3.10): the picture lasts 3, 2 or 1.5 frames.
      const SPL_VES::VESPictureCodingExt& e = ext->header;
      // The picture header has already added one frame, so only the excess is added here: two, one
      // or half a frame. With fd = 400,000, a repeated field brings the picture to 600,000.
      if (e.progressive_frame && e.repeat_first_field)
        t += progressive ? (e.top_field_first ? 2 * fd : fd) : fd / 2;
    }
  }
  record_->GopEndTime = record_->FromTimeCodeClock(t);
}

void NavAnalyzeVES::MeasureWholeInput() {
  if (!record_ || TimestampsUsable()) return;
  NavUnitCount all;
  WalkFirstRun([&](int64_t key, const NavCollectionUnit* u) {
    if (u->kind == kUnitMpegPicture) all.Add(key, u->time);
  });
  if (all.count)
    record_->Bitrate =
        NavFrameRate(all.count, all.lastPosition, record_->FrameDuration, kUnmeasuredMpegVideoRate);
}

// --- Raw audio

void NavAnalyzeAudio::NoteFrame(int64_t position, SPL::RefTime duration) {
  // Raw audio frames are counted without a time; the rate rests on the summed durations instead. A
  // frame of unknown duration still counts towards the ten that a start needs.
  start_.Add(position, SPL::TIME_NONE);
  if (duration != SPL::TIME_NONE && duration > 0) start_.duration += duration;
}
void NavAnalyzeAudio::OnMpegAudioFrame(int64_t u, int64_t p, const SPL_AES::AESHdr* h, SPL::RefTime t) {
  NoteFrame(u, h->duration);
  NavScanerAudio::OnMpegAudioFrame(u, p, h, t);
}
void NavAnalyzeAudio::OnAc3Frame(int64_t u, int64_t p, const SPL_AC3::AC3Hdr* h, SPL::RefTime t) {
  NoteFrame(u, h->duration);
  NavScanerAudio::OnAc3Frame(u, p, h, t);
}
void NavAnalyzeAudio::OnAacFrame(int64_t u, int64_t p, const SPL_AAC::AACHdr* h, SPL::RefTime t) {
  NoteFrame(u, h->duration);
  NavScanerAudio::OnAacFrame(u, p, h, t);
}

// The stream's bytes before the frame at position: the input's data start (a leading tag) is none of them.
int64_t NavAnalyzeAudio::StreamBytesTo(int64_t position) const {
  const SRRoot* root = GetOwner()->GetRoot();
  // With DataStart at 4,096, a frame at 52,096 has 48,000 stream bytes before it. A missing
  // position is passed through untouched, as subtracting from the marker would make it look like a
  // real one.
  return root && position != SPL::TIME_NONE ? position - root->DataStart : position;
}

bool NavAnalyzeAudio::IsStartComplete(bool endOfInput) {
  // At the end of the input even a count of zero completes the start, and AudioRate then supplies
  // the fallback.
  if (start_.count < kStartFrames && !endOfInput) return false;
  GetOwner()->Bitrate = AudioRate(start_.count, StreamBytesTo(start_.lastPosition), start_.duration);
  return true;
}

// Frame durations of the header kinds that a raw audio input has.
namespace {
SPL::RefTime FrameDurationOf(NavCollectionUnit* u) {
  if (auto* a = dynamic_cast<NavCollectionUnitTemplate<SPL_AES::AESHdr>*>(u)) return a->header.duration;
  if (auto* a = dynamic_cast<NavCollectionUnitTemplate<SPL_AC3::AC3Hdr>*>(u)) return a->header.duration;
  if (auto* a = dynamic_cast<NavCollectionUnitTemplate<SPL_AAC::AACHdr>*>(u)) return a->header.duration;
  // Marks a unit that is no audio frame, which the caller leaves out of its count.
  return SPL::TIME_NONE;
}
}  // namespace

// A variable-rate stream's opening frames say little of its whole: the rate of every frame of the input
// replaces the one that its first header declares.
void NavAnalyzeAudio::MeasureWholeInput() {
  NavUnitCount all;
  WalkFirstRun([&](int64_t key, NavCollectionUnit* u) {
    const SPL::RefTime d = FrameDurationOf(u);
    if (d == SPL::TIME_NONE) return;
    all.Add(key, SPL::TIME_NONE);
    if (d > 0) all.duration += d;
  });
  // With no frame in the run, the rate declared by the header is kept.
  if (!all.count) return;
  SRStream* owner = GetOwner();
  owner->Bitrate = AudioRate(all.count, StreamBytesTo(all.lastPosition), all.duration);
  owner->DeclaredBitrate = owner->Bitrate;
  owner->DeclaredByStream = false;
}

// --- PES

void NavAnalyzePES::OnPesPacket(int64_t packet, SPL::RefTime time) {
  // The position follows each packet but the time only those that carry one, so the two may come
  // from different packets. firstTime_ holds the first time in input order, which need not be the
  // smallest.
  packetPosition_ = packet;
  if (time != SPL::TIME_NONE) {
    packetTime_ = time;
    if (firstTime_ == SPL::TIME_NONE) firstTime_ = time;
  }
  NavScanerPES::OnPesPacket(packet, time);
}

// The end-of-input flag is ignored: a PES stream in which no packet carries a time stays
// incomplete, and the start scan then fails at the end of the input.
bool NavAnalyzePES::IsStartComplete(bool) {
  if (packetPosition_ == SPL::TIME_NONE || packetTime_ == SPL::TIME_NONE) return false;
  if (firstTime_ != SPL::TIME_NONE) GetOwner()->FirstTimestamp = firstTime_;
  return true;
}

bool NavAnalyzePES::IsSampleComplete() {
  return packetPosition_ != SPL::TIME_NONE && packetTime_ != SPL::TIME_NONE;
}

bool NavAnalyzePES::IsEndComplete() {
  if (!IsSampleComplete()) return false;
  SRStream* owner = GetOwner();
  // Only ever raised, so a window further back cannot replace a later end.
  if (owner->LastTimestamp == SPL::TIME_NONE || packetTime_ > owner->LastTimestamp)
    owner->LastTimestamp = packetTime_;
  return true;
}

// The member templates are defined in this source file, so other sources can link only against the
// versions instantiated here. A new scanner base needs its own line, and a second one below if it
// uses the shared picture tests.
template class NavAnalyzeCodec<NavScanerVES>;
template class NavAnalyzeCodec<NavScanerH264>;
template class NavAnalyzeCodec<NavScanerMPEG4>;
template class NavAnalyzeCodec<NavScanerH263>;
template class NavAnalyzeCodec<NavScanerVC1>;
template class NavAnalyzeCodec<NavScanerAudio>;
template class NavAnalyzeCodec<NavScanerPES>;
template class NavAnalyzePictures<NavScanerMPEG4>;
template class NavAnalyzePictures<NavScanerH263>;
template class NavAnalyzePictures<NavScanerVC1>;

}  // namespace DMX
