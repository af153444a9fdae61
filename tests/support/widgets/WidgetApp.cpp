/*
 * Returns the running QApplication, or creates one once from static arguments that outlive it.
 */
#include "tests/support/widgets/WidgetApp.h"

QApplication* WidgetApp() {
  static int argc = 1;
  static char name[] = "support_widgets_test";
  static char* argv[] = {name, nullptr};
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
