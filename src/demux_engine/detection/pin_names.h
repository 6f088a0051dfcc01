// The names of the outputs of streams found in a container: the kind word of the stream's format and its
// key, "Video (ID 224 @ Prog# 1)", "AC3 (ID 189/128 @ Prog# 1)", "AAC (PID 257 @ Prog# 1)".
#pragma once

#include <string>

#include "stream_parsing/core/stream_key.h"

namespace DMX {

std::string FormatPinName(const char* kindWord, const SPL::StreamKey& key);

}  // namespace DMX
