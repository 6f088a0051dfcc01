// The library's one lock type and its scoped holder. Portable: a standard mutex, which MinGW-w64 builds on
// the platform's own primitives. Owned by value by what it guards.
#pragma once

#include <mutex>

namespace SPL {

class CriticalSection {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class AutoLock {
 public:
  explicit AutoLock(CriticalSection* cs) : cs_(cs) { cs_->Lock(); }
  ~AutoLock() { cs_->Unlock(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  CriticalSection* cs_;
};

}  // namespace SPL
