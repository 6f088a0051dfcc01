#include "demux_engine/output/pin_deliverer_video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demux_engine/output/output_stream.h"

namespace DMX {

using SPL::RefTime;
using SPL::TIME_NONE;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// A start code that a packet boundary cuts leaves at most its first three bytes at the end of a payload.
constexpr uint32_t kStartCodeLead = 3;
// What the codec is shown of the next payload with such a lead: enough for the header that tells a GOP.
constexpr uint32_t kJoinedLook = 64;

// How many of the last bytes could begin a start code (0x000001), cut after one, two or three bytes.
uint32_t StartCodeLead(const uint8_t* data, uint32_t len) {
  if (len >= 3 && data[len - 3] == 0 && data[len - 2] == 0 && data[len - 1] == 1) return 3;
  if (len >= 2 && data[len - 2] == 0 && data[len - 1] == 0) return 2;
  if (len >= 1 && data[len - 1] == 0) return 1;
  return 0;
}

}  // namespace

// The assembly area is left uninitialised: only the bytes copied into it for a call are read.
PinDelivererVideo::PinDelivererVideo(OutputStream* pin) : PinDelivererBase(pin) {}

PinDelivererVideo::~PinDelivererVideo() {
  Guard guard(lock_);
  DropHeld();
}

// --- The contract
// -------------------------------------------------------------------------------------------

int32_t PinDelivererVideo::Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, RefTime time, bool) {
  Guard guard(lock_);
  return DeliverLocked(bytePos, data, len, time);
}

bool PinDelivererVideo::DeliverActive(double rate, int64_t bytePos, const uint8_t* data, uint32_t len,
                                      RefTime time, int32_t* result) {
  Guard guard(lock_);
  rate_ = rate;
  if (!active_.load(std::memory_order_relaxed)) return false;
  *result = DeliverLocked(bytePos, data, len, time);
  return true;
}

int32_t PinDelivererVideo::DeliverLocked(int64_t bytePos, const uint8_t* data, uint32_t len, RefTime time) {
  if (!active_.load(std::memory_order_relaxed)) return PassThrough(bytePos, data, len, time);
  if (len == 0) return 0;
  if (takeTimeFromQueue_) {
    // An empty list switches the cutter off at the first payload of the segment.
    if (QueueEmpty()) {
      active_.store(false, std::memory_order_release);
      return PassThrough(bytePos, data, len, time);
    }
    // Leading headers carry the time of the first picture, which that picture then takes.
    pendingTime_ = Scaled(times_[next_].time);
    // The packet that playback restarts with may begin with the end of the GOP before the listed ones: it
    // goes, up to where the codec's syntax shows the listed GOP begin. Payloads are placed by their packet's
    // position, so the bytes before the GOP are told by the syntax, not counted from the listed position.
    if (seekingGopStart_) {
      uint32_t skip = 0;
      // The first header of the GOP may begin in the last bytes of the payload before (a transport packet
      // or a pack ends inside its start code): the held bytes then open the window.
      if (!held_ || !HeldOpensGop(data, len)) {
        DropHeld();
        skip = GopStartIn(data, len);
        if (skip >= len) {
          if (const uint32_t lead = StartCodeLead(data, len); lead != 0) {
            held_ = Pin()->Sink()->Retain(bytePos, data + len - lead, lead);
            heldPos_ = bytePos;
          }
          return 0;
        }
      }
      seekingGopStart_ = false;
      data += skip;
      len -= skip;
    }
  }
  payloadPos_ = bytePos;
  payloadData_ = data;
  payloadLen_ = len;
  payloadTime_ = time;
  OpenWindow();
  bool tailNow = false;
  const uint32_t tail = SplitUnits(&tailNow);
  startNeedsTime_ = false;
  KeepOrSendTail(tail, tailNow);
  return 0;
}

void PinDelivererVideo::Reset() {
  Guard guard(lock_);
  DropHeld();
  active_.store(true, std::memory_order_release);
  takeTimeFromQueue_ = true;
  startNeedsTime_ = true;
  pendingTime_ = TIME_NONE;
}

void PinDelivererVideo::Flush() {
  Guard guard(lock_);
  FlushHeld();
}

void PinDelivererVideo::SetRate(double rate) {
  Guard guard(lock_);
  rate_ = rate;
}

