#pragma once
// The named lock: the stand-in for a system-wide named mutex.
//
// Two layers make one lock:
// - across processes, an exclusive flock on the file
//   plat::QelRuntimeFolder()/<name>.lock (opened O_NOFOLLOW | O_CLOEXEC, mode
//   0600; the name is made a safe file name: characters other than
//   A-Z a-z 0-9 . _ - become %XX bytes of their UTF-8 form, and very long
//   names end in a hash). The kernel drops the flock when the holding process
//   dies, so a crashed holder never blocks the others.
// - inside the process, a recursive mutex shared by every NamedLock of the
//   same name, so threads exclude each other too and the owning thread may
//   acquire again (each Acquire needs its Release).
// Names are case-sensitive, as Windows mutex names are. An empty name makes a
// lock of this process only.
//
// When the lock file cannot be used (no private runtime folder, a hostile
// file in its place) the lock still excludes the threads of this process;
// IsSystemWide() then says false.
//
// A NamedLock object may be shared between threads; a hold belongs to the
// thread that took it. Destroying a NamedLock does not release holds (as
// closing a mutex handle does not): release first. The per-name state lives
// until the process ends, one open lock file per name.
#include <QString>

namespace plat {

// Opens, creating it when missing, a lock file of this user's: never through
// a symbolic link (O_NOFOLLOW), mode 0600, and only a regular file that this
// user owns. Answers the descriptor (close-on-exec), or -1.
int OpenLockFile(const QString& path);

class NamedLock {
 public:
  explicit NamedLock(const QString& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Waits without a time limit until the calling thread holds the lock.
  void Acquire();
  // Waits at most timeoutMs milliseconds (0: just tries); true when held.
  bool TryAcquire(int timeoutMs);
  // Gives up one hold of the calling thread; a thread that holds nothing
  // releases nothing.
  void Release();

  const QString& Name() const { return name_; }
  // True when other processes are excluded too (the lock file is open).
  bool IsSystemWide() const;
  // The lock file used for this name (empty for an empty name).
  static QString LockFilePath(const QString& name);

 private:
  struct Shared;
  static Shared* SharedFor(const QString& name);
  QString name_;
  Shared* shared_;  // owned by the process-wide table of names
};

// The named lock held by a process as a whole: its threads share one hold
// (the first to enter takes the lock file's flock, the last to leave gives
// it back) and work side by side, while other processes, and the holders of
// a NamedLock of the same name in this process, wait. A thread that holds a
// NamedLock of the name must not enter. Without a usable lock file nothing
// is excluded. Keep one object per name for the life of the process.
class ProcessHold {
 public:
  explicit ProcessHold(const QString& name);
  ~ProcessHold();
  ProcessHold(const ProcessHold&) = delete;
  ProcessHold& operator=(const ProcessHold&) = delete;

  void Enter();
  void Leave();

 private:
  struct State;
  State* state_;
};

// Holds a NamedLock for a scope.
class NamedLockGuard {
 public:
  explicit NamedLockGuard(NamedLock& lock) : lock_(lock) { lock_.Acquire(); }
  ~NamedLockGuard() { lock_.Release(); }
  NamedLockGuard(const NamedLockGuard&) = delete;
  NamedLockGuard& operator=(const NamedLockGuard&) = delete;

 private:
  NamedLock& lock_;
};

}  // namespace plat
