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
#include <QFileInfo>

#include <cerrno>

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

}  // namespace

void TfrmMain::ExportBatchFile() {
  TSaveFileRequest r;
  r.owner = this;
  r.title = mnuExportBatch->text();
  r.fileName = kBatchScriptName;
  r.filters = {T(QStringLiteral("Batch Files")) + QStringLiteral(" (*.sh)")};
  const std::optional<QString> chosen = ui_->SaveFile(r);
  if (!chosen || chosen->isEmpty()) return;

  for (const QString& file : FileList()) {
    if (!FitsOnListLine(file)) {
      Message(SafeWideFormat(T(QStringLiteral("The name of \"%s\" holds a line break and cannot be written to a batch "
                                              "file.")),
                             {file}),
              TMsgIcon::Warning, mbOK, true);
      return;
    }
  }
  const TBatchProfile profile{ItemIndex(cbProfile), cbProfile->currentText()};
  const QStringList args = BatchCommandArguments(options_, profile, kBatchListFileName);
  QString refused;
  const std::optional<QByteArray> script =
      BatchScriptText(QCoreApplication::applicationFilePath(), args, &refused);
  if (!script) {
    Message(SafeWideFormat(T(QStringLiteral("The value \"%s\" holds a line break and cannot be written to a batch "
                                            "file.")),
                           {refused}),
            TMsgIcon::Warning, mbOK, true);
    return;
  }

  QString error;
  const QString list = QFileInfo(*chosen).absolutePath() + u'/' + kBatchListFileName;
  if (!WriteScript(*chosen, *script, &error)) {
    Message(SafeWideFormat(T(QStringLiteral("Unable to write \"%s\": %s")), {*chosen, error}), TMsgIcon::Error, mbOK,
            true);
    return;
  }
  if (!WriteUtf16LeLines(list, FileList(), &error))
    Message(SafeWideFormat(T(QStringLiteral("Unable to write \"%s\": %s")), {list, error}), TMsgIcon::Error, mbOK,
            true);
}
