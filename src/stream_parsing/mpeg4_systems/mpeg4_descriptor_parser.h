// The walker under every MPEG-4 systems descriptor record: it recognises the descriptors of a byte run and
// hands each, as a scratch record valid only during the call, to a virtual callback of the object it runs on.
#pragma once

#include <cstdint>

namespace SPL_MPEG4 {

class MPEG4DescriptorIOD;
class MPEG4DescriptorOD;
class MPEG4DescriptorES;
class MPEG4DescriptorSLConfig;
class MPEG4DescriptorDecoderConfig;

class MPEG4DescriptorParser {
 public:
  // Descriptors nest at most this deep below the object a walk starts on (an object-descriptor section
  // holds ObjectDescriptors, which hold ES_Descriptors, which hold their configurations). Deeper runs are
  // not walked, so hostile nesting costs neither stack nor time.
  static constexpr uint8_t kMaxDepth = 4;

  MPEG4DescriptorParser() = default;
  MPEG4DescriptorParser(const MPEG4DescriptorParser&) = default;
  MPEG4DescriptorParser& operator=(const MPEG4DescriptorParser&) = default;
  virtual ~MPEG4DescriptorParser() = default;

  virtual void OnIOD(const MPEG4DescriptorIOD&) {}
  virtual void OnOD(const MPEG4DescriptorOD&) {}
  virtual void OnES(const MPEG4DescriptorES&) {}
  virtual void OnSLConfig(const MPEG4DescriptorSLConfig&) {}
  virtual void OnDecoderConfig(const MPEG4DescriptorDecoderConfig&) {}

  // Walks [data, data + size). An initial object descriptor is never taken from inside a walk: it stands
  // only at the head of a PMT's program_info (ISO/IEC 13818-1, 2.6.40), which MPEG4DescriptorIOD::Parse
  // reads.
  void Walk(const uint8_t* data, int32_t size);

  // Set by the walker on its scratch records; a record at kMaxDepth walks nothing.
  void SetDepth(uint8_t value) { depth = value; }

 protected:
  uint8_t depth = 0;  // how deep below the outermost walk this record was found
};

}  // namespace SPL_MPEG4
