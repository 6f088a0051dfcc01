// The bench's native half: one file through the navigation driver (detection, the connect-time analysis, one
// play from the start), as the filter runs it, for a profiler. It times nothing; run it under callgrind,
// which counts instructions repeatably on a loaded machine:
//
//   valgrind --tool=callgrind build/native/bench/engine_profile FILE [connect]
#include <cstdio>
#include <cstring>

#include "navigation/support/nav_driver.h"
#include "support/media.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_profile FILE [connect]\n");
    return 1;
  }
  vqtest::MemoryByteSource source(vqtest::ReadFile(argv[1]));
  vqtest::NavDriver driver;
  if (SPL::Failed(driver.Connect(source))) {
    std::fprintf(stderr, "engine_profile: the connection failed\n");
    return 2;
  }
  if (argc > 2 && std::strcmp(argv[2], "connect") == 0) return 0;
  for (auto& output : driver.Engine().Outputs()) output->sink.Reserve(source.Data().size(), 1 << 20);
  driver.Start();
  for (auto& output : driver.Engine().Outputs())
    std::printf("%s %zu ranges %zu bytes\n", output->name.c_str(), output->sink.Ranges().size(),
                output->sink.Joined().size());
  return 0;
}
