/*
 * Hands each payload whole to the output in the same call, keeping nothing between calls.
 */
#include "demux_engine/output/pin_deliverer.h"

#include "demux_engine/output/output_stream.h"

namespace DMX {

int32_t PinDelivererBase::Deliver(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                                  bool) {
  // The result is DeliverRange's own; the discontinuity flag plays no part here.
  return pin_->DeliverRange(bytePos, data, len, time);
}

}  // namespace DMX
