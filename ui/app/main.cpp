// The program Resize.
#include "platform/names.h"
#include "platform/paint_threads.h"
#include "platform/stop_signals.h"
#include "ui/app/Program.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// Without a display, Qt's offscreen platform reports for every window of a
// fixed size that it cannot pass size hints on: no news to anyone.
void QuietHeadlessNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints"))) return;
  if (g_qtHandler) g_qtHandler(type, context, message);
  else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Whether Qt would find no display to show windows on: no platform chosen
// and neither an X11 nor a Wayland display named. There the program runs on
// Qt's offscreen platform by itself, so that a batch file started from
// cron, ssh or a service runs to its end instead of aborting.
bool NoDisplay() {
  auto unset = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || !*v;
  };
  return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any thread exists, so every thread inherits the handlers: a
  // stop request ends the batch with its log and summary, not mid-write.
  const int stopSignals = plat::CatchStopSignals();
  // Under a file size limit (ulimit -f) a write past it would end the program
  // with half-written files and an unsaved log; ignored, it fails with EFBIG
  // like a full disk and each writer reports it and cleans up.
  std::signal(SIGXFSZ, SIG_IGN);
  // Asked before the application exists: it picks its platform when made.
  const bool noDisplay = NoDisplay();
  if (noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Before a batch can hold the memory that starting them needs.
  plat::KeepPaintThreads();
  // Not handed on: a program started from here decides for itself.
  if (noDisplay) unsetenv("QT_QPA_PLATFORM");
  // The program ends when its main window closes, not when the last window
  // does (the main window is hidden while a batch runs).
  QApplication::setQuitOnLastWindowClosed(false);

  TProgramOptions options;
  // Taken from argv as the system gave them: a file name that is no valid
  // UTF-8 must come back to the system byte for byte (platform/names.h).
  for (int i = 1; i < argc; ++i) options.Arguments << plat::NameFromSystem(argv[i]);
  options.StopSignalFd = stopSignals;
  const QString platform = QGuiApplication::platformName();
  options.Headless = platform == u"offscreen" || platform == u"minimal";
  if (options.Headless) g_qtHandler = qInstallMessageHandler(QuietHeadlessNoise);
  // Without a display nobody could be asked before the check goes out.
  options.UpdateCheck = !options.Headless;

  TProgram program(std::move(options));
  program.Start();
  return program.Exec();
}
