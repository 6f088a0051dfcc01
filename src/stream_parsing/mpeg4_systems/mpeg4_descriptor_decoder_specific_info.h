// The DecoderSpecificInfo of ISO/IEC 14496-1 (7.2.6.7) in the three forms this system reads: the
// AudioSpecificConfig of ISO/IEC 14496-3, the AVCDecoderConfigurationRecord of ISO/IEC 14496-15, and raw
// bytes for any other decoder. Embedded in every DecoderConfigDescriptor; copied deeply.
#pragma once

#include <cstdint>
#include <memory>

namespace SPL {
class BitstreamWriter;
}

namespace SPL_MPEG4 {

class MPEG4DescriptorDecoderSpecificInfo {
 public:
  // One form: whether it was filled, and the bytes it keeps (owned).
  class BaseConfig {
   public:
    BaseConfig() = default;
    BaseConfig(const BaseConfig& other) { *this = other; }
    BaseConfig& operator=(const BaseConfig& other);
    virtual ~BaseConfig() = default;

    void SetBytes(const uint8_t* data, uint32_t size);
    const uint8_t* Bytes() const { return bytes.get(); }
    uint32_t ByteCount() const { return byteCount; }

    bool present = false;

   protected:
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t byteCount = 0;
  };

  class MPEG4ConfigAudioSpecific : public BaseConfig {
   public:
    static constexpr uint32_t kMaxConfigBytes = 1024;
    bool Parse(const uint8_t* body, int32_t length);
    bool Write(SPL::BitstreamWriter& out) const;

    uint8_t audioObjectType = 0;
    uint8_t samplingFrequencyIndex = 0;
    uint32_t samplingFrequency = 0;
    uint8_t channelConfiguration = 0;
    uint8_t configBytes[kMaxConfigBytes] = {};
    uint32_t configLength = 0;
  };

  class MPEG4ConfigAVCSpecific : public BaseConfig {
   public:
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kSlotBytes = 256;
    static constexpr uint32_t kSetsKept = 3;
    struct ParameterSet {
      uint32_t length = 0;
      uint8_t bytes[kSlotBytes] = {};
    };
    bool Parse(const uint8_t* body, int32_t length);
    bool Write(SPL::BitstreamWriter& out) const;

    uint8_t configurationVersion = 0;
    uint8_t AVCProfileIndication = 0;
    uint8_t profile_compatibility = 0;
    uint8_t AVCLevelIndication = 0;
    uint8_t lengthSizeMinusOne = 0;
    uint8_t numOfSequenceParameterSets = 0;
    uint8_t numOfPictureParameterSets = 0;
    ParameterSet sps[kSlots];
    ParameterSet pps[kSlots];
  };

  MPEG4DescriptorDecoderSpecificInfo() = default;
  MPEG4DescriptorDecoderSpecificInfo(const MPEG4DescriptorDecoderSpecificInfo&) = default;
  MPEG4DescriptorDecoderSpecificInfo& operator=(const MPEG4DescriptorDecoderSpecificInfo&) = default;
  virtual ~MPEG4DescriptorDecoderSpecificInfo() = default;

  // Clears the valid flag only: the forms keep what they hold.
  virtual void Reset() { valid = false; }
  virtual bool IsValid() const { return valid; }

  // data at the tag. Fills the form that objectTypeIndication and streamType select and leaves the others.
  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed, uint8_t objectTypeIndication,
             uint8_t streamType);
  bool Write(SPL::BitstreamWriter& out) const;

  MPEG4ConfigAudioSpecific audio;
  MPEG4ConfigAVCSpecific avc;
  BaseConfig raw;
  bool valid = false;
};

}  // namespace SPL_MPEG4
