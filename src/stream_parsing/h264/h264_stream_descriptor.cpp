#include "stream_parsing/h264/h264_stream_descriptor.h"

#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_sei.h"

namespace SPL_H264 {

H264StreamDescriptor& H264StreamDescriptor::operator=(const H264StreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  sps = other.sps;
  pps = other.pps;
  slice = other.slice;
  nalLengthSize = other.nalLengthSize;
  return *this;
}

bool H264StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  resumePosition = size > 100 ? data + size - 100 : data;
  sps.Reset();
  pps.Reset();
  slice.Reset();
  if (!Probe(data, size)) return false;
  BaseStreamDetector::SetDetected(true);
  return true;
}

bool H264StreamDescriptor::Probe(const uint8_t* data, uint32_t size) {
  H264Parser parser;
  parser.SetData(data, size);
  const uint8_t* unit = nullptr;

  // 1. The sequence parameter set; everything before it is passed over.
  while ((unit = parser.FindNext()) && !sps.Parse(unit, parser.GetUnitSize())) {
  }
  if (!unit) return false;
  resumePosition = unit;
  const uint8_t* const headerStart = unit;

  // 2. The picture parameter set.
  while ((unit = parser.FindNext()) && !pps.Parse(unit, parser.GetUnitSize())) {
  }
  if (!unit) return false;

  // 3. The unit behind it ends the header bytes; an SEI there is passed over.
  if (!(unit = parser.FindNext())) return false;
  SetHeaderBytes(headerStart, uint32_t(unit - headerStart));
  H264HdrSEI sei;
  if (sei.Parse(unit, parser.GetUnitSize(), sps) && !(unit = parser.FindNext())) return false;

  // 4. Up to the first slice, every unit must at least be a well-formed NAL unit of a known type.
  H264HdrNU nal;
  for (; unit; unit = parser.FindNext()) {
    if (slice.Parse(unit, parser.GetUnitSize(), sps, pps)) return true;
    if (!nal.Parse(unit, parser.GetUnitSize())) return false;
  }
  return false;
}

}  // namespace SPL_H264
