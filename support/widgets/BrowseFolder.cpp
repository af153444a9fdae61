#include "support/widgets/BrowseFolder.h"

#include "support/SafeFormat.h"
#include "support/widgets/BrowseFolderTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The dialog's texts in the current language.
QString Tr(const QString& english) { return TBrowseFolderTexts::Text(english); }

// A path without a trailing '/' (the root keeps its one).
QString CleanFolder(const QString& path) {
  if (path.isEmpty()) return path;
  QString p = QDir::cleanPath(path);
  return p.isEmpty() ? QStringLiteral("/") : p;
}

}  // namespace

// ---- the component ------------------------------------------------------------

TBrowseFolder::TBrowseFolder(QObject* owner) : QObject(owner) {}

TBrowseFolder::~TBrowseFolder() = default;

void TBrowseFolder::SetPath(const QString& path) {
  path_ = path;
  if (dialog_) dialog_->SelectPath(path);
}

void TBrowseFolder::SetStatus(const QString& status) {
  status_ = status;
  if (dialog_) dialog_->lbStatus->setText(status);
}

void TBrowseFolder::SetCaption(const QString& caption) {
  caption_ = caption;
  if (dialog_ && !caption.isEmpty()) dialog_->setWindowTitle(caption);
}

bool TBrowseFolder::Execute(QWidget* owner) {
  initialised_ = false;
  bool result = false;
  {
    TfrmBrowseFolder dlg(*this, owner ? owner : QApplication::activeWindow());
    dialog_ = &dlg;
    // Initialised: the status text (the owner may change it first), the
    // caption, the preselection; only then do selections count as the
    // user's.
    QString status = status_;
    if (OnSelInit) {
      try {
        OnSelInit(*this, status);
      } catch (...) {
      }
    }
    dlg.lbStatus->setText(status);
    if (!caption_.isEmpty()) dlg.setWindowTitle(caption_);
    if (!path_.isEmpty()) {
      dlg.SelectPath(path_);
    } else {
      dlg.CurrentChanged();
      // A tree taking the focus selects its first folder; with nothing
      // preselected nothing is selected until the user picks a folder.
      dlg.btCancel->setFocus();
    }
    initialised_ = true;
    if (dlg.exec() == QDialog::Accepted && !dlg.Chosen().isEmpty()) {
      path_ = dlg.Chosen();
      result = true;
    }
    dialog_ = nullptr;
    initialised_ = false;
  }
  return result;
}

void TBrowseFolder::SelectionChanged(const QString& path, bool chosen) {
  if (initialised_ && chosen && !path.isEmpty()) path_ = path;
  bool enable = !path.isEmpty();
  if (OnEnableOk) {
    try {
      OnEnableOk(*this, enable);
    } catch (...) {
      enable = !path.isEmpty();
    }
  }
  if (dialog_) dialog_->btOK->setEnabled(enable);
  if (OnSelChange) {
    QString status = status_;
    try {
      OnSelChange(*this, status);
      status_ = status;
      // The new text shows at once rather than at the next SetStatus.
      if (dialog_) dialog_->lbStatus->setText(status_);
    } catch (...) {
    }
  }
}

bool TBrowseFolder::Validate(const QString& typed, QString* chosen) {
  const QString selected = dialog_ ? dialog_->SelectedPath() : QString();
  const QString name = typed.trimmed();
  // The box shows the selection's path until the user types something else.
  if (name.isEmpty() || CleanFolder(name) == selected) {
    *chosen = selected;
    return true;
  }
  // A typed name is taken below the selected folder unless it is absolute.
  const QString candidate = CleanFolder(QDir::isAbsolutePath(name) ? name : QDir(selected).filePath(name));
  if (QFileInfo(candidate).isDir()) {
    *chosen = candidate;
    return true;
  }
  if (!(Flags & BF_VALIDATE)) {
    // Without validation a name that is no folder falls back to the
    // selection, as the shell's dialog does.
    *chosen = selected;
    return true;
  }
  bool keep = true;
  if (OnValidateFailed) {
    try {
      OnValidateFailed(*this, typed, keep);
    } catch (...) {
      keep = true;
    }
  }
  chosen->clear();
  return !keep;
}

