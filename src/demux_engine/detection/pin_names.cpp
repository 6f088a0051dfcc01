/*
 * Builds an output's name by testing the key in order: PID, then a non-zero substream id, then the
 * stream id alone.
 */
#include "demux_engine/detection/pin_names.h"

#include <cstdio>

namespace DMX {

std::string FormatPinName(const char* kindWord, const SPL::StreamKey& key) {
  // snprintf cuts longer names to 259 characters plus the terminator.
  char name[260];
  const int program = static_cast<int>(key.program);
  if (key.byPid)
    std::snprintf(name, sizeof name, "%s (PID %d @ Prog# %d)", kindWord, static_cast<int>(key.PID), program);
  else if (key.sub_stream_id != 0)
    std::snprintf(name, sizeof name, "%s (ID %d/%d @ Prog# %d)", kindWord, key.stream_id, key.sub_stream_id,
                  program);
  else
    std::snprintf(name, sizeof name, "%s (ID %d @ Prog# %d)", kindWord, key.stream_id, program);
  return name;
}

}  // namespace DMX
