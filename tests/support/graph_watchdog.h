// Windows only. A guard against a hang in a graph test: when the scope it guards has not ended within its
// time, it names what hung and ends the process with a failing code, since a thread stuck inside the module
// cannot be joined and would hold the test run forever. The time is generous: this guards against hangs,
// it measures no speed.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vqtest {

class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
      std::fprintf(stderr, "watchdog: %s has not finished after %lld s; it hangs\n", what_.c_str(),
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// A count that a test takes from the environment (a long run by hand), else its short default for CI.
inline int CountFromEnvironment(const char* name, int fallback) {
  char text[32] = {};
  const DWORD n = GetEnvironmentVariableA(name, text, sizeof(text));
  if (n == 0 || n >= sizeof(text)) return fallback;
  const int value = std::atoi(text);
  return value > 0 ? value : fallback;
}

}  // namespace vqtest
