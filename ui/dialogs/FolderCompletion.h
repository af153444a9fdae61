#pragma once
// Folder auto-completion for a path field: as the user types, a list of the
// file system's folders that continue the text drops down (files are never
// offered; hidden folders only when the user wants hidden files listed).
#include <QCompleter>

class QComboBox;
class QFileSystemModel;
class QLineEdit;

class TFolderCompleter : public QCompleter {
  Q_OBJECT
 public:
  explicit TFolderCompleter(QObject* parent = nullptr);
  QFileSystemModel* FileSystemModel() const { return model_; }

  // The text as typed so far: the folder it ends in is read (in the
  // background), and once it has been read the list is offered again with
  // its folders.
  void Prepare(const QString& text);

 private:
  QFileSystemModel* model_;
  QString pending_;  // the folder being read for the current text
};

// Gives the edit of an editable combo box (the destination box) folder
// completion. The box keeps its own entries; completion only offers
// folders.
TFolderCompleter* BindFolderCompletion(QComboBox* box);
