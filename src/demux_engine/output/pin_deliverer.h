// The sample cutters that every output embeds. The output hands each payload to its cutter, which decides
// how it becomes samples and passes byte ranges of the input, each with an optional time, back to the
// output's DeliverRange. The base passes every payload through; the audio cutter, while the output waits
// for its first sync point, starts the payload at the first complete frame header. The video cutters, which
// cut payload into pictures, derive from the same base.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

class OutputStream;

class PinDelivererBase {
 public:
  explicit PinDelivererBase(OutputStream* pin) : pin_(pin) {}
  virtual ~PinDelivererBase() = default;
  PinDelivererBase(const PinDelivererBase&) = delete;
  PinDelivererBase& operator=(const PinDelivererBase&) = delete;

  // 0 when something went to the output, 1 when the payload was not delivered.
  virtual int32_t Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                          bool discontinuityPending);
  // Drops whatever the cutter holds back.
  virtual void Reset() {}
  // Sends whatever the cutter holds back.
  virtual void Flush() {}
  virtual void SetRate(double) {}

 protected:
  OutputStream* Pin() const { return pin_; }

 private:
  OutputStream* pin_;
};

// The audio syntaxes the cutter can realign to.
enum class AudioKind : uint32_t { kNone = 0, kMpegAudio = 1, kAAC = 3, kAC3 = 4 };

// Finds the first complete frame header of a kind in [data, data + len); null when there is none.
using FrameHeaderFinder = const uint8_t* (*)(const uint8_t* data, uint32_t len);
// The finder of each kind, joined where the codec's frame header is defined.
FrameHeaderFinder FrameHeaderFinderFor(AudioKind kind);

class PinDelivererAudio final : public PinDelivererBase {
 public:
  PinDelivererAudio(OutputStream* pin, AudioKind kind);
  int32_t Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                  bool discontinuityPending) override;
  AudioKind Kind() const { return kind_; }

 private:
  AudioKind kind_;
  FrameHeaderFinder find_;
};

}  // namespace DMX
