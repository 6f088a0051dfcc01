// How stream-type detection reaches the format probes: one registration per descriptor class, made in
// probe_table.cpp by the format's own line, and the fixed order in which a detection pass runs them. A
// format whose line is absent is simply never probed.
#pragma once

#include <cstdint>
#include <new>
#include <typeinfo>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/detection/es_type.h"

namespace SPL {

// One slot per descriptor class that detection holds.
enum class FormatSlot : uint32_t {
  kMpegVideo,   // SPL_VES::VESStreamDetector
  kMpegAudio,   // SPL_AES::AESStreamDescriptor
  kAAC,         // SPL_AAC::AACStreamDescriptor (ADTS probe; LATM at packet starts)
  kAC3,         // SPL_AC3::AC3StreamDescriptor
  kH264,        // SPL_H264::H264StreamDescriptor
  kMPEG4,       // SPL_MPEG4::MPEG4StreamDescriptor
  kVC1,         // SPL_VC1::VC1StreamDescriptor
  kSubpicture,  // SPL_SUBP::SUBPStreamDescriptor
  kAES3,        // SPL_AES3::AES3StreamDescriptor (checked at packet starts)
  kLPCM,        // SPL_LPCM::LPCMStreamDescriptor (its header parsed at packet starts)
  kCount
};

// What detection may do with one descriptor class, type-erased so that detection includes no codec.
struct FormatOps {
  FormatSlot slot = FormatSlot::kCount;
  BaseStreamDetector* (*create)() = nullptr;  // a fresh descriptor (ordinary allocation), null on failure
  BaseStreamDetector* (*copy)(const BaseStreamDetector&) = nullptr;  // copy construction, null on failure
  // The probe over buffered payload; strict as the pass asks. Null when the format has none.
  bool (*probe)(BaseStreamDetector&, const uint8_t*, uint32_t, bool strict) = nullptr;
  // The check of one chunk at a packet start (LATM, SMPTE 302M, LPCM header). Null when none.
  bool (*probePacketStart)(BaseStreamDetector&, const uint8_t*, uint32_t) = nullptr;
  // The first byte of the last probed data that a later probe still needs; null for none.
  const uint8_t* (*resume)(const BaseStreamDetector&) = nullptr;
  // The descriptor as a pointer to its own class, for the notification.
  const void* (*asDerived)(const BaseStreamDetector*) = nullptr;
  bool (*isKind)(const BaseStreamDetector&) = nullptr;
};

namespace detail {
template <class D>
bool Probe(BaseStreamDetector& d, const uint8_t* data, uint32_t size, bool strict) {
  D& self = static_cast<D&>(d);
  if constexpr (requires { self.Detect(data, size, strict); }) {
    return self.Detect(data, size, strict);
  } else {
    return self.Detect(data, size);
  }
}
template <class D>
bool ProbePacketStart(BaseStreamDetector& d, const uint8_t* data, uint32_t size) {
  D& self = static_cast<D&>(d);
  if constexpr (requires { self.DetectLATM(data, size); }) {
    return self.DetectLATM(data, size);
  } else {
    self.CheckPacket(data, size, false);
    return self.IsConfirmed();
  }
}
template <class D>
const uint8_t* Resume(const BaseStreamDetector& d) {
  const D& self = static_cast<const D&>(d);
  if constexpr (requires { self.GetResumePosition(); }) {
    return self.GetResumePosition();
  } else if constexpr (requires { self.resumePosition; }) {
    return self.resumePosition;
  } else {
    return nullptr;
  }
}
}  // namespace detail

// The registration of a descriptor class D. The probe is D::Detect (data, size[, strict]); the packet-start
// check is D::DetectLATM, or D::CheckPacket then D::IsConfirmed, unless packetStart names another; the
// resume position is D::resumePosition or D::GetResumePosition () when D has one.
template <class D>
constexpr FormatOps RegisterFormat(FormatSlot slot, bool (*packetStart)(BaseStreamDetector&, const uint8_t*,
                                                                        uint32_t) = nullptr) {
  FormatOps ops;
  ops.slot = slot;
  ops.create = []() -> BaseStreamDetector* { return new (std::nothrow) D(); };
  ops.copy = [](const BaseStreamDetector& d) -> BaseStreamDetector* {
    return new (std::nothrow) D(static_cast<const D&>(d));
  };
  if constexpr (
      requires(D & d, const uint8_t* p, uint32_t n) { d.Detect(p, n); } ||
      requires(D & d, const uint8_t* p, uint32_t n) { d.Detect(p, n, true); }) {
    ops.probe = &detail::Probe<D>;
  }
  if (packetStart) {
    ops.probePacketStart = packetStart;
  } else if constexpr (
      requires(D & d, const uint8_t* p, uint32_t n) { d.DetectLATM(p, n); } ||
      requires(D & d, const uint8_t* p, uint32_t n) {
        d.CheckPacket(p, n, false);
        d.IsConfirmed();
      }) {
    ops.probePacketStart = &detail::ProbePacketStart<D>;
  }
  ops.resume = &detail::Resume<D>;
  ops.asDerived = [](const BaseStreamDetector* d) -> const void* { return static_cast<const D*>(d); };
  ops.isKind = [](const BaseStreamDetector& d) { return typeid(d) == typeid(D); };
  return ops;
}

// The registered operations of a slot, or null when its format has not registered.
const FormatOps* FindFormat(FormatSlot slot);

// Puts another table of registrations in place of the built-in one while it lives (tests only: toy
// formats for the detection machinery). Not thread-safe.
class ScopedFormatTableForTesting {
 public:
  ScopedFormatTableForTesting(const FormatOps* table, uint32_t count);
  ~ScopedFormatTableForTesting();
  ScopedFormatTableForTesting(const ScopedFormatTableForTesting&) = delete;
  ScopedFormatTableForTesting& operator=(const ScopedFormatTableForTesting&) = delete;

 private:
  const FormatOps* previous_;
  uint32_t previousCount_;
};
// The slot of a descriptor's class; kCount when it is not registered.
FormatSlot SlotOf(const BaseStreamDetector& descriptor);

// The probe groups: under any hint (or, for hint 0, any stream_id) exactly one group of probes applies.
enum class ProbeGroup : uint8_t { kNone, kAudio, kAdts, kAC3, kVideo, kH264, kMPEG4, kVC1 };

// One step of a detection pass.
struct PassStep {
  ProbeGroup group;
  FormatSlot slot;
  E_ESType result;
  bool strict;
  bool onlyIfNoneYet;  // runs only when no earlier step of this pass succeeded
};

// The steps in the order a pass runs them; a pass runs those of its group.
struct PassTable {
  const PassStep* steps;
  uint32_t count;
};
PassTable GetPassTable();

}  // namespace SPL
