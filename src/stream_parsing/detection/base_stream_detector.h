// The base of every format descriptor: first a probe that says whether bytes are its format, afterwards the
// copyable record of the stream's key headers (with a copy of their raw bytes) that typed streams, the
// engine's registry and navigation keep. Owned by its detector, or by the stream it was copied into.
#pragma once

#include <cstdint>
#include <memory>

namespace SPL {

class BaseStreamDetector {
 public:
  BaseStreamDetector() = default;
  virtual ~BaseStreamDetector() = default;
  // Every descriptor's copy constructor and copy assignment begin with this one: the header bytes and the
  // detected flag travel only from a detected descriptor.
  BaseStreamDetector(const BaseStreamDetector& other) { *this = other; }
  BaseStreamDetector& operator=(const BaseStreamDetector& other);

  virtual bool IsDetected() const { return detected != 0; }
  virtual void Reset();
  // Keeps a copy of the bytes (none for size 0); the detected flag is not touched.
  virtual void SetHeaderBytes(const uint8_t* data, uint32_t size);

  const uint8_t* GetHeaderBytes() const { return headerBytes_.get(); }
  uint32_t GetHeaderByteCount() const { return headerByteCount_; }
  void SetDetected(bool on) { detected = on ? 1 : 0; }

 protected:
  uint8_t detected = 0;  // set by the probe when it has recognised its format

 private:
  std::unique_ptr<uint8_t[]> headerBytes_;
  uint32_t headerByteCount_ = 0;
};

}  // namespace SPL