void PinDelivererVideo::NewSegment(const std::vector<Naw_SEEK_POSITION>& pictureTimes) {
  Guard guard(lock_);
  // A tail of the old segment goes out with the time it took there.
  FlushHeld();
  ResetParser();
  active_.store(true, std::memory_order_release);
  takeTimeFromQueue_ = true;
  startNeedsTime_ = true;
  pendingTime_ = TIME_NONE;
  times_.assign(pictureTimes.begin(), pictureTimes.end());
  next_ = 0;
  seekingGopStart_ = true;
}

bool PinDelivererVideo::IsActive() {
  Guard guard(lock_);
  return active_.load(std::memory_order_relaxed);
}

void PinDelivererVideo::ReleaseIfBehind() {
  Guard guard(lock_);
  if (!held_) return;
  const RetainedLag lag = Pin()->Sink()->LagOf(held_);
  if (lag.ring != 0 && lag.behind >= lag.ring / 2) FlushHeld();
}

void PinDelivererVideo::SetStreamHeaders(const VideoStreamHeaders& headers) {
  Guard guard(lock_);
  ApplyStreamHeaders(headers);
}

// --- Cutting
// ------------------------------------------------------------------------------------------------

int32_t PinDelivererVideo::PassThrough(int64_t bytePos, const uint8_t* data, uint32_t len, RefTime time) {
  FlushHeld();
  Pin()->DeliverRange(bytePos, data, len, time);
  return 1;
}

void PinDelivererVideo::OpenWindow() {
  heldData_ = nullptr;
  heldLen_ = 0;
  if (held_) {
    heldData_ = Pin()->Sink()->RetainedData(held_, &heldLen_);
    // Too long to cut across: the held tail goes out as it is and the payload is cut on its own, in place.
    if (uint64_t{heldLen_} + payloadLen_ > kAssemblyLimit) {
      FlushHeld();
      heldData_ = nullptr;
      heldLen_ = 0;
    }
  }
  inPlace_ = heldLen_ == 0 || heldData_ + heldLen_ == payloadData_;
  windowLen_ = heldLen_ + payloadLen_;
  scanFrom_ = 0;
  if (inPlace_) {
    if (heldLen_ > kRescanBytes && SkipsStartWithoutTime()) scanFrom_ = heldLen_ - kRescanBytes;
    window_ = heldLen_ != 0 ? heldData_ : payloadData_;
    return;
  }
  std::memcpy(assembly_, heldData_, heldLen_);
  std::memcpy(assembly_ + heldLen_, payloadData_, payloadLen_);
  window_ = assembly_;
}

uint32_t PinDelivererVideo::SplitUnits(bool* tailNow) {
  uint32_t unitStart = 0;
  bool pictureInPayload = false;  // a picture began in the payload, so its time went to that one
  BeginScan(window_ + scanFrom_, windowLen_ - scanFrom_);
  while (const uint8_t* p = NextPicture(tailNow)) {
    const auto at = static_cast<uint32_t>(p - window_);
    // The picture that opens the window was given its time in an earlier call.
    if (at == unitStart && SkipsStartWithoutTime()) continue;
    DeliverBufferRange(unitStart, at - unitStart);
    unitStart = at;
    // The picture after the last listed one is the last cut: it becomes the tail, and the payloads after it
    // pass as they come. When it is the first picture to begin in this payload, the payload's time is its
    // own (a PES packet's timestamp is that of the first picture that begins in it, ISO/IEC 13818-1,
    // 2.4.3.7), and it goes out with it.
    if (QueueEmpty()) {
      pendingTime_ = at >= heldLen_ && !pictureInPayload ? payloadTime_ : TIME_NONE;
      active_.store(false, std::memory_order_release);
      break;
    }
    if (at >= heldLen_) pictureInPayload = true;
    pendingTime_ = TakesTime() ? TakeTime() : TIME_NONE;
    takeTimeFromQueue_ = false;
  }
  return unitStart;
}

