// Sorts the descriptor loop of one PMT entry into the few kinds that decide whether and how its stream is
// demultiplexed. A fixed-size value: classifying allocates nothing, so the PMT keeps one per entry.
#pragma once

#include <cstdint>

namespace SPL_TS {

enum class DescriptorKind : uint32_t {
  kRegistrationAC3 = 0,   // registration_descriptor "AC-3"
  kRegistrationDTS = 1,   // "DTS1", "DTS2", "DTS3"
  kRegistrationBSSD = 2,  // "BSSD": SMPTE 302M audio
  kRegistrationVC1 = 3,   // "VC-1"
  kDVBSubtitling = 4,     // DVB subtitling_descriptor, tag 0x59
  kDVBAC3 = 5,            // DVB AC-3_descriptor, tag 0x6A
};

class TSTablePMTDescriptors {
 public:
  static constexpr uint32_t kMaxKept = 32;

  virtual ~TSTablePMTDescriptors() = default;

  // False for a loop that ends in the middle of a descriptor; the kinds found before stay.
  bool Classify(const uint8_t* esInfo, uint32_t length);
  bool HasKind(uint32_t kind) const { return kind < 32 && (mask >> kind) & 1; }
  bool HasKind(DescriptorKind kind) const { return HasKind(static_cast<uint32_t>(kind)); }
  uint32_t GetCount() const { return count; }
  uint32_t GetKind(uint32_t i) const { return kinds[i]; }

 private:
  void Add(DescriptorKind kind);

  uint32_t kinds[kMaxKept] = {};  // in order of appearance, the first kMaxKept
  uint32_t count = 0;
  uint32_t mask = 0;
};

}  // namespace SPL_TS
