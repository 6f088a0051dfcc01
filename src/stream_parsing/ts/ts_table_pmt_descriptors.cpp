/*
 * Walks a loop of tag, length and body and notes the kinds it knows, both in order and as a bit
 * mask; unknown tags are stepped over.
 */
#include "stream_parsing/ts/ts_table_pmt_descriptors.h"

#include <cstring>

namespace SPL_TS {

namespace {

constexpr uint8_t kRegistrationTag = 0x05;  // ISO/IEC 13818-1, 2.6.8
constexpr uint8_t kSubtitlingTag = 0x59;    // ETSI EN 300 468, 6.2.41
constexpr uint8_t kAC3Tag = 0x6A;           // ETSI EN 300 468, annex D

struct Registration {
  char id[5];
  DescriptorKind kind;
};
constexpr Registration kRegistrations[] = {
    {"AC-3", DescriptorKind::kRegistrationAC3},  {"DTS1", DescriptorKind::kRegistrationDTS},
    {"DTS2", DescriptorKind::kRegistrationDTS},  {"DTS3", DescriptorKind::kRegistrationDTS},
    {"BSSD", DescriptorKind::kRegistrationBSSD}, {"VC-1", DescriptorKind::kRegistrationVC1},
};

}  // namespace

void TSTablePMTDescriptors::Add(DescriptorKind kind) {
  // Past kMaxKept the order is no longer recorded, but the mask still takes the kind, so HasKind
  // stays right.
  if (count < kMaxKept) kinds[count++] = static_cast<uint32_t>(kind);
  mask |= 1u << static_cast<uint32_t>(kind);
}

// Adds to what is already noted, so it expects a fresh object.
bool TSTablePMTDescriptors::Classify(const uint8_t* esInfo, uint32_t length) {
  if (esInfo == nullptr) return length == 0;
  uint32_t at = 0;
  // at never exceeds length, so the subtraction cannot wrap. For 05 04 41 43 2D 33 it goes from 0
  // to 6 and the result is true; one stray byte more would make it false.
  while (length - at >= 2) {
    const uint8_t tag = esInfo[at];
    const uint32_t len = esInfo[at + 1];
    if (length - at - 2 < len) return false;
    const uint8_t* body = esInfo + at + 2;
    if (tag == kRegistrationTag) {
      if (len < 4) return false;
      for (const auto& r : kRegistrations) {
        if (std::memcmp(body, r.id, 4) == 0) Add(r.kind);
      }
    } else if (tag == kSubtitlingTag) {
      Add(DescriptorKind::kDVBSubtitling);
    } else if (tag == kAC3Tag) {
      Add(DescriptorKind::kDVBAC3);
    }
    at += len + 2;
  }
  return at == length;
}

}  // namespace SPL_TS
