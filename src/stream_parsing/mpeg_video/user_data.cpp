#include "stream_parsing/mpeg_video/user_data.h"

#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

bool VESHdrUserData::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  return SetValid(HasStartCode(data, size, StartCode::kUserData));
}

}  // namespace SPL_VES
