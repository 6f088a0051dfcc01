// The H.264 probe and, once it has succeeded, the record of the stream's parameter sets and first slice
// with the raw bytes of the parameter sets. Detection owns the probe; typed streams, the engine's registry
// and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"

namespace SPL_H264 {

class H264StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  H264StreamDescriptor() = default;
  H264StreamDescriptor(const H264StreamDescriptor& other) : BaseStreamDetector() { *this = other; }
  // The base part, the three records and nalLengthSize; not the resume position.
  H264StreamDescriptor& operator=(const H264StreamDescriptor& other);
  ~H264StreamDescriptor() override = default;

  // A sequence parameter set, then a picture parameter set, then (past an SEI and any other well-formed
  // NAL units) a slice that parses with both.
  bool Detect(const uint8_t* data, uint32_t size);
  // For a descriptor filled from an AVC decoder configuration rather than by a scan.
  void SetDetected() { BaseStreamDetector::SetDetected(true); }

  // The first byte that a later probe of the same buffer still needs; null before the first probe.
  const uint8_t* GetResumePosition() const { return resumePosition; }

  H264HdrSeqParSet sps;
  H264HdrPictParSet pps;
  H264HdrSlice slice;
  uint32_t nalLengthSize = 0;  // of an AVC decoder configuration; not read by the library

 private:
  bool Probe(const uint8_t* data, uint32_t size);

  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_H264
