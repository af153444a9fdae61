// The program Resize.
#include "ui/app/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The program ends when its main window closes, not when the last window
  // does (the main window is hidden while a batch runs).
  QApplication::setQuitOnLastWindowClosed(false);

  TProgramOptions options;
  options.Arguments = QCoreApplication::arguments().mid(1);
  const QString platform = QGuiApplication::platformName();
  options.Headless = platform == u"offscreen" || platform == u"minimal";

  TProgram program(std::move(options));
  program.Start();
  return program.Exec();
}
