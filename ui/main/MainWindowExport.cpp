// "Export Batch File": the current batch as a shell script that runs the
// program on the same pictures with the same options.
#include "core/settings/BatchScript.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "support/SafeFormat.h"
#include "support/TextLines.h"
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {

bool WriteScript(const QString& path, const QByteArray& text, QString* error) {
  // Executable by whoever may read it.
  if (!plat::ReplaceFileContents(path, text, 0755)) {
    *error = plat::ErrorText(errno);
    return false;
  }
  QFile::Permissions p = QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser;
  if (p & QFile::ReadGroup) p |= QFile::ExeGroup;
  if (p & QFile::ReadOther) p |= QFile::ExeOther;
  QFile::setPermissions(path, p);
  return true;
}

// One file, named by an absolute path in an existing folder: not a folder,
// not several names run together by the dialog.
bool IsSingleFileTarget(const QString& path) {
  if (!QDir::isAbsolutePath(path) || path.endsWith(u'/')) return false;
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  return QFileInfo(info.absolutePath()).isDir() && !info.isDir();
}

}  // namespace

void TfrmMain::ExportBatchFile() {
  // What OK would refuse, the script's run would refuse too, far from
  // anyone who could mend it.
  if (!CheckOptionsForBatch()) return;
  TSaveFileRequest r;
  r.owner = this;
  r.title = mnuExportBatch->text();
  r.fileName = kBatchScriptName;
  r.filters = {T(QStringLiteral("Batch Files")) + QStringLiteral(" (*.sh)")};
  const std::optional<QString> chosen = ui_->SaveFile(r);
  if (!chosen) return;
  const QString list = QFileInfo(*chosen).absolutePath() + u'/' + kBatchListFileName;
  if (!IsSingleFileTarget(*chosen) || *chosen == list) {
    Message(SafeWideFormat(T(QStringLiteral("\"%s\" is not one file name: choose a single name for the batch file.")),
                           {*chosen}),
            TMsgIcon::Warning, mbOK, true);
    return;
  }
  // The list file has a fixed name beside the script: a file of that name
  // may well be someone else's, so neither is replaced unasked.
  for (const QString& target : {*chosen, list}) {
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0) continue;
    const int answer =
        Message(SafeWideFormat(T(QStringLiteral("\"%s\" already exists. Do you want to replace it?")), {target}),
                TMsgIcon::Question, mbYes | mbNo, true);
    if (answer != mbYes) return;
  }

  // A profile by its section, which names it in every language.
  const int entry = ItemIndex(cbProfile);
  const TBatchProfile profile{entry, entry >= 2 ? ProfileSection(entry) : cbProfile->currentText()};
  const QStringList args = BatchCommandArguments(options_, profile, kBatchListFileName);
  QString refused;
  const std::optional<QByteArray> script =
      BatchScriptText(QCoreApplication::applicationFilePath(), args, &refused);
  QString error;
  if (!script) {
    error = plat::ErrorText(EINVAL);
  } else if (WriteScript(*chosen, *script, &error)) {
    QStringList lines;
    for (const QString& file : FileList()) lines << ListFileLine(file);
    if (!WriteUtf16LeLines(list, lines, &error))
      Message(SafeWideFormat(T(QStringLiteral("Unable to write \"%s\": %s")), {list, error}), TMsgIcon::Error, mbOK,
              true);
    return;
  }
  Message(SafeWideFormat(T(QStringLiteral("Unable to write \"%s\": %s")), {*chosen, error}), TMsgIcon::Error, mbOK,
          true);
}
