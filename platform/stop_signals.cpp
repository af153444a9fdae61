/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte on a non-blocking pipe that the event loop reads. A
 * counter shared by all three lets only the first signal become such a request. Any later one, or
 * any signal while end-at-once is on, removes the recorded temporary files and ends the program
 * through the signal's default action.
 */
#include "platform/stop_signals.h"

#include "platform/temp_files.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signals{0};
std::atomic<bool> g_endAtOnce{false};
int g_pipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  const int savedErrno = errno;
  // fetch_add returns the count before this signal, so only the first one ever reaches the pipe.
  // errno is put back because write and unlink may change it under the interrupted code.
  if (g_signals.fetch_add(1) == 0 && !g_endAtOnce.load()) {
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = savedErrno;
    return;
  }
  // Asked twice, or before anything waits for the request: no more waiting.
  RemoveRecordedTempFiles();
  ::signal(sig, SIG_DFL);
  // Blocked while this handler runs: it ends the program on return.
  ::kill(::getpid(), sig);
  errno = savedErrno;
}

}  // namespace

int CatchStopSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  // The pipe is made only once. When that fails, no handler is installed, so the signals keep
  // their default action.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return -1;
  }
  g_signals.store(0);
  g_endAtOnce.store(true);
  struct sigaction sa {};
  sa.sa_handler = &OnStopSignal;
  ::sigemptyset(&sa.sa_mask);
  // All three are blocked while the handler runs, so a second signal waits until the first has
  // finished.
  for (int sig : kStopSignals) ::sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
  return g_pipe[0];
}

void StopSignalsEndAtOnce(bool on) { g_endAtOnce.store(on); }

}  // namespace plat
