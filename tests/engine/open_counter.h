#pragma once
// Counts how often a file is opened while some work runs, whoever
// opens it: our code, Qt or a C library inside this process (inotify
// reports every open of the watched file, also those made inside a library).
#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

class TOpenCounter {
 public:
  explicit TOpenCounter(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
  }
  ~TOpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  TOpenCounter(const TOpenCounter&) = delete;
  TOpenCounter& operator=(const TOpenCounter&) = delete;

  bool Watching() const { return fd_ >= 0 && watch_ >= 0; }

  // The opens reported since the last call.
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_OPEN) ++opens;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return opens;
  }

 private:
  int fd_ = -1;
  int watch_ = -1;
};
