/*
 * Finishes a seek in one call, using only the request that Init stored beforehand.
 */
#include "navigation/calculators/nav_scaner_calculator_audio.h"

#include "demux_engine/registry/sr_stream.h"

namespace DMX {

SPL::Result NavScanerCalculatorAudio::Calculate(int64_t* start, int64_t* stop) {
  (void)start;
  (void)stop;
  // Copied as it stands, TIME_NONE included.
  owner_->SeekStartPosition = request_.bytePosition;
  return kCalcFinished;
}

}  // namespace DMX
