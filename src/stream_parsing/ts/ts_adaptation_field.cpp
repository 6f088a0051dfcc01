#include "stream_parsing/ts/ts_adaptation_field.h"

namespace SPL_TS {

bool TSAdaptationField::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 2) return false;
  adaptation_field_length = data[0];
  flags = data[1];
  if (adaptation_field_length == 0) {
    // An empty field has no flags byte: what follows is payload, whatever it holds.
    flags &= static_cast<uint8_t>(~(kPCRFlag | kOPCRFlag));
    return SetValid(true);
  }
  if (adaptation_field_length > kMaxLength || adaptation_field_length >= size) return false;
  if (HasPCR()) {
    // The 33-bit base that opens the 48-bit program_clock_reference; reserved bits and extension follow.
    // A field too short to hold it carries none.
    if (adaptation_field_length < 7) {
      flags &= static_cast<uint8_t>(~kPCRFlag);
      return SetValid(true);
    }
    PCRBase = (uint64_t{data[2]} << 25) | (uint64_t{data[3]} << 17) | (uint64_t{data[4]} << 9) |
              (uint64_t{data[5]} << 1) | (data[6] >> 7);
  }
  return SetValid(true);
}

}  // namespace SPL_TS
