// CCritSec is a re-entrant user-space lock (a critical section); CAutoLock holds one for a scope. The
// filter lock, the pins' locks and the allocators' locks are all of this kind; nothing here waits in the
// kernel unless the lock is contended.
#pragma once

#include <windows.h>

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
