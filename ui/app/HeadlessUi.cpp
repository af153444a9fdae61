/*
 * Writes each box and task question to the error output as one line after the program title, and
 * answers it as Escape would. ShowMessage keeps its one-line text in a static, so SaidByLastBox
 * can tell the log not to repeat it.
 */
#include "ui/app/HeadlessUi.h"

#include "platform/names.h"

#include <cstdio>

namespace {

// The text of the last box written, as written.
QString& LastBox() {
  static QString text;
  return text;
}

QString OneLine(const QString& text) {
  QString oneLine = plat::DisplayName(text);
  // "\r\n" is replaced before '\n' so a Windows line end becomes one space, not two.
  oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  oneLine.replace(u'\n', u' ');
  return oneLine;
}

}  // namespace

// An empty stored text matches nothing, so before the first box nothing counts as already said.
bool THeadlessUi::SaidByLastBox(const QString& text) { return !LastBox().isEmpty() && OneLine(text) == LastBox(); }

void THeadlessUi::Report(const QString& text) {
  const QString oneLine = OneLine(text);
  const QByteArray bytes = (kAppTitle + QStringLiteral(": ") + oneLine + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

int THeadlessUi::ShowMessage(const TMessageBox& box) {
  Report(box.text);
  LastBox() = OneLine(box.text);
  // Cancel comes before No, so Yes/No/Cancel gets Cancel; a box with neither gets OK.
  if (box.buttons & mbCancel) return mbCancel;
  if (box.buttons & mbNo) return mbNo;
  return mbOK;
}

TTaskAnswer THeadlessUi::AskTask(const TTaskQuestion& question) {
  Report(question.instruction + u' ' + question.content);
  return {};
}

QStringList THeadlessUi::OpenFiles(const TOpenFilesRequest&) {
  Report(QStringLiteral("no display for the open dialog; name the pictures on the command line."));
  return {};
}
