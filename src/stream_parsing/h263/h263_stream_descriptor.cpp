#include "stream_parsing/h263/h263_stream_descriptor.h"

#include "stream_parsing/h263/h263_parser.h"

namespace SPL_H263 {
namespace {

constexpr uint32_t kResumeTail = 100;

}  // namespace

H263StreamDescriptor::H263StreamDescriptor(const H263StreamDescriptor& other) : BaseStreamDetector() {
  *this = other;
}

H263StreamDescriptor& H263StreamDescriptor::operator=(const H263StreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  picture = other.picture;
  return *this;
}

bool H263StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  resumePosition = size > kResumeTail ? data + size - kResumeTail : data;
  picture.Reset();
  H263Parser parser;
  parser.SetData(data, size);

  const uint8_t* first = parser.FindNext();
  while (first && !picture.Parse(first, parser.GetUnitSize())) first = parser.FindNext();
  if (!first) return false;
  resumePosition = first;

  // The first picture's bytes run to the next picture start.
  const uint8_t* second = parser.FindNext();
  if (!second) return false;
  SetHeaderBytes(first, uint32_t(second - first));

  // The unit after that must be a picture of the same source format; there is no further search.
  const uint8_t* third = parser.FindNext();
  if (!third) return false;
  H263HdrPicture next;
  if (!next.Parse(third, parser.GetUnitSize()) || next.sourceFormat != picture.sourceFormat) return false;
  SetDetected(true);
  return true;
}

}  // namespace SPL_H263
