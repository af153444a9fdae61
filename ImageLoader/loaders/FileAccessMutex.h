#pragma once
// Per-file shared and exclusive locks around file accesses (readers of the
// side stream, the image-pack loader, the file save of the writers).
//
// Switched off in this system (FileLockingEnabled() is false at start-up and
// nothing turns it on): every lock call answers 0 at once and every unlock
// returns at once, whatever handle it gets.
//
// Switched on, a lock is a flock on a lock file per path in the user's private
// runtime folder (plat::QelRuntimeFolder(), opened O_NOFOLLOW, mode 0600,
// named by a hash of the path): shared holders exclude exclusive ones and
// the other way round, within this process and between processes. A lock
// call waits without a time limit and answers a handle (never 0 when held);
// 0 means nothing is held (locking off, or no lock file could be used).
// Callers hand the handle to the matching unlock call, whatever its value.
#include <QString>

#include <cstdint>

using TFileLockHandle = std::intptr_t;

TFileLockHandle LockFileShared(const QString& Path);
void UnlockFileShared(TFileLockHandle Handle, const QString& Path);
TFileLockHandle LockFileExclusive(const QString& Path);
void UnlockFileExclusive(TFileLockHandle Handle, const QString& Path);

bool FileLockingEnabled();
// For tests and for a future caller that wants the locks.
void SetFileLockingEnabled(bool On);
// The lock file used for Path (empty when the runtime folder is unusable).
QString FileLockPath(const QString& Path);
