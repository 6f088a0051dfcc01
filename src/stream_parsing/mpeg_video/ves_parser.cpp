#include "stream_parsing/mpeg_video/ves_parser.h"

#include "stream_parsing/mpeg_video/start_code_scan.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {
namespace {

constexpr uint32_t kPrefixSize = 3;
constexpr uint32_t kCutterStartCodeSize = 4;

}  // namespace

VESParser::VESParser() : BaseParserSimple(kStartCodeLength, kMinRemaining, 0x01, 2, kCutterStartCodeSize) {}

bool VESParser::IsStartCode(const uint8_t* p) const { return IsStartCodePrefix(p); }

const uint8_t* VESParser::FindStartCode(bool* endFlag) {
  *endFlag = false;
  const uint8_t* data = GetData();
  const uint32_t size = GetSize();
  const uint32_t position = GetPosition();
  if (size >= kCutterStartCodeSize && position <= size - kCutterStartCodeSize) {
    // A prefix whose three bytes end before the last byte: four bytes from its start.
    const uint8_t* hit = SPL::BaseParser::FindStartCodePrefix(data + position, data + size - 1);
    if (hit) {
      SetPosition(static_cast<uint32_t>(hit - data) + kCutterStartCodeSize);
      return hit;
    }
    SetPosition(size - kCutterStartCodeSize);
  }
  const bool lastIsZero = size >= 1 && data[size - 1] == 0;
  const bool endsInPrefix = size >= kPrefixSize && IsStartCodePrefix(data + size - kPrefixSize);
  *endFlag = !lastIsZero && !endsInPrefix;
  return nullptr;
}

}  // namespace SPL_VES
