// ptvshell64-launch: what the file managers run when "QEL Pictavo" is picked.
//
// Every argument is a selected file or folder: there are no options, so a
// name that starts with '-' is a name. A relative name is taken in the
// current folder (Nautilus runs its scripts in the shown folder with the
// selected names). The launcher finds the registered extension, hands it the
// selection and invokes its entry, which writes the list file and starts the
// program. Without arguments (the program's menu entry) it starts the
// program itself.
//
// Problems are shown in a message box when there is a display, and always
// written to the error output. Exit code 0 when the program was started.
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/ProcessStart.h"
#include "shell64/ptvshell64/ProgramPath.h"
#include "shell64/ptvshell64/host/ExtensionHost.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool HaveDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Messages of the launcher and of the extension, for the user.
class TLauncherWindow final : public ptvcom::IHostWindow {
 public:
  void ShowMessage(const QString& title, const QString& text, ptvcom::MessageIcon icon) override {
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    if (!HaveDisplay()) return;
    if (!app_) {
      // Built only now, and from no real argument: Qt would take a selected
      // file named like one of its options for that option.
      static int argc = 1;
      static char name[] = "ptvshell64-launch";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox box(icon == ptvcom::MessageIcon::Error     ? QMessageBox::Critical
                    : icon == ptvcom::MessageIcon::Warning ? QMessageBox::Warning
                                                           : QMessageBox::Information,
                    title, text, QMessageBox::Ok);
    box.exec();
  }
  void Error(const QString& text) { ShowMessage(QString::fromUtf16(ptvshell::kMenuText), text, ptvcom::MessageIcon::Error); }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace

int main(int argc, char* argv[]) {
  TLauncherWindow window;

  QStringList paths;
  const QString here = plat::CurrentFolder();
  for (int i = 1; i < argc; ++i) {
    const QByteArray raw(argv[i]);
    if (raw.isEmpty()) continue;
    // Names are bytes: one that is no UTF-8 is carried byte for byte
    // (platform/names.h) and reaches the program as the same file.
    const QString path = plat::NameFromSystem(raw);
    paths << (path.startsWith(u'/') ? path : here + u'/' + path);
  }

  QString error;
  const auto extension = ptvhost::FindRegisteredExtension(&error);
  if (!extension) {
    window.Error(error);
    return 1;
  }

  if (paths.isEmpty()) {
    QString program;
    if (!ptvshell::FindProgramPath(extension->module, &program)) {
      window.Error(QStringLiteral("The program Resize was not found (looked for %1).").arg(program));
      return 1;
    }
    if (const int err = ptvshell::StartProcess(program, {}); err != 0) {
      window.ShowMessage(QString::fromUtf16(ptvshell::kLaunchErrorTitle), plat::ErrorText(err),
                         ptvcom::MessageIcon::Error);
      return 1;
    }
    return 0;
  }

  const ptvhost::PickOutcome outcome = ptvhost::PickEntry(*extension, paths, &window);
  if (outcome.result == ptvhost::PickResult::Started) return 0;
  if (!outcome.error.isEmpty()) window.Error(outcome.error);
  return 1;
}
