// The index stream of a VC-1 stream: one entry per picture, numbered in decode order and lasting the
// sequence layer's frame duration, from the entry point or sequence layer before it. A VC-1 GOP becomes
// entries only at Flush.
#pragma once

#include <cstdint>

#include "navigation/index/idx_stream_base.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

class IDXStreamVC1 : public IDXStreamVideo {
 public:
  using Picture = PictureTemplate<SPL_VC1::VC1HdrPictureLayer>;

  IDXStreamVC1(const SPL::StreamKey* key, uint32_t frameDuration)
      : IDXStreamVideo(key), frameDuration_(frameDuration) {}

  void Reset() override;
  void OnVc1EntryPoint(int64_t unitPosition, int64_t packetPosition,
                       const SPL_VC1::VC1HdrEntryPoint* entry) override;
  void OnVc1SequenceLayer(int64_t unitPosition, int64_t packetPosition,
                          const SPL_VC1::VC1HdrSequenceLayer* sequence) override;
  void OnVc1Picture(int64_t unitPosition, int64_t packetPosition, const SPL_VC1::VC1HdrPictureLayer* header,
                    SPL::RefTime time) override;

 private:
  bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const override;

  uint32_t pictureCounter_ = 0;
  uint32_t frameDuration_;
};

}  // namespace DMX
