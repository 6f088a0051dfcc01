// Time supervision: every presentation time bound for an output passes through here and comes out as an
// output time that stays continuous across timestamp jumps and 33-bit wraps, keeps the streams of one
// program aligned, and puts the first picture after a seek where navigation placed it. The data dispatcher
// owns one TimeSupervisorCommon; it holds one state per program and, in each, one per output.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

class OutputStream;
class TimeSupervisorProgram;

class TimeSupervisorStream {
 public:
  TimeSupervisorStream(TimeSupervisorProgram* program, const SPL::StreamKey& key, const OutputStream* pin,
                       const int64_t* threshold);

  SPL::RefTime MapTime(SPL::RefTime pts, SPL::RefTime mediaClock);
  void Reset();
  void SetTimes(SPL::RefTime anchorPts, SPL::RefTime anchorOutput);
  // pts moved by whole periods of the 33-bit clock next to this stream's last PTS, or, before its first,
  // next to its program's: every stream of a program counts its PTS in one period.
  SPL::RefTime PlaceInPeriod(SPL::RefTime pts) const;

  const SPL::StreamKey& Key() const { return key_; }
  const OutputStream* Pin() const { return pin_; }
  SPL::RefTime LastPts() const { return lastPts_; }
  SPL::RefTime LastOutput() const { return lastOutput_; }
  int64_t Offset() const { return offset_; }
  bool Rebased() const { return rebased_; }
  void TakeOffset(int64_t offset) { offset_ = offset; }
  // The last mapping's output again, from the offset the program has just put this stream on.
  SPL::RefTime FollowOffset();

 private:
  // A subpicture is timed by whichever stream of its program last saw a nearby PTS; true when one did.
  bool MapNearOtherStream(SPL::RefTime pts, SPL::RefTime* out) const;

  SPL::StreamKey key_;
  const OutputStream* pin_;
  TimeSupervisorProgram* program_;
  SPL::RefTime lastPts_ = SPL::TIME_NONE;
  SPL::RefTime lastClock_ = SPL::TIME_NONE;
  SPL::RefTime ptsAtLastClock_ = SPL::TIME_NONE;
  SPL::RefTime outputAtLastClock_ = SPL::TIME_NONE;
  int64_t offset_ = 0;  // output time = PTS - offset
  SPL::RefTime lastOutput_ = 0;
  bool rebased_ = true;
  SPL::RefTime anchorPts_ = SPL::TIME_NONE;
  SPL::RefTime anchorOutput_ = SPL::TIME_NONE;
  const int64_t* threshold_;
};

class TimeSupervisorProgram {
 public:
  TimeSupervisorProgram(uint32_t programNumber, const int64_t* threshold);

  // 0 when a state was added, 1 when one with that key exists already.
  SPL::Result AddStream(const SPL::StreamKey& key, const OutputStream* pin);
  TimeSupervisorStream* FindStream(const SPL::StreamKey& key) const;
  TimeSupervisorStream* FindStreamByPin(const OutputStream* pin) const;
  SPL::RefTime MapTime(const SPL::StreamKey& key, SPL::RefTime pts, SPL::RefTime mediaClock,
                       const OutputStream* pin);
  SPL::Result SetStreamTimes(const SPL::StreamKey& key, SPL::RefTime anchorPts, SPL::RefTime anchorOutput);
  void Reset();
  // The last PTS that a stream of the program mapped, in the period its streams count in.
  SPL::RefTime LastPts() const { return lastPts_; }
  void NoteLastPts(SPL::RefTime pts) { lastPts_ = pts; }

  uint32_t ProgramNumber() const { return programNumber_; }
  const std::vector<std::unique_ptr<TimeSupervisorStream>>& Streams() const { return streams_; }

 private:
  void AlignStreams();
  const TimeSupervisorStream* ChooseReference(SPL::RefTime newest) const;

  std::vector<std::unique_ptr<TimeSupervisorStream>> streams_;
  uint32_t programNumber_;
  const int64_t* threshold_;
  SPL::RefTime lastPts_ = SPL::TIME_NONE;
};

class TimeSupervisorCommon {
 public:
  // threshold: the "PTS jump threshold" of the effective settings, read at every use.
  explicit TimeSupervisorCommon(const int64_t* threshold);

  // The output time for pts on pin; TIME_NONE when pts has none or no state can be made.
  SPL::RefTime MapTime(const SPL::StreamKey* key, SPL::RefTime pts, SPL::RefTime mediaClock,
                       const OutputStream* pin);
  void Reset();
  void Clear();
  // Stores navigation's anchor pair for the stream, creating its state when this is the first segment.
  SPL::Result SetStreamTimes(const SPL::StreamKey* key, const OutputStream* pin, SPL::RefTime anchorPts,
                             SPL::RefTime anchorOutput);
  SPL::Result AddStream(const SPL::StreamKey* key, const OutputStream* pin);

  TimeSupervisorProgram* FindProgram(uint32_t programNumber) const;
  TimeSupervisorProgram* FindProgramByPin(const OutputStream* pin) const;

 private:
  std::vector<std::unique_ptr<TimeSupervisorProgram>> programs_;
  const int64_t* threshold_;
};

}  // namespace DMX
