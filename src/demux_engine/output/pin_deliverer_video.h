// The video cutters that every video output embeds. At the start of each segment navigation gives the
// output one time per picture with which playback resumes; the cutter cuts the payload at picture starts,
// stamps each new picture with the next of those times and holds the unfinished last picture back until a
// later payload completes it. Once the list is used up it switches itself off and payload passes unchanged.
// The codec classes only say where a picture starts and whether it takes a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "demux_engine/output/pin_deliverer.h"
#include "demux_engine/output/video_stream_headers.h"
#include "demux_engine/registry/naw_seek_position.h"

namespace DMX {

class RetainedRange;

class PinDelivererVideo : public PinDelivererBase {
 public:
  // The most a held tail and a payload may hold together (three bytes less than the assembly area); beyond
  // it the held tail goes out as it is and the payload is cut on its own.
  static constexpr uint32_t kAssemblyLimit = 0x2FFFD;
  // A held tail that the payload continues in memory was scanned with the last payload up to its end; only
  // its last bytes are scanned again, enough for any header that the end may have cut short. The codecs
  // keep the headers they met, so nothing before that point is needed again.
  static constexpr uint32_t kRescanBytes = 4096;

  explicit PinDelivererVideo(OutputStream* pin);
  ~PinDelivererVideo() override;

  // 0 after cutting; 1 when the payload went through as it came.
  int32_t Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                  bool discontinuityPending) override;
  // Drops a held tail and re-arms the cutter with the times still listed.
  void Reset() override;
  // Sends a held tail, with the time of its picture when it has taken one.
  void Flush() override;
  void SetRate(double rate) override;
  void NewSegment(const std::vector<Naw_SEEK_POSITION>& pictureTimes);
  void FlushLocked() { Flush(); }
  bool IsActive();
  // A payload's way through the cutter under one taking of the lock: takes the segment's rate and, while
  // the cutter is active, cuts the payload (*result as Deliver's) and returns true; false while it is off,
  // for the payload to go out as it came.
  // Switched off, the cutter holds nothing and reads nothing of the payload, which goes out as it came: no
  // lock is taken. Only a new segment or a reset, under the lock, switch it on again; the rate is taken with
  // the first payload after that. Inline, so that the payloads of a cutter switched off, nearly all of a
  // play, pay for no call.
  bool DeliverAtRate(double rate, int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                     int32_t* result) {
    if (IsSwitchedOff()) return false;
    return DeliverActive(rate, bytePos, data, len, time, result);
  }
  // DeliverAtRate's test alone, for an output that then sends the payload as it came without a frame.
  bool IsSwitchedOff() const { return !active_.load(std::memory_order_acquire); }
  // Lets go of a held tail whose input buffer the reader has left half a ring behind.
  void ReleaseIfBehind();
  // The codec headers known before the data shows any; headers met in the data replace them.
  void SetStreamHeaders(const VideoStreamHeaders& headers);

 protected:
  // The codec's scan over the window: BeginScan, then NextPicture until it returns null. NextPicture keeps
  // the headers it meets on the way and sets *tailNow when the tail must not be held.
  virtual void BeginScan(const uint8_t* data, uint32_t len) = 0;
  virtual const uint8_t* NextPicture(bool* tailNow) = 0;
  // Whether the picture at the window's start owes nothing when its time was already given.
  virtual bool SkipsStartWithoutTime() const { return !startNeedsTime_; }
  // Whether the picture just returned by NextPicture takes the next time of the list.
  virtual bool TakesTime() = 0;
  virtual void ResetParser() = 0;
  // Where the first listed GOP begins in the payload, while a segment has not shown it yet: the bytes before
  // it belong to the GOP before, which shares the restart packet. len when the payload shows no GOP start;
  // 0 when the codec cannot tell.
  virtual uint32_t GopStartIn(const uint8_t*, uint32_t) { return 0; }
  virtual void ApplyStreamHeaders(const VideoStreamHeaders&) {}

  bool StartNeedsTime() const { return startNeedsTime_; }
  bool TakeTimeFromQueuePending() const { return takeTimeFromQueue_; }

 private:
  bool DeliverActive(double rate, int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                     int32_t* result);
  int32_t DeliverLocked(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time);
  uint32_t SplitUnits(bool* tailNow);
  void DeliverBufferRange(uint32_t off, uint32_t len);
  SPL::RefTime TakeTime();
  SPL::RefTime Scaled(SPL::RefTime t) const;
  bool QueueEmpty() const { return next_ >= times_.size(); }
  void OpenWindow();
  void KeepOrSendTail(uint32_t tail, bool tailNow);
  void FlushHeld();
  void DropHeld();
  // While the segment's GOP start is sought: whether the held bytes, the last of the payload before, begin
  // the GOP's first start code, which data completes.
  bool HeldOpensGop(const uint8_t* data, uint32_t len);
  const uint8_t* InputAt(uint32_t off) const;
  int32_t PassThrough(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time);

  std::recursive_mutex lock_;
  RetainedRange* held_ = nullptr;
  int64_t heldPos_ = 0;
  SPL::RefTime pendingTime_ = SPL::TIME_NONE;
  // Written under lock_; read without it by a payload's way through a cutter that is off.
  std::atomic<bool> active_{true};
  bool takeTimeFromQueue_ = true;
  bool startNeedsTime_ = true;
  std::vector<Naw_SEEK_POSITION> times_;
  size_t next_ = 0;               // the first record not yet used
  bool seekingGopStart_ = false;  // the segment's first payload is still to come
  double rate_ = 1.0;
  // The payload of the current call and the window it is scanned in: [0, heldLen_) is the held tail and
  // [heldLen_, windowLen_) the payload. A held tail that ends where the payload begins in memory is
  // scanned in place with it, as is a payload with nothing held; otherwise both are copied into assembly_.
  int64_t payloadPos_ = 0;
  const uint8_t* payloadData_ = nullptr;
  uint32_t payloadLen_ = 0;
  SPL::RefTime payloadTime_ = SPL::TIME_NONE;
  const uint8_t* heldData_ = nullptr;
  uint32_t heldLen_ = 0;
  const uint8_t* window_ = nullptr;
  uint32_t windowLen_ = 0;
  uint32_t scanFrom_ = 0;
  bool inPlace_ = true;
  uint8_t assembly_[0x30000] = {};
};

}  // namespace DMX
