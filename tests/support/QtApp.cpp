#include "tests/support/QtApp.h"

#include <QElapsedTimer>
#include <QThread>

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
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > maxMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}
