// Running out of memory during the connection (detection and the connect-time analysis): wherever the heap
// gives out, the connection fails, as the filter's connection reports it (a failure code, or a bad_alloc
// that it turns into one), and nothing crashes or is left behind: every block comes back, and the next
// connection succeeds.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "navigation/support/nav_driver.h"
#include "support/allocation_counter.h"
#include "support/media.h"

namespace {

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
  // Every allocation of the connection in turn is the first to fail.
  for (long allowed = 0; allowed < needed; ++allowed) {
    bool connected = true;
    const long live = vqtest::LiveBlocks();
    {
      vqtest::MemoryByteSource source(bytes);
      vqtest::NavDriver driver;
      vqtest::FailAllocationsAfter(allowed);
      connected = Connects(driver, source);
      vqtest::StopFailingAllocations();
    }
    ASSERT_EQ(vqtest::LiveBlocks(), live) << "blocks leaked when allocation " << allowed << " failed";
    ASSERT_FALSE(connected) << "the connection succeeded with only " << allowed << " of its " << needed
                            << " allocations";
  }
  vqtest::MemoryByteSource source(bytes);
  vqtest::NavDriver driver;
  EXPECT_TRUE(Connects(driver, source));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConnectionOutOfMemory,
                         ::testing::Values("ts_h264_aac_ac3.ts", "ps_vob.mpg", "ss_mpeg.mpg", "es_mpeg2.m2v"),
                         [](const auto& info) { return vqtest::TestName(info.param); });

}  // namespace
