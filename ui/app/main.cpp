// The program Resize.
#include "ui/app/Program.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// Without a display, Qt's offscreen platform reports for every window of a
// fixed size that it cannot pass size hints on: no news to anyone.
void QuietHeadlessNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints"))) return;
  if (g_qtHandler) g_qtHandler(type, context, message);
  else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
  // Under a file size limit (ulimit -f) a write past it would end the program
  // with half-written files and an unsaved log; ignored, it fails with EFBIG
  // like a full disk and each writer reports it and cleans up.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  // The program ends when its main window closes, not when the last window
  // does (the main window is hidden while a batch runs).
  QApplication::setQuitOnLastWindowClosed(false);

  TProgramOptions options;
  options.Arguments = QCoreApplication::arguments().mid(1);
  const QString platform = QGuiApplication::platformName();
  options.Headless = platform == u"offscreen" || platform == u"minimal";
  if (options.Headless) g_qtHandler = qInstallMessageHandler(QuietHeadlessNoise);
  // Without a display nobody could be asked before the check goes out.
  options.UpdateCheck = !options.Headless;

  TProgram program(std::move(options));
  program.Start();
  return program.Exec();
}
