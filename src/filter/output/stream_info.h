// The stream-information part of an output pin: the key of the stream it carries and the kind of
// private_stream_1 substream. The embedding pin supplies IUnknown.
#pragma once

#include <velquard/stream_info.h>

#include "stream_parsing/core/stream_key.h"

namespace DMX {

class IDemuxStreamInfoImpl : public IDemuxStreamInfo {
 public:
  IDemuxStreamInfoImpl(const SPL::StreamKey* key, ULONG substreamType)
      : key_(*key), substreamType_(substreamType) {}
  virtual ~IDemuxStreamInfoImpl() = default;

  HRESULT STDMETHODCALLTYPE GetProgramNumber(ULONG* out) override { return Put(out, key_.program); }
  HRESULT STDMETHODCALLTYPE GetStreamId(ULONG* out) override { return Put(out, key_.stream_id); }
  HRESULT STDMETHODCALLTYPE GetSubStreamId(ULONG* out) override { return Put(out, key_.sub_stream_id); }
  HRESULT STDMETHODCALLTYPE GetPID(ULONG* out) override { return Put(out, key_.PID); }
  HRESULT STDMETHODCALLTYPE GetSubstreamType(ULONG* out) override { return Put(out, substreamType_); }

  const SPL::StreamKey* GetStreamKey() const { return &key_; }

 private:
  static HRESULT Put(ULONG* out, ULONG value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }

  SPL::StreamKey key_;
  ULONG substreamType_;
};

}  // namespace DMX
