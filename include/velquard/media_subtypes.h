// The media subtypes that the demultiplexer's output pins offer beyond the platform's named ones: H.264 and
// SMPTE 302M audio, and the FourCC and format-tag subtypes of MPEG-4 Part 2, VC-1, H.263, AVC, MPEG Layer III
// and AAC. An application compares an output pin's subtype against these.
#pragma once

#include <guiddef.h>

#include <cstdint>

namespace velquard {

// The subtype {XXXXXXXX-0000-0010-8000-00AA00389B71} whose first field is the given 32-bit code: four
// characters read as a little-endian number (a FourCC), or a WAVE format tag.
constexpr GUID SubtypeFromCode(uint32_t code) {
  return GUID{
      static_cast<unsigned long>(code), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Annex B H.264 with start codes, the parameter sets in the format block.
inline constexpr GUID MEDIASUBTYPE_VelquardH264 = SubtypeFromCode(FourCC('H', '2', '6', '4'));
// H.264 with length-prefixed NAL units (MPEG-4 systems streams); the length size is the format's dwFlags.
inline constexpr GUID MEDIASUBTYPE_VelquardAVC1 = SubtypeFromCode(FourCC('A', 'V', 'C', '1'));
inline constexpr GUID MEDIASUBTYPE_VelquardMPEG4Video = SubtypeFromCode(FourCC('d', 'i', 'v', 'x'));
inline constexpr GUID MEDIASUBTYPE_VelquardVC1 = SubtypeFromCode(FourCC('W', 'V', 'C', '1'));
inline constexpr GUID MEDIASUBTYPE_VelquardH263 = SubtypeFromCode(FourCC('h', '2', '6', '3'));
inline constexpr GUID MEDIASUBTYPE_VelquardMP3 = SubtypeFromCode(0x0055);
inline constexpr GUID MEDIASUBTYPE_VelquardAAC = SubtypeFromCode(0x00FF);
inline constexpr GUID MEDIASUBTYPE_VelquardAACLatm = SubtypeFromCode(0x01FF);

// SMPTE 302M audio from a transport stream: the payload as carried, 48 kHz, the channel count and sample
// size in the WAVEFORMATEX.
inline constexpr GUID MEDIASUBTYPE_VelquardSMPTE302M = {
    0x8fdc5603, 0x3f67, 0x4488, {0xba, 0x3d, 0x57, 0xec, 0x3c, 0x32, 0xbc, 0xbf}};

}  // namespace velquard
