// The descriptor of a DVD subpicture substream or other private data: nothing to probe, so it counts as
// detected from construction on and stays so through Reset. Owned by detection, or by its copy's holder.
#pragma once

#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL_SUBP {

class SUBPStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  SUBPStreamDescriptor() { detected = 1; }
  SUBPStreamDescriptor(const SUBPStreamDescriptor& other) : BaseStreamDetector(other) { detected = 1; }
  SUBPStreamDescriptor& operator=(const SUBPStreamDescriptor& other) {
    BaseStreamDetector::operator=(other);
    return *this;
  }

  void Reset() override {
    BaseStreamDetector::Reset();
    detected = 1;
  }
};

}  // namespace SPL_SUBP
