// The audio types: MPEG audio (ISO/IEC 11172-3 and 13818-3), AC-3 (ATSC A/52), DVD LPCM, SMPTE 302M and AAC,
// each a WAVEFORMATEX (with the codec's extension) prepared apart and copied into the type.
#include "filter/media_types/media_type_builders.h"

#include <mmreg.h>
#include <uuids.h>
#include <velquard/media_subtypes.h>

#include <cstring>
#include <memory>
#include <new>

#include "filter/media_types/format_block.h"

namespace DMX {
namespace {

using media_types::Refuse;

// cbSize counts the bytes after the 18 of WAVEFORMATEX, 12 for MP3 and 22 for MPEG-1, so padding
// in any of these structures would shift the extension and falsify the count.
static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(MPEGLAYER3WAVEFORMAT) == 30 &&
              sizeof(MPEG1WAVEFORMAT) == 40);

// Both uncompressed types carry this tag, so only the subtype tells DVD LPCM from SMPTE 302M.
constexpr WORD kTagUnknown = 0x0000;
constexpr WORD kTagMpeg1 = 0x0050;
constexpr WORD kTagMp3 = 0x0055;
constexpr WORD kTagAc3 = 0x2000;
constexpr WORD kTagAac = 0x00FF;
constexpr WORD kTagAacLatm = 0x01FF;
constexpr uint32_t kAc3ExtraBytes = 5;
constexpr uint32_t kMaxChannels = 255;

// The MPEG audio header's 2-bit mode as fwHeadMode flags.
constexpr WORD kHeadMode[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                               ACM_MPEG_SINGLECHANNEL};
// Also the last index of kHeadMode, so the one constant serves both as the mono test and as the
// upper bound for the mode.
constexpr uint32_t kSingleChannel = 3;

// The prepared block as the type's format; the type is left empty when it cannot be stored.
HRESULT Store(CMediaType* mt, const GUID& subtype, const void* format, ULONG size) {
  // The format goes first because it is the step that can fail. SetFormat copies the block, so
  // callers may pass a local structure or a buffer they free on return.
  if (!mt->SetFormat(static_cast<const BYTE*>(format), size)) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  return S_OK;
}

// Uncompressed samples: block align and byte rate follow from the sample size.
WAVEFORMATEX PcmFormat(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample) {
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = kTagUnknown;
  wfx.nChannels = WORD(channels);
  wfx.nSamplesPerSec = samplingRate;
  wfx.wBitsPerSample = WORD(bitsPerSample);
  // Channels times sample size in bytes: 20-bit stereo gives 20 * 2 / 8 = 5. At the limits of
  // IsPcmLayout, 32 bits and 255 channels, it is 1020, which fits the 16-bit field.
  wfx.nBlockAlign = WORD(bitsPerSample * channels / 8);
  // Multiplied in 64 bits, since 32 bits times 255 channels passes 2^32 at rates above 526344.
  // 20-bit stereo at 48000 Hz gives 240000 bytes per second.
  wfx.nAvgBytesPerSec = uint32_t(uint64_t{bitsPerSample} * channels * samplingRate / 8);
  return wfx;
}

// PcmFormat checks nothing itself, so both of its callers ask this first; the bounds keep
// channels, sample size and block align within their WORD fields.
bool IsPcmLayout(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample) {
  return channels != 0 && channels <= kMaxChannels && samplingRate != 0 && bitsPerSample != 0 &&
         bitsPerSample <= 32;
}

}  // namespace

