// A lock that navigation takes but does not own: the seeking lock, under which the seeking state is kept.
// Nothing waits while it is held. The filter implements it over a critical section of its own; the native
// test driver over a mutex.
#pragma once

namespace DMX {

class NavLock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~NavLock() = default;
};

class NavLockGuard {
 public:
  explicit NavLockGuard(NavLock& lock) : lock_(lock) { lock_.Lock(); }
  ~NavLockGuard() { lock_.Unlock(); }
  NavLockGuard(const NavLockGuard&) = delete;
  NavLockGuard& operator=(const NavLockGuard&) = delete;

 private:
  NavLock& lock_;
};

}  // namespace DMX
