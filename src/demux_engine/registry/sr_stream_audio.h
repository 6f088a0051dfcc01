// The registry entries that carry no video: raw audio inputs, audio and other PES outputs of containers, and
// subpictures. They report no frame duration; only the raw-audio entry has a rate check of its own.
#pragma once

#include "demux_engine/registry/sr_stream.h"

namespace DMX {

// Declared rates of these entries: a rate given at creation is taken as the stream's own.
class SRStreamAudio : public SRStream {
 public:
  SRStreamAudio(const SPL::StreamKey* key, uint32_t declaredRate);
  void UpdateRate(int64_t totalBytes, uint32_t initMode) override;
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kAudio; }
};

class SRStreamPES : public SRStream {
 public:
  SRStreamPES(const SPL::StreamKey* key, uint32_t declaredRate);
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kPES; }
};

class SRStreamVoid : public SRStream {
 public:
  SRStreamVoid(const SPL::StreamKey* key, uint32_t declaredRate);
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kVoid; }
};

}  // namespace DMX
