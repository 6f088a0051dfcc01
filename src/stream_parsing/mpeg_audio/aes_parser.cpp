/*
 * Scans for MPEG audio frames by the byte 0xFF, with IsFrameSync deciding whether a position
 * really holds a sync word.
 */
#include "stream_parsing/mpeg_audio/aes_parser.h"

#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_audio/frame_sync_scan.h"

namespace SPL_AES {

AESParser::AESParser() : BaseParserSimple(kSyncLength, kMinRemaining, 0xFF, 0, kSyncLength) {}

bool AESParser::IsStartCode(const uint8_t* p) const { return IsFrameSync(p); }

}  // namespace SPL_AES
