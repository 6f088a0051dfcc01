/*
 * Builds MPEG pictures one step behind the units. A picture header creates a held picture, the
 * coding extension after it settles the duration, and the next picture header or the end of the
 * walk hands it to the GOP. Until then held_ owns it.
 */
#include "navigation/gop/nav_collector_mpeg.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"

namespace DMX {

NavCollectorMpeg::NavCollectorMpeg(NavGopBase* gop, const SRStreamVES& stream)
    : NavCollectorBase(gop), frameDuration_(stream.FrameDuration), stream_(&stream) {}

void NavCollectorMpeg::ResetState() {
  NavCollectorBase::ResetState();
  currentDuration_ = frameDuration_;
  progressiveSequence_ = false;
  sequence_.Reset();
  // The pictures and time code of an earlier pass go too, so FlushPicture cannot extend an old
  // time code.
  gop_->Reset();
  held_.reset();
}

void NavCollectorMpeg::VisitSequenceHeader(int64_t key, UnitOf<SPL_VES::VESSeqHdr>* unit) {
  NoteAccessUnitStart(key, *unit);
  sequence_ = unit->header;
  currentDuration_ = static_cast<uint32_t>(sequence_.frameDuration);
}

// The extension's frame-rate factor gives the frame duration of an MPEG-2 sequence (13818-2, 6.3.5).
void NavCollectorMpeg::VisitSequenceExtension(int64_t, UnitOf<SPL_VES::VESSeqExt>* unit) {
  progressiveSequence_ = unit->header.progressive_sequence != 0;
  sequence_.ApplyExtension(unit->header);
  if (sequence_.IsValid()) currentDuration_ = static_cast<uint32_t>(sequence_.frameDuration);
}

void NavCollectorMpeg::VisitGopHeader(int64_t key, UnitOf<SPL_VES::VESGop>* unit) {
  NoteAccessUnitStart(key, *unit);
  const SPL::RefTime timeCode =
      stream_ ? stream_->TimeOfGop(unit->header) : unit->header.GetTimeCode(frameDuration_);
  // Start and end begin equal, and FlushPicture moves the end on. After three flushed pictures of
  // 400000 each, the end lies 1200000 past the start.
  gop_->SetTimeCode(timeCode, timeCode);
}

// The display duration of a frame by its repeat flags (ISO/IEC 13818-2, 6.3.10): in a progressive
// sequence a repeated first field shows the frame two or three frame periods; in an interlaced one it adds
// a field.
void NavCollectorMpeg::VisitPictureCodingExtension(int64_t, UnitOf<SPL_VES::VESPictureCodingExt>* unit) {
  const SPL_VES::VESPictureCodingExt& ext = unit->header;
  const uint32_t d = frameDuration_;
  if (!ext.progressive_frame) {
    currentDuration_ = d;
  } else if (progressiveSequence_) {
    // With d = 400000 a frame lasts 400000 without a repeat, 800000 with one, and 1200000 when the
    // top field also comes first.
    currentDuration_ = !ext.repeat_first_field ? d : ext.top_field_first ? 3 * d : 2 * d;
  } else {
    // 400000 becomes 600000; the product is formed in 64 bits because three times d may not fit in
    // 32.
    currentDuration_ = ext.repeat_first_field ? static_cast<uint32_t>(uint64_t{d} * 3 / 2) : d;
  }
}

void NavCollectorMpeg::VisitPictureHeader(int64_t key, UnitOf<SPL_VES::VESPictureHdr>* unit) {
  // The former picture must leave before held_ is reset, which would delete it. Its coding
  // extension has been visited by now, so its duration is known.
  FlushPicture();
  held_.reset(new (std::nothrow) NavPictureMpeg(unit->header));
  if (held_) Place(held_.get(), key, *unit);
}

void NavCollectorMpeg::FlushPicture() {
  if (!held_) return;
  held_->duration = static_cast<int32_t>(currentDuration_);
  // Read before the hand-over, because AddPicture deletes a picture whose display order is already
  // taken.
  const int32_t duration = held_->duration;
  gop_->AddPicture(held_.release());
  if (gop_->GetTimeCode() != SPL::TIME_NONE) {
    gop_->SetTimeCode(gop_->GetTimeCode(), gop_->GetTimeCodeEnd() + duration);
  }
}

}  // namespace DMX
