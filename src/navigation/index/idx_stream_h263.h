// The index stream of an H.263 stream: one entry per picture, in GOPs that begin at an I picture, numbered
// by temporal reference.
#pragma once

#include <cstdint>

#include "navigation/index/idx_stream_base.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"

namespace DMX {

class IDXStreamH263 : public IDXStreamVideo {
 public:
  using Picture = PictureTemplate<SPL_H263::H263HdrPicture>;

  // The descriptor's picture header says nothing that the pictures do not repeat.
  IDXStreamH263(const SPL::StreamKey* key, const SPL_H263::H263StreamDescriptor&) : IDXStreamVideo(key) {}

  void Reset() override;
  void OnH263Picture(int64_t unitPosition, int64_t packetPosition, const SPL_H263::H263HdrPicture* header,
                     SPL::RefTime time) override;

 private:
  bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const override;

  // The temporal reference unwrapped within the GOP: the last one seen, and the multiples of 256 passed.
  int32_t lastReference_ = -1;
  int32_t wraps_ = 0;
};

}  // namespace DMX
