// The two probes by which format probing recognises an MPEG-2 program stream: by its packs, and as a run
// of bare PES packets without pack headers. Static; no state.
#pragma once

#include <cstdint>

namespace SPL_PS {

class DetectPES {
 public:
  // A PES packet and a pack header, in either order, where a packet with a length is followed at its end.
  static bool DetectProgramStream(const uint8_t* data, uint32_t size);
  // Five PES packets chained by their lengths, the first not a padding packet.
  static bool DetectPESStream(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_PS
