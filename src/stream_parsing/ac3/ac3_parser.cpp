/*
 * Sets up the shared scanner to jump between 0x0B bytes and accept one only when 0x77 follows it.
 */
#include "stream_parsing/ac3/ac3_parser.h"

#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/ac3/sync_word_scan.h"

namespace SPL_AC3 {

namespace {
constexpr uint32_t kSyncWordSize = 2;
}  // namespace

AC3Parser::AC3Parser() : BaseParserSimple(kSyncLength, kMinRemaining, 0x0B, 0, kSyncWordSize) {}

bool AC3Parser::IsStartCode(const uint8_t* p) const { return IsSyncWord(p); }

}  // namespace SPL_AC3
