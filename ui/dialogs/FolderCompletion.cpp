#include "ui/dialogs/FolderCompletion.h"

#include "core/common/registry_access.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>

TFolderCompleter::TFolderCompleter(QObject* parent) : QCompleter(parent), model_(new QFileSystemModel(this)) {
  QDir::Filters filter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (ExplorerShowsHidden()) filter |= QDir::Hidden;
  model_->setFilter(filter);
  // Watching folders is not needed to offer them, and costs a watch per
  // folder typed through.
  model_->setOption(QFileSystemModel::DontWatchForChanges);
  model_->setRootPath(QString());
  setModel(model_);
  setCompletionMode(QCompleter::PopupCompletion);
  setCaseSensitivity(Qt::CaseSensitive);
  // The model reads a folder only when asked to; the completion of a text
  // typed (or pasted) deep into the tree waits for its folder.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
    if (pending_.isEmpty() || QDir::cleanPath(folder) != pending_) return;
    pending_.clear();
    setCompletionPrefix(completionPrefix());
    if (widget() && widget()->hasFocus() && completionCount() > 0) complete();
  });
}

void TFolderCompleter::Prepare(const QString& text) {
  if (!text.startsWith(u'/')) return;
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString folder = slash == 0 ? QStringLiteral("/") : text.left(slash);
  const QModelIndex index = model_->index(folder);
  if (!index.isValid() || !model_->canFetchMore(index)) return;
  pending_ = QDir::cleanPath(folder);
  model_->fetchMore(index);
}

TFolderCompleter* BindFolderCompletion(QComboBox* box) {
  if (!box || !box->lineEdit()) return nullptr;
  auto* completer = new TFolderCompleter(box);
  // On the edit itself: a combo box's own completer would also match its
  // fixed entries and select them.
  box->lineEdit()->setCompleter(completer);
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, completer, &TFolderCompleter::Prepare);
  return completer;
}
