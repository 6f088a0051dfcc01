// Hostile inputs through the whole seek path: detection, the connect-time analysis, seeks by time to places
// the last bytes choose, a rate change and reverse play to its end. Whatever the file, every search and
// every run of reverse play ends, and nothing reads outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "navigation/support/nav_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kSteering = 8;
  if (size < 64 + kSteering) return 0;
  const uint8_t* steer = data + size - kSteering;
  vqtest::MemoryByteSource source(vqtest::Bytes(data, data + size - kSteering));
  vqtest::NavDriver driver;
  if (driver.Connect(source) != SPL::rc::kOk) return 0;
  driver.Start();
  int64_t duration = 0;
  if (driver.Seeking().GetDuration(&duration) != SPL::rc::kOk) return 0;
  for (size_t i = 0; i < 4; ++i) driver.SeekTo(duration / 256 * steer[i]);
  driver.ChangeRate((steer[4] & 1) ? -1.0 : 2.0);
  driver.SeekTo(duration / 256 * steer[5]);
  if (driver.Stuck()) abort();
  return 0;
}
