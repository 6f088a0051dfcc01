#include "dshow/am_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A worker that answers each command with its value plus 100, and counts what CheckRequest saw.
class Echo final : public CAMThread {
 public:
  ~Echo() override {
    if (ThreadExists()) {
      CallWorker(kExit);
      Close();
    }
  }
  static constexpr DWORD kExit = 0;
  static constexpr DWORD kPeek = 1;
  std::atomic<DWORD> peeked{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      const DWORD request = GetRequest();
      if (request == kPeek) {
        // The command stays pending until it is answered.
        DWORD seen = 0;
        if (CheckRequest(&seen)) peeked = seen;
      }
      Reply(request + 100);
      if (request == kExit) return 0;
    }
  }
};

TEST(AMThread, CallWorkerWaitsForTheReplyAndCommandsStayPendingUntilAnswered) {
  Echo worker;
  EXPECT_FALSE(worker.ThreadExists());
  ASSERT_TRUE(worker.Create());
  EXPECT_FALSE(worker.Create());
  EXPECT_EQ(worker.CallWorker(7), 107u);
  EXPECT_EQ(worker.CallWorker(Echo::kPeek), 101u);
  EXPECT_EQ(worker.peeked.load(), Echo::kPeek);
  EXPECT_FALSE(worker.CheckRequest(nullptr));
  EXPECT_EQ(worker.CallWorker(Echo::kExit), 100u);
  worker.Close();
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_EQ(worker.CallWorker(5), static_cast<DWORD>(E_FAIL));
}

}  // namespace
