// One picture of a seek result: its output time and the byte position of its packet. Navigation stores a
// list of them, one per picture of the group of pictures that playback resumes with, in each registry entry;
// the video cutters stamp the pictures with these times.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

struct Naw_SEEK_POSITION {
  SPL::RefTime time = SPL::TIME_NONE;
  int64_t position = SPL::TIME_NONE;
};

}  // namespace DMX
