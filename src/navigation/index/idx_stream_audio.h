// The index stream of an audio stream (a raw input's or one inside a container): one entry per MPEG audio,
// AC-3 or AAC frame, timed by the durations of the frames before it.
#pragma once

#include "navigation/index/idx_stream_base.h"

namespace DMX {

class IDXStreamAudio : public IDXStreamBase {
 public:
  using IDXStreamBase::IDXStreamBase;

  void OnMpegAudioFrame(int64_t unitPosition, int64_t packetPosition, const SPL_AES::AESHdr* header,
                        SPL::RefTime time) override;
  void OnAc3Frame(int64_t unitPosition, int64_t packetPosition, const SPL_AC3::AC3Hdr* header,
                  SPL::RefTime time) override;
  void OnAacFrame(int64_t unitPosition, int64_t packetPosition, const SPL_AAC::AACHdr* header,
                  SPL::RefTime time) override;
  // Audio entries are made as the frames come.
  virtual void Flush() {}

 private:
  void AddFrame(int64_t packetPosition, SPL::RefTime time, int64_t duration);
};

}  // namespace DMX
