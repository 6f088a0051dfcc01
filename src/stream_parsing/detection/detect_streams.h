// Stream-type detection of one PES stream: collects its payload, runs the probes that the container's hint
// allows in the fixed order of the probe table, records the result and announces each recognised format
// through an overridable notification (the library's versions do nothing; the engine's create outputs).
// The second base of the detector stream; the descriptors and substream detectors are owned here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "stream_parsing/core/buffer_sequential.h"
#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/detection/descriptors_fwd.h"
#include "stream_parsing/detection/es_type.h"
#include "stream_parsing/detection/probe_table.h"

namespace SPL {

class DetectStreamsSub;

class DetectStreams {
 public:
  static constexpr uint32_t kBufferSize = 0x1FFFF;      // 131,071
  static constexpr uint32_t kAudioBufferSize = 0x7FFF;  // 32,767, for hints 2, 3 and 4
  static constexpr uint8_t kNoSubstream = 0xFF;

  DetectStreams(const StreamKey& key, E_ESType hint);
  virtual ~DetectStreams();
  DetectStreams(const DetectStreams&) = delete;
  DetectStreams& operator=(const DetectStreams&) = delete;

  // One chunk of the stream's PES payload; packetStart for the chunk right after a PES header.
  void AddData(const uint8_t* data, uint32_t size, bool packetStart);
  // Runs a detection pass when nothing is detected yet; whether the stream counts as detected (under hint
  // 6: some substream recognised and every substream seen so far too). force changes nothing here.
  virtual bool Detect(bool force);
  void RunProbes();
  bool DetectSubstreams();

  // The notifications, one per recognised format; a descriptor stays owned by the detector.
  virtual void OnVideo(const SPL_VES::VESStreamDetector* /*descriptor*/) {}
  virtual void OnAudio(const SPL_AES::AESStreamDescriptor* /*descriptor*/) {}
  virtual void OnAAC(const SPL_AAC::AACStreamDescriptor* /*descriptor*/) {}
  virtual void OnAES3(const SPL_AES3::AES3StreamDescriptor* /*descriptor*/) {}
  virtual void OnSubstreamAC3(const SPL_AC3::AC3StreamDescriptor* /*descriptor*/, const StreamKey& /*key*/) {}
  virtual void OnAC3(const SPL_AC3::AC3StreamDescriptor* /*descriptor*/) {}
  virtual void OnSubstreamLPCM(const SPL_LPCM::LPCMStreamDescriptor* /*descriptor*/,
                               const StreamKey& /*key*/) {}
  virtual void OnH264(const SPL_H264::H264StreamDescriptor* /*descriptor*/) {}
  virtual void OnMPEG4(const SPL_MPEG4::MPEG4StreamDescriptor* /*descriptor*/) {}
  virtual void OnVC1(const SPL_VC1::VC1StreamDescriptor* /*descriptor*/) {}
  virtual void OnSubpicture(const SPL_SUBP::SUBPStreamDescriptor* /*descriptor*/, const StreamKey& /*key*/) {}
  virtual void OnType16() {}
  virtual void OnRaw() {}

  E_ESType GetDetectedType() const { return detected_; }
  E_ESType GetHint() const { return hint_; }
  const StreamKey& GetDetectKey() const { return key_; }
  // The descriptor of a format, or null when its format is not probed here.
  const BaseStreamDetector* GetFormatDescriptor(FormatSlot slot) const {
    return descriptors_[static_cast<uint32_t>(slot)].get();
  }
  const std::map<uint8_t, std::unique_ptr<DetectStreamsSub>>& GetSubstreams() const { return substreams_; }
  // True while more payload can still change the result: undetected, and some probe applies. A detector
  // that can give no output neither copies nor probes.
  bool CanDetect() const;
  const BufferSequential& GetBuffer() const { return buffer_; }

 private:
  friend class DetectStreamsSub;

  BaseStreamDetector* Descriptor(FormatSlot slot) const {
    return descriptors_[static_cast<uint32_t>(slot)].get();
  }
  BaseStreamDetector* EnsureDescriptor(FormatSlot slot);
  void Announce(FormatSlot slot, const BaseStreamDetector& descriptor);
  void CheckPacketStart(const uint8_t* data, uint32_t size);
  void Buffer(const uint8_t* data, uint32_t size);
  void AddSubstreamData(const uint8_t* data, uint32_t size, bool packetStart);
  void Trim(ProbeGroup group);
  bool TrimsAfterPass(ProbeGroup group) const;

  StreamKey key_;
  BufferSequential buffer_;  // allocated on the first chunk that needs it
  E_ESType detected_ = E_ESType::kNone;
  const E_ESType hint_;
  const ProbeGroup group_;         // the probes of a pass, fixed by the hint (and for hint 0 the stream_id)
  bool probesRegistered_ = false;  // some probe of the group has a registered format
  bool sawData_ = false;           // hints 7 and 8: a pass found data
  std::array<std::unique_ptr<BaseStreamDetector>, static_cast<uint32_t>(FormatSlot::kCount)> descriptors_;
  uint8_t currentSubstream_ = kNoSubstream;
  std::map<uint8_t, std::unique_ptr<DetectStreamsSub>> substreams_;
};

// The detector of one DVD substream of a private_stream_1 (AC-3, LPCM or subpicture). Owned by its
// DetectStreams, which it tells of what it recognises.
class DetectStreamsSub {
 public:
  enum Kind : uint32_t { kNone = 0, kAC3 = 1, kLPCM = 2, kSubpicture = 3 };

  DetectStreamsSub(DetectStreams* owner, const StreamKey& key, uint32_t kind);
  virtual ~DetectStreamsSub() = default;
  DetectStreamsSub(const DetectStreamsSub&) = delete;
  DetectStreamsSub& operator=(const DetectStreamsSub&) = delete;

  // A chunk of the substream; at a packet start it begins with the substream id byte.
  void AddData(const uint8_t* data, uint32_t size, bool packetStart);
  // The AC-3 probe over what is buffered, for an AC-3 substream not yet recognised.
  void Detect();

  uint32_t GetDetectedKind() const { return detectedKind_; }
  uint32_t GetKind() const { return kind_; }
  const StreamKey& GetKey() const { return key_; }
  // The AC-3 or LPCM descriptor (null for other kinds, or when the format is not registered).
  const BaseStreamDetector* GetDescriptor() const { return descriptor_.get(); }

 private:
  void Recognised(uint32_t kind);

  DetectStreams* owner_;
  StreamKey key_;
  uint32_t detectedKind_ = kNone;
  uint32_t kind_;
  std::unique_ptr<BaseStreamDetector> descriptor_;  // AC-3, LPCM or subpicture, by kind
  BufferSequential buffer_;                         // AC-3 only, allocated on first use
};

}  // namespace SPL
