// The user-space locks: the light lock keeps a section to one thread at a time, also when threads contend
// for it without pause, as a flush and the streaming thread seldom do.
#include "dshow/crit_sec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(LightLock, KeepsASectionToOneThreadAtATime) {
  dshow::CLightLock lock;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  long long count = 0;  // plain: only the lock orders the threads' reads and writes of it
  constexpr int kThreads = 4;
  constexpr int kRounds = 50'000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard guard(lock);
        if (inside.fetch_add(1) != 0) overlapped = true;
        const long long seen = count;
        YieldProcessor();  // widens the section, so that a lock that lets two in is caught
        count = seen + 1;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(count, static_cast<long long>(kThreads) * kRounds);
}

}  // namespace
