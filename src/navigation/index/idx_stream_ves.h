// The index stream of an MPEG-1/2 video stream: one entry per picture (a field pair is one), in GOPs that
// begin at a sequence or GOP header or an I picture, timed along temporal_reference by the durations the
// repeat flags give. A picture is held until the next picture header shows whether it was the first field
// of a pair.
#pragma once

#include <cstdint>
#include <memory>

#include "navigation/index/idx_stream_base.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"

namespace DMX {

class IDXStreamVES : public IDXStreamVideo {
 public:
  using Picture = PictureTemplate<SPL_VES::VESPictureHdr>;

  IDXStreamVES(const SPL::StreamKey* key, const SPL_VES::VESStreamDetector& descriptor);

  void Reset() override;
  void OnSequenceHeader(int64_t unitPosition, int64_t packetPosition,
                        const SPL_VES::VESSeqHdr* header) override;
  void OnSequenceExtension(int64_t unitPosition, int64_t packetPosition,
                           const SPL_VES::VESSeqExt* extension) override;
  void OnGopHeader(int64_t unitPosition, int64_t packetPosition, const SPL_VES::VESGop* header) override;
  void OnPictureHeader(int64_t unitPosition, int64_t packetPosition, const SPL_VES::VESPictureHdr* header,
                       SPL::RefTime time) override;
  void OnPictureCodingExtension(int64_t unitPosition, int64_t packetPosition,
                                const SPL_VES::VESPictureCodingExt* extension) override;
  // The held picture joins the GOP, which is handed over.
  void Flush() override;

 private:
  bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const override;

  std::unique_ptr<Picture> held_;
  bool progressiveSequence_ = false;
  bool headerSeen_ = false;  // a sequence or GOP header came since the held picture
  uint32_t frameDuration_;
  uint32_t currentDuration_;
  SPL_VES::VESSeqHdr sequence_;  // the last sequence header, its extension applied once that is met
  SPL_VES::VESStreamDetector descriptor_;
};

}  // namespace DMX
