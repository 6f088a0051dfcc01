// The probe table of stream-type detection. Each format adds its include and its registration line in its
// own place below, and nothing else; a format without a line is not probed. The pass order is fixed here,
// once, for everyone.
#include "stream_parsing/detection/probe_table.h"

#include <iterator>

// --- Format headers, one per registered format (keep one blank line between formats) ---

// MPEG-1/2 video
#include "stream_parsing/mpeg_video/ves_stream_detector.h"

// MPEG audio
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"

// AAC
#include "stream_parsing/aac/aac_stream_descriptor.h"

// AC-3
#include "stream_parsing/ac3/ac3_stream_descriptor.h"

// H.264
#include "stream_parsing/h264/h264_stream_descriptor.h"

// MPEG-4 Part 2 video

// VC-1

// Subpicture
#include "stream_parsing/subpicture/subp_stream_descriptor.h"

// SMPTE 302M
#include "stream_parsing/aes3/aes3_stream_descriptor.h"

// LPCM
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"

// --- End of format headers ---

namespace SPL {
namespace {

// One line per format, for example
//   RegisterFormat<SPL_VES::VESStreamDetector>(FormatSlot::kMpegVideo),
// (keep one blank line between formats).
constexpr FormatOps kFormats[] = {
    // MPEG-1/2 video
    RegisterFormat<SPL_VES::VESStreamDetector>(FormatSlot::kMpegVideo),

    // MPEG audio
    RegisterFormat<SPL_AES::AESStreamDescriptor>(FormatSlot::kMpegAudio),

    // AAC
    RegisterFormat<SPL_AAC::AACStreamDescriptor>(FormatSlot::kAAC),

    // AC-3
    RegisterFormat<SPL_AC3::AC3StreamDescriptor>(FormatSlot::kAC3),

    // H.264
    RegisterFormat<SPL_H264::H264StreamDescriptor>(FormatSlot::kH264),

    // MPEG-4 Part 2 video

    // VC-1

    // Subpicture
    RegisterFormat<SPL_SUBP::SUBPStreamDescriptor>(FormatSlot::kSubpicture),

    // SMPTE 302M
    RegisterFormat<SPL_AES3::AES3StreamDescriptor>(FormatSlot::kAES3),

    // LPCM
    RegisterFormat<SPL_LPCM::LPCMStreamDescriptor>(FormatSlot::kLPCM,
                                                   &SPL_LPCM::LPCMStreamDescriptor::ParsePacketStart),

    FormatOps{},  // the end of the table
};

using G = ProbeGroup;
using S = FormatSlot;
using T = E_ESType;

// The order of a detection pass. Within the audio group the first success decides (ADTS runs only when
// MPEG audio failed); within the video group every probe runs and the last success decides (MPEG-1/2
// video over MPEG-4 Part 2 over H.264).
constexpr PassStep kPass[] = {
    {G::kAudio, S::kMpegAudio, T::kMpegAudio, false, false},
    {G::kAudio, S::kAAC, T::kAacAdts, true, true},
    {G::kAdts, S::kAAC, T::kAacAdts, true, false},
    {G::kAC3, S::kAC3, T::kAC3, false, false},
    {G::kVideo, S::kH264, T::kH264, false, false},
    {G::kVideo, S::kMPEG4, T::kMpeg4Video, false, false},
    {G::kVideo, S::kMpegVideo, T::kMpegVideo, false, false},
    {G::kH264, S::kH264, T::kH264, false, false},
    {G::kMPEG4, S::kMPEG4, T::kMpeg4Video, false, false},
    {G::kVC1, S::kVC1, T::kVC1, false, false},
};

const FormatOps* gTable = kFormats;
uint32_t gTableSize = static_cast<uint32_t>(std::size(kFormats));

}  // namespace

const FormatOps* FindFormat(FormatSlot slot) {
  for (uint32_t i = 0; i < gTableSize; ++i) {
    if (gTable[i].slot == slot && gTable[i].create) return &gTable[i];
  }
  return nullptr;
}

FormatSlot SlotOf(const BaseStreamDetector& descriptor) {
  for (uint32_t i = 0; i < gTableSize; ++i) {
    if (gTable[i].isKind && gTable[i].isKind(descriptor)) return gTable[i].slot;
  }
  return FormatSlot::kCount;
}

ScopedFormatTableForTesting::ScopedFormatTableForTesting(const FormatOps* table, uint32_t count)
    : previous_(gTable), previousCount_(gTableSize) {
  gTable = table;
  gTableSize = count;
}

ScopedFormatTableForTesting::~ScopedFormatTableForTesting() {
  gTable = previous_;
  gTableSize = previousCount_;
}

PassTable GetPassTable() { return {kPass, static_cast<uint32_t>(std::size(kPass))}; }

}  // namespace SPL