// ---- the dialog ---------------------------------------------------------------------

TfrmBrowseFolder::TfrmBrowseFolder(TBrowseFolder& owner, QWidget* parent)
    : QDialog(parent), owner_(owner), model_(new QFileSystemModel(this)) {
  setObjectName(QStringLiteral("frmBrowseFolder"));
  setWindowTitle(Tr(QStringLiteral("Browse For Folder")));
  const std::uint32_t flags = owner.Flags;

  lbTitle = new QLabel(owner.Title, this);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  lbTitle->setTextFormat(Qt::PlainText);
  lbTitle->setWordWrap(true);
  lbTitle->setVisible(!owner.Title.isEmpty());
  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->setWordWrap(true);
  lbStatus->setVisible(flags & BF_STATUSTEXT);

  QDir::Filters filter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (flags & BF_BROWSEINCLUDEFILES) filter |= QDir::Files;
  if (owner.ShowHidden) filter |= QDir::Hidden;
  model_->setFilter(filter);
  model_->setRootPath(QStringLiteral("/"));
  // New folders are renamed in place.
  model_->setReadOnly(false);
  tvFolders = new QTreeView(this);
  tvFolders->setObjectName(QStringLiteral("tvFolders"));
  tvFolders->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tvFolders->hideColumn(c);
  tvFolders->header()->hide();
  tvFolders->setEditTriggers(QAbstractItemView::EditKeyPressed);
  tvFolders->setMinimumSize(320, 300);
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfrmBrowseFolder::CurrentChanged);
  // Folders are read and sorted in the background: until the user works
  // with the tree, the selection is brought into view again as the rows
  // around it settle.
  connect(model_, &QFileSystemModel::directoryLoaded, this, &TfrmBrowseFolder::KeepSelectionInView);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &TfrmBrowseFolder::KeepSelectionInView);
  tvFolders->viewport()->installEventFilter(this);
  tvFolders->verticalScrollBar()->installEventFilter(this);
  // Only the user renames (a new folder, or F2 on the selection), and the
  // renamed folder stays the selected one under its new name.
  connect(model_, &QFileSystemModel::fileRenamed, this,
          [this](const QString& folder, const QString&, const QString& newName) {
            SelectPath(QDir(folder).filePath(newName));
          });

  edFolder = new QLineEdit(this);
  edFolder->setObjectName(QStringLiteral("edFolder"));
  auto* edLabel = new QLabel(Tr(QStringLiteral("Folder:")), this);
  edLabel->setBuddy(edFolder);
  const bool editBox = flags & BF_EDITBOX;
  edFolder->setVisible(editBox);
  edLabel->setVisible(editBox);

  btNewFolder = new QPushButton(Tr(QStringLiteral("&Make New Folder")), this);
  btNewFolder->setObjectName(QStringLiteral("btNewFolder"));
  btNewFolder->setVisible((flags & BF_NEWDIALOGSTYLE) && !(flags & BF_NONEWFOLDERBUTTON));
  connect(btNewFolder, &QPushButton::clicked, this, [this] { NewFolder(); });
  btOK = new QPushButton(Tr(QStringLiteral("OK")), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btOK->setEnabled(false);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  btCancel = new QPushButton(Tr(QStringLiteral("Cancel")), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(lbStatus);
  layout->addWidget(tvFolders, 1);
  auto* edit = new QHBoxLayout;
  edit->addWidget(edLabel);
  edit->addWidget(edFolder, 1);
  layout->addLayout(edit);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btNewFolder);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);

  // With nothing preselected the tree opens on the user's home folder,
  // shown but not selected.
  const QModelIndex home = IndexOf(QDir::homePath());
  if (home.isValid()) tvFolders->scrollTo(home);
}