HRESULT CreateMediaTypeMPEGAudio(CMediaType* mt, const SPL_AES::AESStreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  using SPL_AES::AudioLayer;
  const SPL_AES::AESHdr& header = descriptor->header;
  const auto layer = AudioLayer(header.layer);
  // The mode later indexes the four entries of kHeadMode and the frame size is narrowed to a WORD,
  // so both are bounded here, before either is used.
  if (!header.IsValid() || header.samplingRate == 0 || header.mode > kSingleChannel ||
      header.frameSize > 0xFFFF ||
      (layer != AudioLayer::kLayer1 && layer != AudioLayer::kLayer2 && layer != AudioLayer::kLayer3)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  WAVEFORMATEX wfx = {};
  wfx.nChannels = header.mode == kSingleChannel ? 1 : 2;
  wfx.nSamplesPerSec = header.samplingRate;
  // Bits to bytes per second: 192000 becomes 24000. MPEG-1 types also keep the undivided rate in
  // dwHeadBitrate.
  wfx.nAvgBytesPerSec = header.bitRate / 8;
  wfx.nBlockAlign = WORD(header.frameSize);

  if (layer == AudioLayer::kLayer3) {
    MPEGLAYER3WAVEFORMAT mp3 = {};
    mp3.wfx = wfx;
    mp3.wfx.wFormatTag = kTagMp3;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.nBlockSize = 1;
    mp3.nFramesPerBlock = 1;
    return Store(mt, velquard::MEDIASUBTYPE_VelquardMP3, &mp3, sizeof(mp3));
  }
  // Fields not set below stay zero through the initializer, the two PTS halves and the emphasis
  // among them.
  MPEG1WAVEFORMAT mpeg = {};
  mpeg.wfx = wfx;
  mpeg.wfx.wFormatTag = kTagMpeg1;
  mpeg.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  mpeg.fwHeadLayer = layer == AudioLayer::kLayer1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
  mpeg.dwHeadBitrate = header.bitRate;
  mpeg.fwHeadMode = kHeadMode[header.mode];
  mpeg.fwHeadModeExt = header.modeExtension;
  // The header record keeps no private bit, so ACM_MPEG_PRIVATEBIT stays clear.
  mpeg.fwHeadFlags =
      WORD((header.copyright ? ACM_MPEG_COPYRIGHT : 0) | (header.original ? ACM_MPEG_ORIGINALHOME : 0) |
           (header.protectionBit ? ACM_MPEG_PROTECTIONBIT : 0) |
           (SPL_AES::AudioVersion(header.version) == SPL_AES::AudioVersion::kMpeg1 ? ACM_MPEG_ID_MPEG1 : 0));
  return Store(mt, MEDIASUBTYPE_MPEG1AudioPayload, &mpeg, sizeof(mpeg));
}

HRESULT CreateMediaTypeAC3(CMediaType* mt, const SPL_AC3::AC3StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_AC3::AC3Hdr& header = descriptor->header;
  if (!header.IsValid() || header.samplingRate == 0 || header.channels == 0) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  // The five extension bytes are not taken from the header: they stay zero, yet count in cbSize
  // and in the stored size.
  struct {
    WAVEFORMATEX wfx;
    BYTE extra[kAc3ExtraBytes];
  } ac3 = {};
  // 18 + 5 with no padding, so that the stored size agrees with cbSize.
  static_assert(sizeof(ac3) == 23);
  ac3.wfx.wFormatTag = kTagAc3;
  ac3.wfx.nChannels = header.channels;
  ac3.wfx.nSamplesPerSec = header.samplingRate;
  ac3.wfx.nAvgBytesPerSec = header.bitRate / 8;
  ac3.wfx.nBlockAlign = header.frameSize;
  ac3.wfx.cbSize = kAc3ExtraBytes;
  return Store(mt, MEDIASUBTYPE_DOLBY_AC3, &ac3, sizeof(ac3));
}

HRESULT CreateMediaTypeLPCM(CMediaType* mt, const SPL_LPCM::LPCMStreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_LPCM::LPCMHdr& header = descriptor->GetHeader();
  if (!header.IsValid() || !IsPcmLayout(header.channels, header.samplingRate, header.bitsPerSample)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  // No extension follows, so cbSize stays 0 and the bare 18-byte structure is the whole format.
  const WAVEFORMATEX wfx = PcmFormat(header.channels, header.samplingRate, header.bitsPerSample);
  return Store(mt, MEDIASUBTYPE_DVD_LPCM_AUDIO, &wfx, sizeof(wfx));
}

HRESULT CreateMediaTypeAES3(CMediaType* mt, const SPL_AES3::AES3StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_AES3::AES3Hdr& header = descriptor->GetHeader();
  // The rate is a constant of the header class, not a field read from the stream, so the layout
  // check here really tests channels and sample size.
  constexpr uint32_t kRate = SPL_AES3::AES3Hdr::kSamplingRate;
  if (!header.IsValid() || !IsPcmLayout(header.channels, kRate, header.bitsPerSample)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  const WAVEFORMATEX wfx = PcmFormat(header.channels, kRate, header.bitsPerSample);
  return Store(mt, velquard::MEDIASUBTYPE_VelquardSMPTE302M, &wfx, sizeof(wfx));
}

// Unpacks the descriptor for CreateMediaTypeAAC, which copies the configuration bytes, so the type
// does not depend on the descriptor afterwards.
HRESULT CreateMediaTypeAACFromDescriptor(CMediaType* mt, const SPL_AAC::AACStreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  if (!descriptor->GetHeader().IsValid()) return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  return CreateMediaTypeAAC(mt, descriptor->GetSamplingRate(), descriptor->GetChannels(),
                            descriptor->GetHeaderBytes(), descriptor->GetHeaderByteCount(),
                            descriptor->IsLATM());
}

HRESULT CreateMediaTypeAAC(CMediaType* mt, uint32_t samplingRate, uint16_t channels,
                           const BYTE* configuration, uint32_t configurationLength, bool latm) {
  // A null configuration is accepted with length 0; the format is then a WAVEFORMATEX alone with
  // cbSize 0. The channel count is passed on unchecked, even when it is 0.
  if (!mt || (configurationLength && !configuration)) return E_POINTER;
  // cbSize is 16 bits and counts what follows the WAVEFORMATEX.
  if (samplingRate == 0 || configurationLength > 0xFFFF - sizeof(WAVEFORMATEX)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  // At most 65535, as the configuration is limited to 65517 bytes. A 2-byte configuration gives a
  // 20-byte block with cbSize 2.
  const uint32_t size = sizeof(WAVEFORMATEX) + configurationLength;
  // The length is known only at run time, hence the heap; the nothrow form turns a failed
  // allocation into E_OUTOFMEMORY instead of an exception.
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
  if (!block) return Refuse(mt, E_OUTOFMEMORY);
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = latm ? kTagAacLatm : kTagAac;
  wfx.nChannels = channels;
  wfx.nSamplesPerSec = samplingRate;
  wfx.cbSize = WORD(configurationLength);
  std::memcpy(block.get(), &wfx, sizeof(wfx));
  // Skipped for length 0 because the pointer may then be null, which memcpy does not allow even
  // for no bytes.
  if (configurationLength) std::memcpy(block.get() + sizeof(wfx), configuration, configurationLength);
  return Store(mt, latm ? velquard::MEDIASUBTYPE_VelquardAACLatm : velquard::MEDIASUBTYPE_VelquardAAC,
               block.get(), size);
}

}  // namespace DMX
