/*
 * Passes one command at a time through a single slot: CallWorker fills it and sleeps, the worker
 * reads it, and Reply empties it and wakes the caller. Each wait rechecks its flag under lock_, so
 * an early or spurious wake does no harm.
 */
#include "dshow/am_thread.h"

CAMThread::CAMThread(HRESULT* /*phr*/) {}

CAMThread::~CAMThread() { Close(); }

DWORD WINAPI CAMThread::Entry(LPVOID self) { return static_cast<CAMThread*>(self)->ThreadProc(); }

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (thread_) return FALSE;
  hasRequest_ = hasReply_ = false;
  thread_ = CreateThread(nullptr, 0, &CAMThread::Entry, this, 0, nullptr);
  return thread_ != nullptr;
}

// A worker that ends without replying leaves the caller waiting here with m_WorkerLock held.
DWORD CAMThread::CallWorker(DWORD request) {
  CAutoLock lock(&m_WorkerLock);
  if (!thread_) return static_cast<DWORD>(E_FAIL);
  AcquireSRWLockExclusive(&lock_);
  request_ = request;
  hasRequest_ = true;
  hasReply_ = false;
  WakeConditionVariable(&requestReady_);
  while (!hasReply_) SleepConditionVariableSRW(&replyReady_, &lock_, INFINITE, 0);
  hasReply_ = false;
  const DWORD result = reply_;
  ReleaseSRWLockExclusive(&lock_);
  return result;
}

// Leaves hasRequest_ set, so a second call before Reply returns the same command at once.
DWORD CAMThread::GetRequest() {
  AcquireSRWLockExclusive(&lock_);
  while (!hasRequest_) SleepConditionVariableSRW(&requestReady_, &lock_, INFINITE, 0);
  const DWORD request = request_;
  ReleaseSRWLockExclusive(&lock_);
  return request;
}

BOOL CAMThread::CheckRequest(DWORD* request) {
  AcquireSRWLockShared(&lock_);
  const bool waiting = hasRequest_;
  if (waiting && request) *request = request_;
  ReleaseSRWLockShared(&lock_);
  return waiting ? TRUE : FALSE;
}

void CAMThread::Reply(DWORD result) {
  AcquireSRWLockExclusive(&lock_);
  reply_ = result;
  // Cleared before the caller can wake, so its next request is not wiped out.
  hasRequest_ = false;
  hasReply_ = true;
  ReleaseSRWLockExclusive(&lock_);
  WakeConditionVariable(&replyReady_);
}

void CAMThread::Close() {
  // The exchange lets just one caller wait on and close the handle.
  HANDLE thread = InterlockedExchangePointer(&thread_, nullptr);
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
