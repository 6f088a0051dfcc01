/*
 * Bounded lists of one stream's packet positions grow at the back and are walked from there to tie
 * a unit to its packet. They are not sorted. A lookup therefore gives the nearest earlier packet
 * only while positions are appended in ascending order, and Clear must come before parsing resumes
 * at another place.
 */
#include "navigation/parser/nav_parser_packet_state.h"

#include <new>

namespace DMX {

namespace {
constexpr uint32_t kFound = 0;
constexpr uint32_t kNotFound = 1;
}  // namespace

// A failed push_back leaves the list as it was. The push that makes 201 entries leaves the newest
// 100.
template <class T>
bool NavParserPacketState::Append(std::vector<T>& list, const T& value) {
  try {
    list.push_back(value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Cut back in one step, not a sliding window: the erase runs once per hundred appends.
  if (list.size() > kMaxEntries) list.erase(list.begin(), list.end() - kKeptEntries);
  return true;
}

bool NavParserPacketState::AddPacket(int64_t position) { return Append(packets_, position); }

bool NavParserPacketState::RecordPes(int64_t position, SPL::RefTime time) {
  return Append(pesPackets_, PesEntry{position, time});
}

bool NavParserPacketState::AddPesPacket(int64_t position, SPL::RefTime time) {
  return RecordPes(position, time);
}

void NavParserPacketState::Clear() {
  packets_.clear();
  pesPackets_.clear();
}

uint32_t NavParserPacketState::FindPacket(int64_t position, int64_t* out) const {
  for (auto it = packets_.rbegin(); it != packets_.rend(); ++it) {
    if (*it <= position) {
      *out = *it;
      return kFound;
    }
  }
  *out = position;
  return kNotFound;
}

// Leaves the entry's time in place, so a sequence header does not use up the time meant for the
// picture after it.
uint32_t NavParserPacketState::FindPesPacket(int64_t position, int64_t* out) const {
  for (auto it = pesPackets_.rbegin(); it != pesPackets_.rend(); ++it) {
    if (it->position <= position) {
      *out = it->position;
      return kFound;
    }
  }
  *out = position;
  return kNotFound;
}

uint32_t NavParserPacketState::FindPesTime(int64_t position, int64_t* outPosition, SPL::RefTime* outTime) {
  *outPosition = position;
  *outTime = SPL::TIME_NONE;
  for (auto it = pesPackets_.rbegin(); it != pesPackets_.rend(); ++it) {
    if (it->position > position) {
      *outPosition = it->position;
      continue;
    }
    *outPosition = it->position;
    // With entries at 100 holding time T and at 300 holding none, a unit at 350 gets position 300
    // and time T; a second one at 360 gets 300 and TIME_NONE.
    for (auto older = it; older != pesPackets_.rend(); ++older) {
      if (older->time == SPL::TIME_NONE) continue;
      *outTime = older->time;
      older->time = SPL::TIME_NONE;
      break;
    }
    return kFound;
  }
  return kNotFound;
}

}  // namespace DMX
