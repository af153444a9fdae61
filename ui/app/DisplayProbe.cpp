#include "ui/app/DisplayProbe.h"

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

}  // namespace

bool X11DisplayReachable(const QString& display) {
  if (display.isEmpty()) return false;
  const QByteArray name = display.toLocal8Bit();
  // The same connection Qt's X11 platform would make, authentication
  // included; it is closed again at once.
  xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
  const bool ok = c && xcb_connection_has_error(c) == 0;
  if (c) xcb_disconnect(c);
  return ok;
}

bool WaylandDisplayReachable(const QString& name) {
  if (name.isEmpty()) return false;
  QString path = name;
  if (!path.startsWith(u'/')) {
    const QString runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    path = runtime + u'/' + name;
  }
  const QByteArray bytes = path.toLocal8Bit();
  sockaddr_un addr{};
  if (size_t(bytes.size()) >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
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
  const bool x11Ok = !x11.isEmpty() && X11DisplayReachable(x11);
  const bool waylandOk = !wayland.isEmpty() && WaylandDisplayReachable(wayland);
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
  const QString named = !x11.isEmpty() ? QStringLiteral("DISPLAY=") + x11 : QStringLiteral("WAYLAND_DISPLAY=") + wayland;
  choice.Notice = QStringLiteral("the display (%1) cannot be opened; running without a display.").arg(named);
  return choice;
}
