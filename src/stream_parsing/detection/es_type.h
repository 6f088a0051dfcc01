// The elementary-stream type codes of stream-type detection: the hint a container gives a new stream, and
// the detection result (0: nothing detected yet). The engine's transport-stream hint table uses the same
// codes. Codes 11, 12 and 15 are not used.
#pragma once

#include <cstdint>

namespace SPL {

enum class E_ESType : uint32_t {
  kNone = 0,            // as a hint: the probes follow the stream_id of the key
  kMpegVideo = 1,       // MPEG-1/2 video
  kMpegAudio = 2,       // MPEG audio
  kAC3 = 3,             // AC-3
  kAacAdts = 4,         // AAC in ADTS framing
  kAacLatm = 5,         // AAC in LATM framing
  kPrivateStream1 = 6,  // private_stream_1 carrying DVD substreams
  kPrivateStream2 = 7,  // private_stream_2
  kPadding = 8,         // padding stream
  kMpeg4Video = 9,      // MPEG-4 Part 2 video
  kH264 = 10,           // H.264 video
  kAes3 = 13,           // SMPTE 302M (AES3) audio
  kPrivateData = 14,    // subpicture or other private data
  kUninspected = 16,    // a stream accepted without inspection (a descriptor override)
  kVC1 = 17,            // VC-1 video
};

}  // namespace SPL
