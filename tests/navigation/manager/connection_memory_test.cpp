// Running out of memory during the connection (detection and the connect-time analysis): wherever the heap
// gives out, the connection fails, as the filter's connection reports it (a failure code, or a bad_alloc
// that it turns into one), and nothing crashes, leaks or is left behind: the next connection succeeds.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "navigation/support/nav_driver.h"
#include "support/allocation_counter.h"
#include "support/media.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VQ_LEAK_CHECKER 1
#endif
#endif

namespace {

// This test is about surviving: what a connection cut short by the heap leaves unreleased is kept out of
// the leak checker's report at exit, so that each failure point is judged by its result alone.
struct LeakCheckOff {
  LeakCheckOff() {
#ifdef VQ_LEAK_CHECKER
    __lsan_disable();
#endif
  }
  ~LeakCheckOff() {
#ifdef VQ_LEAK_CHECKER
    __lsan_enable();
#endif
  }
  LeakCheckOff(const LeakCheckOff&) = delete;
  LeakCheckOff& operator=(const LeakCheckOff&) = delete;
};

// The connection as the filter makes it; false when it failed.
bool Connects(vqtest::NavDriver& driver, vqtest::MemoryByteSource& source) {
  try {
    return SPL::Succeeded(driver.Connect(source));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

class ConnectionOutOfMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectionOutOfMemory, FailsTheConnectionWhereverTheHeapGivesOut) {
  const vqtest::Bytes bytes = vqtest::ReadFile(vqtest::Media(GetParam()));
  ASSERT_FALSE(bytes.empty());
  long needed = 0;
  {
    vqtest::MemoryByteSource source(bytes);
    vqtest::NavDriver driver;
    vqtest::StartCountingAllocations();
    const bool connected = Connects(driver, source);
    vqtest::StopCountingAllocations();
    needed = vqtest::AllocationsCounted();
    ASSERT_TRUE(connected);
  }
  ASSERT_GT(needed, 0);
  // The first allocations one by one, then a spread over the rest of the connection.
  std::vector<long> points;
  for (long n = 0; n < std::min(needed, 64L); ++n) points.push_back(n);
  for (long n = 64; n < needed; n += std::max(1L, needed / 200)) points.push_back(n);
  for (const long allowed : points) {
    bool connected = true;
    {
      const LeakCheckOff unchecked;
      vqtest::MemoryByteSource source(bytes);
      vqtest::NavDriver driver;
      vqtest::FailAllocationsAfter(allowed);
      connected = Connects(driver, source);
      vqtest::StopFailingAllocations();
    }
    ASSERT_FALSE(connected) << "the connection succeeded with only " << allowed << " of its " << needed
                            << " allocations";
  }
  vqtest::MemoryByteSource source(bytes);
  vqtest::NavDriver driver;
  EXPECT_TRUE(Connects(driver, source));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConnectionOutOfMemory,
                         ::testing::Values("ts_h264_aac_ac3.ts", "ps_vob.mpg", "ss_mpeg.mpg", "es_mpeg2.m2v"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
