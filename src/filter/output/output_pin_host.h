// What an output pin needs of the filter that owns it. The demultiplexer filter implements it; the pins
// hold it without a reference and forget it when the pin list lets them go.
#pragma once

#include <windows.h>

#include <cstdint>

#include "stream_parsing/core/stream_key.h"

class CBaseFilter;

namespace DMX {

class CSequentialAllocator;

class OutputPinHost {
 public:
  // The filter the pins belong to; its lock is the pins' lock.
  virtual CBaseFilter* GetBaseFilter() = 0;
  // The input pin's allocator, over whose buffers the output samples are windows; null while none.
  virtual CSequentialAllocator* GetInputAllocator() = 0;
  // The frame duration (100 ns) of the registry stream with this key; false when the registry has none.
  virtual bool GetFrameDuration(const SPL::StreamKey& key, uint32_t* duration) = 0;
  // "Disable navigation" in the effective settings.
  virtual bool IsNavigationDisabled() = 0;
  // The filter-wide seeking object's answer for IMediaSeeking or IMediaPosition; E_NOINTERFACE without one.
  virtual HRESULT QuerySeeking(REFIID riid, void** ppv) = 0;

 protected:
  ~OutputPinHost() = default;
};

}  // namespace DMX
