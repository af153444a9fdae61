#include "ui/main/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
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
  QMessageBox mb(icon, box.title.isEmpty() ? QApplication::applicationDisplayName() : box.title, box.text,
                 buttons, box.owner);
  switch (mb.exec()) {
    case QMessageBox::Ok: return mbOK;
    case QMessageBox::Yes: return mbYes;
    case QMessageBox::No: return mbNo;
    default: return (box.buttons & mbCancel) ? mbCancel : (box.buttons & mbNo) ? mbNo : mbOK;
  }
}

TTaskAnswer TQtUiServices::AskTask(const TTaskQuestion& q) {
  QMessageBox mb(QMessageBox::Information, q.title, q.instruction, QMessageBox::NoButton, q.owner);
  mb.setInformativeText(q.content);
  QPushButton* accept = mb.addButton(q.acceptText, QMessageBox::AcceptRole);
  QPushButton* reject = mb.addButton(q.rejectText, QMessageBox::RejectRole);
  // Escape and the close box cancel instead of choosing an answer.
  QPushButton* cancel = mb.addButton(QMessageBox::Cancel);
  cancel->hide();
  mb.setEscapeButton(cancel);
  mb.setDefaultButton(accept);
  auto* verify = new QCheckBox(q.verificationText, &mb);
  mb.setCheckBox(verify);
  mb.exec();
  TTaskAnswer a;
  a.verificationChecked = verify->isChecked();
  a.kind = mb.clickedButton() == accept   ? TTaskAnswer::Accepted
           : mb.clickedButton() == reject ? TTaskAnswer::Rejected
                                          : TTaskAnswer::Cancelled;
  return a;
}

void TQtUiServices::Beep() { QApplication::beep(); }

std::optional<QColor> TQtUiServices::ChooseColor(QWidget* owner, const QColor& initial) {
  const QColor c = QColorDialog::getColor(initial, owner);
  if (!c.isValid()) return std::nullopt;
  return c;
}

std::optional<QString> TQtUiServices::BrowseForFolder(QWidget* owner, const QString& title, const QString& start) {
  const QString dir = QFileDialog::getExistingDirectory(owner, title, start);
  if (dir.isEmpty()) return std::nullopt;
  return dir;
}

QStringList TQtUiServices::OpenFiles(const TOpenFilesRequest& r) {
  QFileDialog dlg(r.owner);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setNameFilters(r.filters);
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
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().first();
}

void TQtUiServices::OpenUrl(const QString& url) {
  if (IsWebLink(url)) QDesktopServices::openUrl(QUrl(url));
}

void TQtUiServices::OpenLocalPath(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtUiServices::Flash(QWidget* window) {
  if (window) QApplication::alert(window);
}
