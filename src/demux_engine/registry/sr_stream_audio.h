// The registry entries that carry no video: raw audio inputs, audio and other PES outputs of containers, and
// subpictures. They report no frame duration; only the raw-audio entry has a rate check of its own.
#pragma once

#include "demux_engine/registry/sr_stream.h"

namespace DMX {

// A raw audio input. A rate given at creation is taken as the stream's own (DeclaredByStream).
class SRStreamAudio : public SRStream {
 public:
  SRStreamAudio(const SPL::StreamKey* key, uint32_t declaredRate);
  void UpdateRate(int64_t totalBytes, uint32_t initMode) override;
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kAudio; }
};

// Audio and other PES payloads of a container; the registry's settlement sums their declared rates.
class SRStreamPES : public SRStream {
 public:
  SRStreamPES(const SPL::StreamKey* key, uint32_t declaredRate);
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kPES; }
};

// Subpictures: a bare calculator that finishes every request at once.
class SRStreamVoid : public SRStream {
 public:
  SRStreamVoid(const SPL::StreamKey* key, uint32_t declaredRate);
  uint32_t GetFrameDuration() const override { return 0; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kVoid; }
};

}  // namespace DMX
