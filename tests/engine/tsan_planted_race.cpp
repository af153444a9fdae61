// A race of ours that passes through Qt, planted for the ThreadSanitizer
// build: the tests' suppressions (tests/tsan.supp) leave out what Qt hands
// between threads, and must still let this be reported, whichever way a Qt
// frame comes into the report:
//   tsan_planted_race signal   a slot that a signal calls on another thread
//   tsan_planted_race thread   a thread that Qt started
// The main thread sees the other's write through a relaxed flag, which
// orders nothing: the write and the read race.
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

std::atomic<bool> gWritten{false};

__attribute__((noinline)) void PlantedWrite(char* at) {
  *at = 1;
  gWritten.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) int PlantedRead(const char* at) {
  while (!gWritten.load(std::memory_order_relaxed)) {
  }
  return *at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char shared = 0;
  int seen = 0;
  if (std::strcmp(argv[1], "signal") == 0) {
    QObject sender;
    QObject::connect(&sender, &QObject::objectNameChanged, [&shared] { PlantedWrite(&shared); });
    std::thread t([&sender] { sender.setObjectName(QStringLiteral("planted")); });
    seen = PlantedRead(&shared);
    t.join();
  } else if (std::strcmp(argv[1], "thread") == 0) {
    std::unique_ptr<QThread> t(QThread::create([&shared] { PlantedWrite(&shared); }));
    t->start();
    seen = PlantedRead(&shared);
    t->wait();
  } else {
    return 2;
  }
  return seen == 1 ? 0 : 1;
}
