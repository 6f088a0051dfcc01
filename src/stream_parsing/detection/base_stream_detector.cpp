/*
 * Copies, clears and fills the raw header bytes that a descriptor keeps beside its detected flag.
 */
#include "stream_parsing/detection/base_stream_detector.h"

#include <cstring>
#include <new>

namespace SPL {

BaseStreamDetector& BaseStreamDetector::operator=(const BaseStreamDetector& other) {
  // Without this test, self-assignment would free the bytes before they are copied.
  if (this == &other) return *this;
  headerBytes_.reset();
  headerByteCount_ = 0;
  if (!other.detected) return *this;
  if (other.headerBytes_ && other.headerByteCount_ != 0) {
    SetHeaderBytes(other.headerBytes_.get(), other.headerByteCount_);
  }
  SetDetected(true);
  return *this;
}

void BaseStreamDetector::Reset() {
  headerBytes_.reset();
  headerByteCount_ = 0;
  detected = 0;
}

void BaseStreamDetector::SetHeaderBytes(const uint8_t* data, uint32_t size) {
  // The old bytes go first, so data must not point into this object's own buffer.
  headerBytes_.reset();
  headerByteCount_ = 0;
  if (size == 0 || !data) return;
  headerBytes_.reset(new (std::nothrow) uint8_t[size]);
  if (!headerBytes_) return;  // out of memory: the descriptor keeps no bytes
  std::memcpy(headerBytes_.get(), data, size);
  headerByteCount_ = size;
}

}  // namespace SPL
