#include "tests/support/QtApp.h"

#include <QTimer>

QCoreApplication* TestApp() {
  static int argc = 1;
  static char name[] = "support_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                               : new QCoreApplication(argc, argv);
  return app;
}

bool ProcessEventsUntil(const std::function<bool()>& done, int maxMs) {
  TestApp();
  // What `done` waits for comes as an event of this thread (a timer, a
  // queued call, a socket); the bound is one too.
  bool late = false;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [&late] { late = true; });
  bound.start(maxMs);
  while (!done() && !late) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}
