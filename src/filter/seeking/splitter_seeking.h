// The part of the filter that keeps the application's seek callbacks (IMPEGSplitterSeeking) and calls them
// for navigation. Each function is kept together with its context, so that a callback replaced while a seek
// reads them is never paired with the other one's context.
#pragma once

#include <velquard/splitter_seeking.h>

#include "demux_engine/seams/seek_callbacks.h"

namespace DMX {

class DemuxerIMPEGSplitterSeeking : public IMPEGSplitterSeeking, public SeekCallbacks {
 public:
  DemuxerIMPEGSplitterSeeking() = default;

  HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetDurationCallback(velquard::SplitterDurationCallback callback,
                                                void* context) override;
  HRESULT STDMETHODCALLTYPE SetIndexCallback(velquard::SplitterIndexCallback callback,
                                             void* context) override;
  HRESULT STDMETHODCALLTYPE SetEntryCallback(velquard::SplitterEntryCallback callback,
                                             void* context) override;

  bool HasPositionCallbacks() const override;
  SPL::Result LookupEntry(int64_t time, SeekEntryRecord* record) override;
  int64_t GetDuration() override;

 private:
  template <typename F>
  struct Pair {
    F function = nullptr;
    void* context = nullptr;
  };
  template <typename F>
  Pair<F> Read(const Pair<F>& pair) const;

  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  Pair<velquard::SplitterIndexCallback> index_;
  Pair<velquard::SplitterEntryCallback> entry_;
  Pair<velquard::SplitterDurationCallback> duration_;
};

}  // namespace DMX
