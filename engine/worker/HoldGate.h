#pragma once
// Hold, release and terminate of a worker thread, and the check points where
// the worker honours them.
//
// Hold asks the worker to pause; it pauses at its next check point and waits
// there until Release. Terminate sets a flag the worker tests before each
// file. A worker that is held and terminated (in either order, whether it
// already waits or not) stops at its next check point without another step,
// and a later Release does not change that: it is the cancel of the batch.
// None of the calls waits for the worker.
#include <condition_variable>
#include <functional>
#include <mutex>

class THoldGate {
 public:
  void Hold();
  void Release();
  void Terminate();
  bool Terminated() const;
  bool Held() const;

  // Worker thread. Waits while held; answers false when the worker must stop
  // now (held and terminated), true to go on.
  bool CheckPoint();
  // Worker thread: true while it waits in CheckPoint (tests).
  bool Waiting() const;

  // Tells `watcher` whether the gate is held and whether it is terminated:
  // at once, and after every Hold, Release and Terminate, inside the gate's
  // lock (so a watcher must not call the gate). An empty watcher ends the
  // watch; once Watch returns, the old watcher is not called again.
  void Watch(std::function<void(bool held, bool terminated)> watcher);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool terminated_ = false;
  bool stop_ = false;  // held and terminated
  bool waiting_ = false;
  std::function<void(bool, bool)> watcher_;
};