void PinDelivererVideo::KeepOrSendTail(uint32_t tail, bool tailNow) {
  // A held range is one run of input memory: when the payload does not continue the held tail there, the
  // held part of an unfinished unit goes out now and only the payload's part is kept.
  if (tail < heldLen_ && !inPlace_) {
    DeliverBufferRange(tail, heldLen_ - tail);
    startNeedsTime_ = true;
    tail = heldLen_;
  }
  RetainedRange* old = held_;
  held_ = nullptr;
  const uint8_t* at = InputAt(tail);
  const uint32_t len = windowLen_ - tail;
  if (active_.load(std::memory_order_relaxed) && !tailNow && len != 0) {
    held_ = Pin()->Sink()->Retain(payloadPos_, at, len);
    heldPos_ = payloadPos_;
  }
  // Sent at once, or when it cannot be held.
  if (!held_) {
    Pin()->DeliverRange(payloadPos_, at, len, pendingTime_);
    pendingTime_ = TIME_NONE;
    startNeedsTime_ = true;
  }
  // The new range is taken before the old one goes, so the input buffer stays referenced throughout.
  if (old) Pin()->Sink()->DropRetained(old);
  // A used-up list does not switch the cutter off here: the last listed picture is held until it is
  // complete and goes out with its time; the next picture start ends the cutting (SplitUnits).
}

const uint8_t* PinDelivererVideo::InputAt(uint32_t off) const {
  if (inPlace_) return window_ + off;
  return off < heldLen_ ? heldData_ + off : payloadData_ + (off - heldLen_);
}

void PinDelivererVideo::DeliverBufferRange(uint32_t off, uint32_t len) {
  if (len == 0) return;
  const auto send = [this](const uint8_t* data, uint32_t n) {
    Pin()->DeliverRange(payloadPos_, data, n, pendingTime_);
    pendingTime_ = TIME_NONE;  // only the first range of a unit carries its time
  };
  if (inPlace_ || off + len <= heldLen_ || off >= heldLen_) {
    send(InputAt(off), len);
    return;
  }
  send(heldData_ + off, heldLen_ - off);
  send(payloadData_, off + len - heldLen_);
}

void PinDelivererVideo::FlushHeld() {
  startNeedsTime_ = true;
  if (!held_) return;
  RetainedRange* range = held_;
  held_ = nullptr;
  if (pendingTime_ == TIME_NONE) {
    Pin()->QueueRetained(range);
    return;
  }
  // The tail's picture took a time: it goes out with it.
  uint32_t len = 0;
  const uint8_t* data = Pin()->Sink()->RetainedData(range, &len);
  Pin()->DeliverRange(heldPos_, data, len, pendingTime_);
  pendingTime_ = TIME_NONE;
  Pin()->Sink()->DropRetained(range);
}

bool PinDelivererVideo::HeldOpensGop(const uint8_t* data, uint32_t len) {
  uint32_t heldLen = 0;
  const uint8_t* heldData = Pin()->Sink()->RetainedData(held_, &heldLen);
  if (heldLen > kStartCodeLead) return false;
  uint8_t joined[kStartCodeLead + kJoinedLook];
  const uint32_t look = std::min(len, kJoinedLook);
  std::memcpy(joined, heldData, heldLen);
  std::memcpy(joined + heldLen, data, look);
  const uint32_t at = GopStartIn(joined, heldLen + look);
  if (at >= heldLen) return false;
  if (at > 0) {
    // A zero before the start code (H.264's four-byte form seen from its second byte) stays behind.
    RetainedRange* from = Pin()->Sink()->Retain(heldPos_, heldData + at, heldLen - at);
    if (!from) return false;
    DropHeld();
    held_ = from;
  }
  return true;
}

void PinDelivererVideo::DropHeld() {
  if (!held_) return;
  Pin()->Sink()->DropRetained(held_);
  held_ = nullptr;
}

// --- Times
// --------------------------------------------------------------------------------------------------

SPL::RefTime PinDelivererVideo::TakeTime() {
  if (QueueEmpty()) return TIME_NONE;
  return Scaled(times_[next_++].time);
}

// Divided by the rate in floating point, truncated toward zero; a quotient out of range has no value.
SPL::RefTime PinDelivererVideo::Scaled(RefTime t) const {
  if (t == TIME_NONE || rate_ == 0.0) return t;
  const double scaled = std::trunc(static_cast<double>(t) / rate_);
  if (!(std::fabs(scaled) < 9.2e18)) return TIME_NONE;
  return static_cast<RefTime>(scaled);
}

}  // namespace DMX
