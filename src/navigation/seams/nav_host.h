// What the navigation manager needs of the filter that owns it: the registry, the effective settings, the
// lock of the seeking state, and the two reports back (the playback rate to every output, the "Base time"
// setting). The application's seek callbacks are reached through the registry (SRRoot::GetSeeking). The
// demultiplexer filter and the native test driver implement it.
#pragma once

#include <cstdint>

#include "demux_engine/settings/econfig.h"
#include "navigation/seams/nav_lock.h"

namespace DMX {

class SRRoot;

class NavHost {
 public:
  virtual SRRoot* GetSRRoot() = 0;
  // The effective settings block; 64-bit fields are read through LoadSetting.
  virtual const EConfig* GetConfig() const = 0;
  // The filter lock: it guards the seeking state (start, stop, duration, rate, time format).
  virtual NavLock& GetSeekingLock() = 0;
  // Hands the playback rate to every output.
  virtual void SetRate(double rate) = 0;
  // Writes the first program's start time into the "Base time" setting of both settings blocks.
  virtual void SetBaseTime(int64_t time) = 0;

 protected:
  ~NavHost() = default;
};

}  // namespace DMX
