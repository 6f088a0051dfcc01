// CAMThread is a worker thread that takes commands: a caller hands it one with CallWorker and waits for
// its reply; the worker takes them with GetRequest or polls with CheckRequest. Commands are rare (start,
// pause, stop), and all waits are on condition variables. The derived class supplies ThreadProc.
#pragma once

#include <windows.h>

#include "dshow/crit_sec.h"

class CAMThread {
 public:
  CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Starts the worker; false when it already runs or cannot be created.
  BOOL Create();
  // Hands the worker a command and waits for its Reply. Callers are serialised by m_WorkerLock.
  DWORD CallWorker(DWORD request);
  // Waits for the worker to end and forgets it. The worker must have been told to leave.
  void Close();
  BOOL ThreadExists() const { return thread_ != nullptr; }

  // Worker side: waits for the next command. It stays pending (CheckRequest sees it) until Reply.
  DWORD GetRequest();
  // Worker side: a command is waiting (its value into *request when given); does not take it.
  BOOL CheckRequest(DWORD* request);
  // Worker side: answers the pending command and lets its caller go.
  void Reply(DWORD result);

  // Guards the owner's thread state (start, stop); the owner takes it, this class does not.
  CCritSec m_AccessLock;
  // Serialises CallWorker.
  CCritSec m_WorkerLock;

 protected:
  virtual DWORD ThreadProc() = 0;

 private:
  static DWORD WINAPI Entry(LPVOID self);

  HANDLE thread_ = nullptr;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE requestReady_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE replyReady_ = CONDITION_VARIABLE_INIT;
  bool hasRequest_ = false;
  bool hasReply_ = false;
  DWORD request_ = 0;
  DWORD reply_ = 0;
};
