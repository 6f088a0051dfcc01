// CCritSec is a re-entrant user-space lock (a critical section); CAutoLock holds one for a scope. The
// filter lock, the pins' locks and the allocators' locks are all of this kind; nothing here waits in the
// kernel unless the lock is contended.
#pragma once

#include <windows.h>

#include <atomic>

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&cs_); }
  ~CCritSec() { DeleteCriticalSection(&cs_); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { EnterCriticalSection(&cs_); }
  void Unlock() { LeaveCriticalSection(&cs_); }
  // BasicLockable, so that std::scoped_lock and std::unique_lock work as well.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // The raw section, for SleepConditionVariableCS.
  CRITICAL_SECTION* Native() { return &cs_; }

 private:
  CRITICAL_SECTION cs_;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~CAutoLock() { lock_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock_;
};

namespace dshow {

// A user-space lock for a short section that one thread takes for every item it handles and other threads
// take seldom (a sub-allocator's free list and its credits, taken for every sample). Taking it free is one
// interlocked exchange inline, where a critical section costs two calls into the system library; a thread
// that finds it taken spins a little and then gives its core away until it is free. Not re-entrant.
class CLightLock {
 public:
  CLightLock() = default;
  CLightLock(const CLightLock&) = delete;
  CLightLock& operator=(const CLightLock&) = delete;

  void lock() {
    if (!taken_.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  void LockContended() {
    for (int round = 0;; ++round) {
      if (!taken_.load(std::memory_order_relaxed) && !taken_.exchange(true, std::memory_order_acquire))
        return;
      if (round < kSpinRounds) {
        YieldProcessor();
      } else {
        SwitchToThread();
      }
    }
  }

  // About as long as the section it guards takes, several times over; past that the holder has lost its core.
  static constexpr int kSpinRounds = 64;

  std::atomic<bool> taken_{false};
};

// A counting semaphore in user space (SRW lock and condition variable): Release(n) adds permits, Acquire
// waits for one. Permits persist, so a release that comes before the wait is never lost.
class UserSemaphore {
 public:
  UserSemaphore() = default;
  UserSemaphore(const UserSemaphore&) = delete;
  UserSemaphore& operator=(const UserSemaphore&) = delete;

  void Release(LONG n) {
    if (n <= 0) return;
    AcquireSRWLockExclusive(&lock_);
    permits_ += n;
    ReleaseSRWLockExclusive(&lock_);
    if (n == 1) {
      WakeConditionVariable(&cv_);
    } else {
      WakeAllConditionVariable(&cv_);
    }
  }
  void Acquire() {
    AcquireSRWLockExclusive(&lock_);
    while (permits_ == 0) SleepConditionVariableSRW(&cv_, &lock_, INFINITE, 0);
    --permits_;
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
  LONG permits_ = 0;
};

}  // namespace dshow
