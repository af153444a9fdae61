/*
 * Maps the user-interface seam onto Qt: message boxes turn the program's icon and button flags
 * into QMessageBox's and back, a task question is shown with TTaskDialog, and the file, colour and
 * folder choosers wrap their dialogs so that cancelling becomes an empty answer. Links and local
 * paths are checked before QDesktopServices is asked to open them, and the two helpers at the end
 * tell the user through the same seam when nothing opens a link.
 */
#include "ui/main/UiServices.h"

#include "core/common/registry_access.h"
#include "support/SafeFormat.h"
#include "support/widgets/BrowseFolder.h"
#include "ui/main/DialogThumbnails.h"
#include "ui/main/TaskDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

bool IsWebLink(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && !u.host().isEmpty() &&
         (u.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 ||
          u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0);
}

int TQtUiServices::ShowMessage(const TMessageBox& box) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (box.icon) {
    case TMsgIcon::None: icon = QMessageBox::NoIcon; break;
    case TMsgIcon::Information: icon = QMessageBox::Information; break;
    case TMsgIcon::Warning: icon = QMessageBox::Warning; break;
    case TMsgIcon::Question: icon = QMessageBox::Question; break;
    case TMsgIcon::Error: icon = QMessageBox::Critical; break;
  }
  QMessageBox::StandardButtons buttons;
  if (box.buttons & mbOK) buttons |= QMessageBox::Ok;
  if (box.buttons & mbYes) buttons |= QMessageBox::Yes;
  if (box.buttons & mbNo) buttons |= QMessageBox::No;
  if (box.buttons & mbCancel) buttons |= QMessageBox::Cancel;
  // A box without a title of its own shows the platform's default title:
  // here the program's name, not the executable's ("Resize").
  QMessageBox mb(icon, box.title.isEmpty() ? kAppTitle : box.title, box.text, buttons, box.owner);
  switch (mb.exec()) {
    case QMessageBox::Ok: return mbOK;
    case QMessageBox::Yes: return mbYes;
    case QMessageBox::No: return mbNo;
    // Any other exit, such as Escape or the close box, maps to Cancel when offered, else No, else
    // OK: a Yes/No box that is closed gives mbNo.
    default: return (box.buttons & mbCancel) ? mbCancel : (box.buttons & mbNo) ? mbNo : mbOK;
  }
}

TTaskAnswer TQtUiServices::AskTask(const TTaskQuestion& q) {
  // Results 1 and 2 avoid 0, which the dialog returns on Escape or the close box and which
  // therefore maps to Cancelled.
  enum { kAccept = 1, kReject = 2 };
  TTaskDialog dlg(q.owner);
  dlg.setWindowTitle(q.title);
  dlg.SetInstruction(q.instruction);
  dlg.SetContent(q.content);
  dlg.AddButton(kAccept, q.acceptText);
  dlg.AddButton(kReject, q.rejectText);
  dlg.SetVerification(q.verificationText);
  // Enter presses the accept button unless another answer has the focus.
  dlg.SetDefaultResult(kAccept);
  const int r = dlg.exec();
  TTaskAnswer a;
  // The check box is read whatever the answer, so a cancelled answer carries it too.
  a.verificationChecked = dlg.VerificationChecked();
  a.kind = r == kAccept ? TTaskAnswer::Accepted : r == kReject ? TTaskAnswer::Rejected : TTaskAnswer::Cancelled;
  return a;
}

void TQtUiServices::Beep() { QApplication::beep(); }

std::optional<QColor> TQtUiServices::ChooseColor(QWidget* owner, const QColor& initial) {
  const QColor c = QColorDialog::getColor(initial, owner);
  // getColor returns an invalid colour when cancelled, which becomes no value.
  if (!c.isValid()) return std::nullopt;
  return c;
}

std::optional<QString> TQtUiServices::BrowseForFolder(QWidget* owner, const QString& title, const QString& start) {
  TBrowseFolder browser;
  browser.Title = title;
  browser.Flags = BF_NEWDIALOGSTYLE | BF_RETURNONLYFSDIRS | BF_STATUSTEXT;
  browser.ShowHidden = ExplorerShowsHidden();
  browser.SetPath(start);
  if (!browser.Execute(owner)) return std::nullopt;
  return browser.Path();
}

QStringList TQtUiServices::OpenFiles(const TOpenFilesRequest& r) {
  QFileDialog dlg(r.owner);
  // Pictures as thumbnails, whichever desktop the program runs on.
  new TDialogThumbnails(&dlg);
  dlg.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setNameFilters(r.filters);
  // An index outside the filter list leaves the dialog's own choice of filter.
  if (r.selectedFilter >= 0 && r.selectedFilter < r.filters.size()) dlg.selectNameFilter(r.filters[r.selectedFilter]);
  if (!r.folder.isEmpty()) dlg.setDirectory(r.folder);
  dlg.setSizeGripEnabled(true);
  if (dlg.exec() != QDialog::Accepted) return {};
  return dlg.selectedFiles();
}

std::optional<QString> TQtUiServices::SaveFile(const TSaveFileRequest& r) {
  QFileDialog dlg(r.owner, r.title);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setNameFilters(r.filters);
  dlg.selectFile(r.fileName);
  dlg.setSizeGripEnabled(true);
  // The caller asks before replacing: it may replace more than the file named.
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  // An accepted dialog with no selected file is treated as a cancel.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  const QStringList files = dlg.selectedFiles();
  // A typed text with double quotes is taken by the dialog as several
  // names: handed back as typed, so the caller can refuse it.
  if (files.size() != 1) return u'"' + files.join(QStringLiteral("\" \"")) + u'"';
  return files.first();
}

// The link is checked first; nothing is handed to the desktop unless IsWebLink accepts it.
bool TQtUiServices::OpenUrl(const QString& url) { return IsWebLink(url) && QDesktopServices::openUrl(QUrl(url)); }

bool TQtUiServices::OpenLocalPath(const QString& path) {
  // Empty and relative paths are refused before fromLocalFile, so nothing is resolved against the
  // working directory.
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtUiServices::Flash(QWidget* window) {
  if (window) QApplication::alert(window);
}

void TellNothingOpens(TUiServices& ui, QWidget* owner, const QString& what, const QString& text) {
  TMessageBox box;
  box.owner = owner;
  box.title = kAppTitle;
  // The text is a format whose placeholder is filled with what could not be opened.
  box.text = SafeWideFormat(text, {what});
  box.icon = TMsgIcon::Information;
  ui.ShowMessage(box);
}

void OpenUrlOrTell(TUiServices& ui, QWidget* owner, const QString& url, const QString& text) {
  // The box is shown only when OpenUrl returns false, which covers a refused link as well as a
  // missing browser.
  if (!ui.OpenUrl(url)) TellNothingOpens(ui, owner, url, text);
}
