// The media types of the output pins, one builder per codec, each filling a CMediaType that the caller has
// just constructed from the stream's descriptor (the detector that recognised the stream, with its key
// headers and their raw bytes). Called by the filter when the engine creates an output.
//
// Every builder returns S_OK with the type complete, or a failure with the type left empty: E_POINTER for a
// missing argument, E_OUTOFMEMORY when the format block cannot be stored, VFW_E_INVALIDMEDIATYPE when the
// descriptor's headers cannot describe a picture or a sound (not parsed, a size of 0 or beyond
// kMaxPictureDimension, a sample or picture aspect that cannot be coded, a rate or channel count of 0), and
// for CreateMediaTypeAVC1 E_FAIL when the configuration's parameter sets do not parse. A stream whose type
// fails gets no output pin.
#pragma once

#include <cstdint>

#include <vfwmsgs.h>

#include "dshow/media_type.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/aes3/aes3_stream_descriptor.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_specific_info.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

namespace DMX {

// The largest picture width or height a type is built for: beyond what any level of the video standards
// read here allows for a real picture, and small enough that no size, area or ratio overflows.
inline constexpr uint32_t kMaxPictureDimension = 16384;

// MPEG-2 video when the descriptor has a sequence extension, else MPEG-1 video.
HRESULT CreateMediaTypeMPEGVideo(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor);
HRESULT CreateMediaTypeMPEG2Video(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor);
HRESULT CreateMediaTypeMPEG1Video(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor);

// H.264 with start codes, subtype velquard::MEDIASUBTYPE_VelquardH264.
HRESULT CreateMediaTypeH264(CMediaType* mt, const SPL_H264::H264StreamDescriptor* descriptor);
// H.264 of an MPEG-4 systems stream from its AVC decoder configuration: parses the first sequence and
// picture parameter sets into the descriptor, keeps them (each behind a 2-byte big-endian length) as its
// header bytes, marks it detected and builds the H.264 type with subtype AVC1 and the NAL-unit length size
// in dwFlags (also kept in the descriptor).
HRESULT CreateMediaTypeAVC1(
    CMediaType* mt, const SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAVCSpecific& config,
    SPL_H264::H264StreamDescriptor* descriptor);

HRESULT CreateMediaTypeMPEG4Video(CMediaType* mt, const SPL_MPEG4::MPEG4StreamDescriptor* descriptor);
HRESULT CreateMediaTypeVC1(CMediaType* mt, const SPL_VC1::VC1StreamDescriptor* descriptor);
HRESULT CreateMediaTypeH263(CMediaType* mt, const SPL_H263::H263StreamDescriptor* descriptor);

HRESULT CreateMediaTypeMPEGAudio(CMediaType* mt, const SPL_AES::AESStreamDescriptor* descriptor);
HRESULT CreateMediaTypeAC3(CMediaType* mt, const SPL_AC3::AC3StreamDescriptor* descriptor);
HRESULT CreateMediaTypeLPCM(CMediaType* mt, const SPL_LPCM::LPCMStreamDescriptor* descriptor);
HRESULT CreateMediaTypeAES3(CMediaType* mt, const SPL_AES3::AES3StreamDescriptor* descriptor);
// AAC from the descriptor's sampling rate, channel count, header bytes (as the configuration) and framing.
HRESULT CreateMediaTypeAACFromDescriptor(CMediaType* mt, const SPL_AAC::AACStreamDescriptor* descriptor);
// AAC (format tag 0x00FF, or 0x01FF for LATM) with the configuration bytes after the WAVEFORMATEX. A channel
// count of 0 is allowed: the configuration then carries the layout.
HRESULT CreateMediaTypeAAC(CMediaType* mt, uint32_t samplingRate, uint16_t channels,
                           const BYTE* configuration, uint32_t configurationLength, bool latm);

// The DVD subpicture type, which depends on no header.
HRESULT CreateMediaTypeDVDSubpicture(CMediaType* mt);

}  // namespace DMX
