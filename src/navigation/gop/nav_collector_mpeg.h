// Turns the units of one MPEG-1/2 GOP into pictures: display order by temporal_reference, duration by the
// frame rate and the repeat flags of the picture coding extension, restart at the sequence or GOP header
// before the picture. Also gives the GOP its header's time code. A local object of one calculator call.
#pragma once

#include <cstdint>
#include <memory>

#include "navigation/gop/nav_collector_base.h"
#include "stream_parsing/mpeg_video/sequence_header.h"

namespace DMX {

class SRStreamVES;

class NavCollectorMpeg final : public NavCollectorBase {
 public:
  // Pictures last frameDuration, and the time codes count pictures of that duration.
  NavCollectorMpeg(NavGopBase* gop, uint32_t frameDuration)
      : NavCollectorBase(gop), frameDuration_(frameDuration) {}
  // The stream's frame duration, and its time codes on its time line (SRStreamVES::TimeOfGop).
  NavCollectorMpeg(NavGopBase* gop, const SRStreamVES& stream);

  void VisitSequenceHeader(int64_t key, UnitOf<SPL_VES::VESSeqHdr>* unit) override;
  void VisitSequenceExtension(int64_t key, UnitOf<SPL_VES::VESSeqExt>* unit) override;
  void VisitGopHeader(int64_t key, UnitOf<SPL_VES::VESGop>* unit) override;
  void VisitPictureCodingExtension(int64_t key, UnitOf<SPL_VES::VESPictureCodingExt>* unit) override;
  void VisitPictureHeader(int64_t key, UnitOf<SPL_VES::VESPictureHdr>* unit) override;

 private:
  void ResetState() override;
  void Finish() override { FlushPicture(); }
  // The held picture goes to the GOP with the duration its coding extension set.
  void FlushPicture();

  uint32_t frameDuration_;
  const SRStreamVES* stream_ = nullptr;
  SPL_VES::VESSeqHdr sequence_;  // the last sequence header, its extension applied once that is met
  std::unique_ptr<NavPictureMpeg> held_;
  uint32_t currentDuration_ = 0;
  bool progressiveSequence_ = false;
};

}  // namespace DMX
