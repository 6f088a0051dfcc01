// Which elementary stream an output pin of the demultiplexer carries. Every output pin answers
// QueryInterface for IDemuxStreamInfo.
#pragma once

#include <unknwn.h>
#include <windows.h>

namespace velquard {
inline constexpr IID IID_IDemuxStreamInfo = {
    0xd6d9b368, 0x3328, 0x4f32, {0x89, 0x8a, 0x7b, 0x5d, 0xe6, 0x71, 0x97, 0x80}};

// What kind of private_stream_1 substream a pin carries (the length of the DVD substream header).
enum SubstreamType : ULONG {
  kSubstreamNone = 0,
  kSubstreamSubpicture = 1,
  kSubstreamAC3 = 4,
  kSubstreamLPCM = 7
};
}  // namespace velquard

struct IDemuxStreamInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProgramNumber(ULONG* program) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetStreamId(ULONG* streamId) = 0;  // PES stream_id; 0 in transport streams
  virtual HRESULT STDMETHODCALLTYPE GetSubStreamId(ULONG* subStreamId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPID(ULONG* pid) = 0;  // transport-stream PID; 0 elsewhere
  virtual HRESULT STDMETHODCALLTYPE GetSubstreamType(ULONG* type) = 0;
};

// clang-format off
__CRT_UUID_DECL(IDemuxStreamInfo, 0xd6d9b368, 0x3328, 0x4f32, 0x89, 0x8a, 0x7b, 0x5d, 0xe6, 0x71, 0x97, 0x80)
// clang-format on
