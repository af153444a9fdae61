#pragma once
// TQELMutex: a lock that is system-wide when named (every process of this
// user that creates the same name shares it) and private to the object when
// the name is empty. The owning thread may acquire it again; each Acquire
// needs its Release. A holder that dies releases it (the kernel drops the
// lock file's flock).
#include <QString>

#include <memory>

namespace plat {
class NamedLock;
}

class TQELMutex {
 public:
  explicit TQELMutex(const QString& Name = {});
  ~TQELMutex();
  TQELMutex(const TQELMutex&) = delete;
  TQELMutex& operator=(const TQELMutex&) = delete;

  // Waits without a time limit until the calling thread owns the mutex.
  void Acquire();
  // Gives up one ownership of the calling thread.
  void Release();

  const QString& Name() const { return name_; }
  // True when other processes are excluded too.
  bool IsSystemWide() const;

 private:
  struct Private;
  QString name_;
  std::unique_ptr<plat::NamedLock> named_;
  std::unique_ptr<Private> private_;  // the unnamed form
};
