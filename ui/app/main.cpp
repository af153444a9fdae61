// The program Resize.
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/paint_threads.h"
#include "platform/stop_signals.h"
#include "ui/app/DisplayProbe.h"
#include "ui/app/HeadlessUi.h"
#include "ui/app/Program.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_qtHandler = nullptr;
// Without a display, Qt's offscreen platform reports for every window of a
// fixed size that it cannot pass size hints on: no news to anyone.
bool g_headless = false;

// Qt warns once that XDG_RUNTIME_DIR is not set whenever a cron job or a
// bare ssh session starts the program; the program has its own runtime
// folder for that case (plat::QelRuntimeFolder), so the warning says
// nothing a user could act on.
bool g_runtimeFolderOwn = false;

void QuietStartNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_runtimeFolderOwn && message.contains(QStringLiteral("XDG_RUNTIME_DIR"))) return;
  if (g_headless && message.contains(QStringLiteral("propagateSizeHints"))) return;
  if (g_qtHandler) g_qtHandler(type, context, message);
  else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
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
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !runtime || !*runtime)
    g_runtimeFolderOwn = !plat::QelRuntimeFolder().isEmpty();
  g_qtHandler = qInstallMessageHandler(QuietStartNoise);
  // Asked before the application exists: it picks its platform when made,
  // and a display it cannot open ends the process. Without one (none named,
  // or the one named unreachable, as cron and ssh sessions inherit them)
  // the program runs on Qt's offscreen platform by itself, so that a batch
  // file runs to its end instead of aborting.
  const TDisplayChoice display = ChooseDisplay();
  if (!display.Notice.isEmpty()) THeadlessUi::Report(display.Notice);
  if (!display.Platform.isEmpty()) setenv("QT_QPA_PLATFORM", display.Platform.toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  // Qt has set the C locale from the system's. Its numbers stay "C": what
  // the program shows follows the language in use (QLocale), and the C
  // libraries' printf and strtod would otherwise read and write numbers in
  // files with a comma under a German system.
  std::setlocale(LC_NUMERIC, "C");
  // Before a batch can hold the memory that starting them needs.
  plat::KeepPaintThreads();
  // Not handed on: a program started from here decides for itself.
  if (!display.Platform.isEmpty()) unsetenv("QT_QPA_PLATFORM");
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
  g_headless = options.Headless;
  // Without a display nobody could be asked before the check goes out.
  options.UpdateCheck = !options.Headless;

  TProgram program(std::move(options));
  program.Start();
  return program.Exec();
}
