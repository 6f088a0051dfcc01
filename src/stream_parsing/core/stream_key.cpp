/*
 * Keys a stream by its PID alone or by program, stream id and sub-stream id; byPid picks which,
 * for comparing and for printing.
 */
#include "stream_parsing/core/stream_key.h"

#include <cstdio>
#include <tuple>

namespace SPL {

void StreamKey::Set(uint32_t prog, uint8_t streamId, uint8_t subStreamId, uint32_t pid, uint8_t pidKey) {
  program = prog;
  stream_id = streamId;
  sub_stream_id = subStreamId;
  PID = pid;
  byPid = pidKey;
}

// Only the left key's byPid is consulted, so keys ordered together must agree in it.
bool StreamKey::operator<(const StreamKey& right) const {
  if (byPid) return PID < right.PID;
  return std::tie(program, stream_id, sub_stream_id) <
         std::tie(right.program, right.stream_id, right.sub_stream_id);
}

bool StreamKey::operator==(const StreamKey& right) const {
  // The program is ignored here: PID 256 in programs 1 and 2 gives equal keys.
  if (byPid) return PID == right.PID;
  return program == right.program && stream_id == right.stream_id && sub_stream_id == right.sub_stream_id;
}

// buffer must hold kFormatSize bytes; longer text is cut there.
void StreamKey::Format(const StreamKey& key, char* buffer) {
  const int program = static_cast<int>(key.program);
  if (key.byPid) {
    std::snprintf(buffer, kFormatSize, "Prog %d, PID %d", program, static_cast<int>(key.PID));
  } else if (key.sub_stream_id != 0) {
    std::snprintf(buffer, kFormatSize, "Prog %d, SID %d, SubSID %d", program, int{key.stream_id},
                  int{key.sub_stream_id});
  } else {
    std::snprintf(buffer, kFormatSize, "Prog %d, SID %d", program, int{key.stream_id});
  }
}

}  // namespace SPL
