#include "ui/app/DisplayProbe.h"

#include <xcb/xcb.h>

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

// How long a display may take to answer before the program runs without
// it; a forwarded display over a slow link answers well within it.
constexpr int kProbeMs = 4000;

int64_t NowMs() {
  timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Runs `probe` in a child process and waits at most kProbeMs for its
// answer. A display server that accepts the connection and then never
// answers holds the connection's library for ever, and no time-out can be
// set on it: the child is killed instead.
TDisplayAnswer ProbeInChild(bool (*probe)(const QByteArray&), const QByteArray& name) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return probe(name) ? TDisplayAnswer::Answers : TDisplayAnswer::Unreachable;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return probe(name) ? TDisplayAnswer::Answers : TDisplayAnswer::Unreachable;
  }
  if (child == 0) {
    // Never outlives the program, whichever way the program ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
    ::close(fds[0]);
    const char answer = probe(name) ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(fds[1], &answer, 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  char answer = 0;
  bool heard = false;
  const int64_t end = NowMs() + kProbeMs;
  for (;;) {
    const int64_t left = end - NowMs();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) heard = ::read(fds[0], &answer, 1) == 1;
    break;
  }
  ::close(fds[0]);
  if (!heard) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!heard) return TDisplayAnswer::NoAnswer;
  return answer == 'y' ? TDisplayAnswer::Answers : TDisplayAnswer::Unreachable;
}

bool X11Answers(const QByteArray& name) {
  // The same connection Qt's X11 platform would make, authentication
  // included; it is closed again at once.
  xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
  const bool ok = c && xcb_connection_has_error(c) == 0;
  if (c) xcb_disconnect(c);
  return ok;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool WaylandAnswers(const QByteArray& path) {
  sockaddr_un addr{};
  if (size_t(path.size()) >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    // A compositor that only accepts is no display: wl_display.sync (object
    // 1, request 0, a new callback object 2) must bring an event back.
    const uint32_t sync[3] = {1, uint32_t(12) << 16 | 0, 2};
    char reply[8];
    ok = WriteAll(fd, sync, sizeof sync) && ::recv(fd, reply, sizeof reply, MSG_WAITALL) == ssize_t(sizeof reply);
  }
  ::close(fd);
  return ok;
}

// The socket path of a WAYLAND_DISPLAY: relative to XDG_RUNTIME_DIR unless
// absolute; empty when it cannot be placed.
QByteArray WaylandSocket(const QString& name) {
  QString path = name;
  if (!path.startsWith(u'/')) {
    const QString runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    path = runtime + u'/' + name;
  }
  return path.toLocal8Bit();
}

}  // namespace

TDisplayAnswer X11DisplayAnswer(const QString& display) {
  if (display.isEmpty()) return TDisplayAnswer::Unreachable;
  return ProbeInChild(&X11Answers, display.toLocal8Bit());
}

TDisplayAnswer WaylandDisplayAnswer(const QString& name) {
  if (name.isEmpty()) return TDisplayAnswer::Unreachable;
  const QByteArray path = WaylandSocket(name);
  if (path.isEmpty()) return TDisplayAnswer::Unreachable;
  return ProbeInChild(&WaylandAnswers, path);
}

TDisplayChoice ChooseDisplay() {
  TDisplayChoice choice;
  if (!Env("QT_QPA_PLATFORM").isEmpty()) return choice;
  const QString x11 = Env("DISPLAY");
  const QString wayland = Env("WAYLAND_DISPLAY");
  if (x11.isEmpty() && wayland.isEmpty()) {
    choice.Platform = QStringLiteral("offscreen");
    choice.Headless = true;
    return choice;
  }
  const TDisplayAnswer x11Answer = x11.isEmpty() ? TDisplayAnswer::Unreachable : X11DisplayAnswer(x11);
  const TDisplayAnswer waylandAnswer = wayland.isEmpty() ? TDisplayAnswer::Unreachable : WaylandDisplayAnswer(wayland);
  const bool x11Ok = x11Answer == TDisplayAnswer::Answers;
  const bool waylandOk = waylandAnswer == TDisplayAnswer::Answers;
  if (x11Ok && waylandOk) return choice;  // Qt's own choice between them
  if (x11Ok) {
    choice.Platform = QStringLiteral("xcb");
    return choice;
  }
  if (waylandOk) {
    // Qt tries the platforms in turn: without its Wayland plugin the
    // program runs headless rather than aborting.
    choice.Platform = QStringLiteral("wayland;offscreen");
    return choice;
  }
  choice.Platform = QStringLiteral("offscreen");
  choice.Headless = true;
  const bool x11Named = !x11.isEmpty();
  const QString named = x11Named ? QStringLiteral("DISPLAY=") + x11 : QStringLiteral("WAYLAND_DISPLAY=") + wayland;
  const bool silent = (x11Named ? x11Answer : waylandAnswer) == TDisplayAnswer::NoAnswer;
  choice.Notice = (silent ? QStringLiteral("the display (%1) does not answer; running without a display.")
                          : QStringLiteral("the display (%1) cannot be opened; running without a display."))
                      .arg(named);
  return choice;
}