QModelIndex TfrmBrowseFolder::IndexOf(const QString& path) const {
  QString p = CleanFolder(path);
  while (!p.isEmpty()) {
    const QModelIndex index = model_->index(p);
    if (index.isValid()) return index;
    if (p == u"/") break;
    p = CleanFolder(QFileInfo(p).path());
  }
  return {};
}

bool TfrmBrowseFolder::SelectPath(const QString& path) {
  const QString wanted = CleanFolder(path);
  const QModelIndex index = IndexOf(wanted);
  if (!index.isValid()) return false;
  // Selecting the current item again raises no change; the hooks still
  // hear of it.
  const bool same = tvFolders->currentIndex() == index;
  selecting_ = true;
  tvFolders->setCurrentIndex(index);
  if (same) CurrentChanged();
  selecting_ = false;
  tvFolders->scrollTo(index);
  return model_->filePath(index) == wanted;
}

QString TfrmBrowseFolder::SelectedPath() const {
  const QModelIndex index = tvFolders->currentIndex();
  return index.isValid() ? CleanFolder(model_->filePath(index)) : QString();
}

void TfrmBrowseFolder::CurrentChanged() {
  const QString path = SelectedPath();
  const bool isDir = !path.isEmpty() && QFileInfo(path).isDir();
  if (owner_.Flags & BF_EDITBOX) edFolder->setText(path);
  btNewFolder->setEnabled(isDir);
  // A view selects its first row by itself when it takes the focus with
  // nothing selected; only a selection made by the user or through the
  // component becomes Path.
  owner_.SelectionChanged(isDir || (owner_.Flags & BF_BROWSEINCLUDEFILES) ? path : QString(),
                          selecting_ || userActed_);
}

QString TfrmBrowseFolder::NewFolder() {
  const QString parent = SelectedPath();
  if (parent.isEmpty()) return {};
  const QString base = Tr(QStringLiteral("New folder"));
  QString name = base;
  // The translated name is a plain text, never a format.
  for (int n = 2; QFileInfo::exists(QDir(parent).filePath(name)); ++n)
    name = base + QStringLiteral(" (") + QString::number(n) + u')';
  const QString path = CleanFolder(QDir(parent).filePath(name));
  if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
    const int err = errno;
    lbStatus->setText(SafeWideFormat(Tr(QStringLiteral("Unable to create \"%s\": %s")),
                                     {path, QString::fromLocal8Bit(std::strerror(err))}));
    lbStatus->show();
    return {};
  }
  const QModelIndex index = IndexOf(path);
  if (index.isValid() && model_->filePath(index) == path) {
    selecting_ = true;
    tvFolders->setCurrentIndex(index);
    selecting_ = false;
    tvFolders->scrollTo(index);
    tvFolders->edit(index);
  } else {
    // The model has not listed it yet; select it once it does.
    SelectPath(path);
  }
  return path;
}

void TfrmBrowseFolder::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Laid out only now: the preselection can be scrolled into view.
  KeepSelectionInView();
}

void TfrmBrowseFolder::KeepSelectionInView() {
  if (userActed_) return;
  QTimer::singleShot(0, this, [this] {
    if (userActed_ || !tvFolders->currentIndex().isValid()) return;
    // The view lays out new rows later; scrolling before would use the
    // old layout.
    tvFolders->doItemsLayout();
    tvFolders->scrollTo(tvFolders->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

bool TfrmBrowseFolder::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      userActed_ = true;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmBrowseFolder::accept() {
  const QString typed = owner_.Flags & BF_EDITBOX ? edFolder->text() : QString();
  QString chosen;
  if (!owner_.Validate(typed, &chosen)) {
    edFolder->setFocus();
    edFolder->selectAll();
    return;
  }
  chosen_ = chosen;
  // Empty: the owner chose to close on a name that is no folder.
  if (chosen_.isEmpty()) QDialog::reject();
  else QDialog::accept();
}
