// The seek calculator of one registry stream: from the headers its stream's collection holds and from the
// seek request it decides which byte range the scan loop must parse next, and once it knows enough it
// writes the stream's seek result and reports that it has finished. The stream owns its calculator; the scan
// loop drives it under the navigation lock. The bare calculator finishes every request at once and writes
// nothing: the stream does not constrain the seek.
#pragma once

#include <cstdint>

#include "navigation/calculators/nav_seek_position.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

// What Calculate and CalculateFrom answer (a negative value is a failure code).
enum NavCalcResult : int32_t {
  kCalcScanRange = 0,  // parse [start, stop) and ask again; stop TIME_NONE is open
  kCalcFinished = 1,   // the seek result is in the stream's fields, or they were left alone
};

// Inside the calculators' steps: 0 done, 1 a range was proposed, negative a failure.
enum NavStepResult : int32_t {
  kStepDone = 0,
  kStepProposed = 1,
};

class NavScanerCalculator {
 public:
  NavScanerCalculator() = default;
  NavScanerCalculator(const NavScanerCalculator&) = delete;
  NavScanerCalculator& operator=(const NavScanerCalculator&) = delete;
  virtual ~NavScanerCalculator() = default;

  // The start of every search, on every stream's calculator, before it is asked anything.
  virtual void Init(const NavSeekPosition& request) { (void)request; }
  // Between the forward search of a reverse seek and its first step back: drop what carries over.
  virtual void Reset() {}
  // The lead stream. The caller presets *start = TIME_NONE and *stop = 0; a scan answer writes both
  // (start may be negative: the loop raises it to 0).
  virtual SPL::Result Calculate(int64_t* start, int64_t* stop) {
    (void)start;
    (void)stop;
    return kCalcFinished;
  }
  // A follower, once the lead has finished: anchorPosition is the lead's AnchorPosition, anchorTime its
  // AnchorTime less the base time of the lead's program.
  virtual SPL::Result CalculateFrom(int64_t* start, int64_t* stop, int64_t anchorPosition,
                                    SPL::RefTime anchorTime) {
    (void)start;
    (void)stop;
    (void)anchorPosition;
    (void)anchorTime;
    return kCalcFinished;
  }
};

}  // namespace DMX
