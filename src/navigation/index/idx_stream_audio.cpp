/*
 * Three frame callbacks, alike but for the header type, hand position, time and duration to
 * AddFrame, which appends an entry and then advances the running time and the ordinal. A null
 * header advances neither.
 */
#include "navigation/index/idx_stream_audio.h"

#include <new>

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace DMX {

void IDXStreamAudio::OnMpegAudioFrame(int64_t, int64_t packetPosition, const SPL_AES::AESHdr* header,
                                      SPL::RefTime time) {
  if (header) AddFrame(packetPosition, time, header->duration);
}

void IDXStreamAudio::OnAc3Frame(int64_t, int64_t packetPosition, const SPL_AC3::AC3Hdr* header,
                                SPL::RefTime time) {
  if (header) AddFrame(packetPosition, time, header->duration);
}

void IDXStreamAudio::OnAacFrame(int64_t, int64_t packetPosition, const SPL_AAC::AACHdr* header,
                                SPL::RefTime time) {
  if (header) AddFrame(packetPosition, time, header->duration);
}

void IDXStreamAudio::AddFrame(int64_t packetPosition, SPL::RefTime time, int64_t duration) {
  try {
    // The entry takes the running time and ordinal from before this frame: after two frames of
    // 240000 the third starts at 480000 with ordinal 2.
    entries_.emplace_back(runningTime_, time, static_cast<uint32_t>(unitCount_), packetPosition);
  } catch (const std::bad_alloc&) {
    // The entry is lost; the time line and the ordinals still count the frame.
  }
  // The sum is unsigned so that an overflow wraps.
  runningTime_ =
      static_cast<SPL::RefTime>(static_cast<uint64_t>(runningTime_) + static_cast<uint64_t>(duration));
  ++unitCount_;
}

}  // namespace DMX
