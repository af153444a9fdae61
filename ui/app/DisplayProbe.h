#pragma once
// Which of Qt's platforms the program can start on, decided before the
// application object exists (Qt picks its platform when made, and aborts
// the process when the display it picked cannot be opened).
//
// Cron jobs and ssh sessions often inherit a DISPLAY or WAYLAND_DISPLAY
// whose server is long gone. A display named but not reachable counts as no
// display at all: the program then runs headless, as it does without one.
#include <QString>

struct TDisplayChoice {
  // The platform (or the platforms to try in turn) to ask Qt for; empty:
  // Qt's own choice.
  QString Platform;
  // No display was named, or none of those named could be opened.
  bool Headless = false;
  // Said once on the error output when a named display could not be
  // opened or did not answer; empty otherwise.
  QString Notice;
};

// Looks at QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY. A platform chosen
// in QT_QPA_PLATFORM is the user's choice and is left alone.
TDisplayChoice ChooseDisplay();

// What a display said when asked, within a few seconds. A display that
// accepts the connection and then stays silent (a frozen server, a
// forwarded display whose far end has stopped) would hold the start-up for
// ever: it counts as no display.
enum class TDisplayAnswer {
  Answers,      // a working connection was made
  Unreachable,  // refused, missing, or not to be made
  NoAnswer,     // it took the connection but did not answer in time
};

// The X server of `display` (as in DISPLAY), connecting as Qt's X11
// platform would, authentication included.
TDisplayAnswer X11DisplayAnswer(const QString& display);
// The Wayland compositor's socket `name` (as in WAYLAND_DISPLAY, relative
// to XDG_RUNTIME_DIR unless absolute): it must answer a round trip.
TDisplayAnswer WaylandDisplayAnswer(const QString& name);
