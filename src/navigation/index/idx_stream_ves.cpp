#include "navigation/index/idx_stream_ves.h"

#include <new>

#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"

namespace DMX {

IDXStreamVES::IDXStreamVES(const SPL::StreamKey* key, const SPL_VES::VESStreamDetector& descriptor)
    : IDXStreamVideo(key),
      frameDuration_(static_cast<uint32_t>(descriptor.sequenceHeader.frameDuration)),
      currentDuration_(frameDuration_),
      descriptor_(descriptor) {}

void IDXStreamVES::Reset() {
  IDXStreamVideo::Reset();
  held_.reset();
  headerSeen_ = false;
}

void IDXStreamVES::OnSequenceHeader(int64_t unitPosition, int64_t, const SPL_VES::VESSeqHdr* header) {
  NotePending(unitPosition);
  headerSeen_ = true;
  if (!header) return;
  sequence_ = *header;
  frameDuration_ = static_cast<uint32_t>(sequence_.frameDuration);
}

// The extension's frame-rate factor gives the frame duration of an MPEG-2 sequence (13818-2, 6.3.5).
void IDXStreamVES::OnSequenceExtension(int64_t, int64_t, const SPL_VES::VESSeqExt* extension) {
  if (!extension) return;
  progressiveSequence_ = extension->progressive_sequence != 0;
  sequence_.ApplyExtension(*extension);
  if (sequence_.IsValid()) frameDuration_ = static_cast<uint32_t>(sequence_.frameDuration);
}

void IDXStreamVES::OnGopHeader(int64_t unitPosition, int64_t, const SPL_VES::VESGop*) {
  headerSeen_ = true;
  NotePending(unitPosition);
}

// The display duration of a frame by its repeat flags (ISO/IEC 13818-2, 6.3.10): in a progressive
// sequence a repeated first field shows the frame two or three frame periods; in an interlaced one it adds
// a field.
void IDXStreamVES::OnPictureCodingExtension(int64_t, int64_t, const SPL_VES::VESPictureCodingExt* extension) {
  if (!extension) return;
  const uint32_t d = frameDuration_;
  if (!extension->progressive_frame) {
    currentDuration_ = d;
  } else if (progressiveSequence_) {
    currentDuration_ = !extension->repeat_first_field ? d : extension->top_field_first ? 3 * d : 2 * d;
  } else {
    currentDuration_ = extension->repeat_first_field ? static_cast<uint32_t>(uint64_t{d} * 3 / 2) : d;
  }
}

void IDXStreamVES::OnPictureHeader(int64_t unitPosition, int64_t, const SPL_VES::VESPictureHdr* header,
                                   SPL::RefTime time) {
  const bool valid = header && header->IsValid();
  if (held_) {
    // The second field of a field pair repeats the first one's temporal_reference with no sequence or
    // GOP header between them (ISO/IEC 13818-2, 6.3.9): it is part of the held picture.
    if (valid && header->temporal_reference == held_->GetNumber() && !headerSeen_) return;
    held_->duration = static_cast<int32_t>(currentDuration_);
    gop_.AddPicture(held_.release());
    if (headerSeen_ || !valid || header->pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kI))
      HandOver();
  }
  if (!valid) return;
  held_.reset(new (std::nothrow) Picture(header->temporal_reference, *header));
  if (!held_) return;
  held_->pts = time;
  held_->position = headerSeen_ && pending_ != SPL::TIME_NONE ? pending_ : unitPosition;
  headerSeen_ = false;
  pending_ = SPL::TIME_NONE;
  currentDuration_ = frameDuration_;
}

void IDXStreamVES::Flush() {
  const SPL_VES::VESPictureHdr none;
  OnPictureHeader(0, 0, &none, SPL::TIME_NONE);
}

bool IDXStreamVES::EntryTypeOf(const PictureBase& picture, uint32_t* type) const {
  switch (static_cast<SPL_VES::PictureType>(static_cast<const Picture&>(picture).header.pictureType)) {
    case SPL_VES::PictureType::kI:
      *type = kEntryIntra;
      return true;
    case SPL_VES::PictureType::kP:
      *type = kEntryPredicted;
      return true;
    case SPL_VES::PictureType::kB:
      *type = kEntryBidirectional;
      return true;
    case SPL_VES::PictureType::kD:
      return false;  // D pictures end the conversion of their GOP
    default:
      *type = kEntryAudioFrame;
      return true;
  }
}

}  // namespace DMX
