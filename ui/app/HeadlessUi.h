#pragma once
// THeadlessUi: the program's boxes and dialogs when there is no display.
//
// Nobody can read or answer them, so each box is written to the error output
// ("QEL Pictavo: <text>") and answered as Escape would answer it: a box with
// only OK gets OK, a question gets Cancel or No, a task question is
// cancelled, a file, folder or colour dialog is cancelled. Nothing is opened
// on a desktop that is not there.
#include "ui/main/UiServices.h"

#include <QString>

class THeadlessUi : public TUiServices {
 public:
  int ShowMessage(const TMessageBox& box) override;
  TTaskAnswer AskTask(const TTaskQuestion& question) override;
  void Beep() override {}
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<QString> BrowseForFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
  QStringList OpenFiles(const TOpenFilesRequest&) override;
  bool OpenUrl(const QString&) override { return false; }
  bool OpenLocalPath(const QString&) override { return false; }
  void Flash(QWidget*) override {}

  // Writes "QEL Pictavo: <text>" to the error output.
  static void Report(const QString& text);
  // Whether `text`, written on one line, is what the last box wrote: a
  // refusal shown in a box and logged as well is written once.
  static bool SaidByLastBox(const QString& text);
};
