#pragma once
// TBrowseFolder: asks the user for a folder in a dialog of our own and
// returns its path.
//
// The dialog shows `Title` above a tree of the file system's folders, an
// optional status line (`Status`), an optional edit box for a typed name,
// an optional "Make New Folder" button, OK and Cancel. `Path` preselects a
// folder and, after a confirmed Execute, holds the chosen one; while the
// dialog is open every selection updates `Path`, so after Cancel it holds
// the folder last selected (the preselection itself does not count).
//
// The owner follows the dialog through four hooks, each called with the
// component first:
//   OnSelInit(status)            once, as the dialog opens: may change the
//                                status text shown first
//   OnSelChange(status)          after every selection (the preselection
//                                too): the text it leaves becomes Status and
//                                shows at once
//   OnEnableOk(enableOk)         after every selection: false greys OK out
//   OnValidateFailed(text, keep) with BF_VALIDATE, when the name typed into
//                                the edit box names no folder: `keep`
//                                (true on entry) keeps the dialog open,
//                                false closes it without a folder
// An exception thrown by a hook is swallowed (the dialog goes on as if the
// hook had left its argument alone).
//
// UI thread only; Execute is modal.
#include <QDialog>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The dialog's options (the shell's flag values, so stored sets stay
// compatible). Of these, the dialog acts on BF_BROWSEINCLUDEFILES (files
// listed too), BF_EDITBOX, BF_NEWDIALOGSTYLE / BF_USENEWUI (the
// "Make New Folder" button), BF_NONEWFOLDERBUTTON, BF_STATUSTEXT and
// BF_VALIDATE; every folder it lists has a file-system path, so
// BF_RETURNONLYFSDIRS always holds and the rest have nothing to act on.
enum TBrowseFlag : std::uint16_t {
  BF_BROWSEFORCOMPUTER = 0x1000,
  BF_BROWSEFORPRINTER = 0x2000,
  BF_BROWSEINCLUDEFILES = 0x4000,
  BF_BROWSEINCLUDEURLS = 0x80,
  BF_DONTGOBELOWDOMAIN = 0x2,
  BF_EDITBOX = 0x10,
  BF_NEWDIALOGSTYLE = 0x40,
  BF_NONEWFOLDERBUTTON = 0x200,
  BF_RETURNFSANCESTORS = 0x8,
  BF_RETURNONLYFSDIRS = 0x1,
  BF_SHAREABLE = 0x8000,
  BF_STATUSTEXT = 0x4,
  BF_UAHINT = 0x100,
  BF_USENEWUI = 0x50,
  BF_VALIDATE = 0x20,
};

class TfrmBrowseFolder;

class TBrowseFolder : public QObject {
  Q_OBJECT
 public:
  using TEnableOkEvent = std::function<void(TBrowseFolder& sender, bool& enableOk)>;
  using TSelChangeEvent = std::function<void(TBrowseFolder& sender, QString& statusText)>;
  using TValidateFailedEvent =
      std::function<void(TBrowseFolder& sender, const QString& wrongText, bool& keepDialog)>;

  // Flags start as BF_RETURNONLYFSDIRS | BF_STATUSTEXT.
  explicit TBrowseFolder(QObject* owner = nullptr);
  ~TBrowseFolder() override;

  // Shows the dialog modally over `owner` (nullptr: the active window).
  // True when a folder was confirmed; Path then holds it (no trailing '/'
  // except for the root).
  bool Execute(QWidget* owner = nullptr);

  QString Title;
  std::uint32_t Flags = BF_RETURNONLYFSDIRS | BF_STATUSTEXT;
  // Hidden folders (names starting with ".") are listed.
  bool ShowHidden = false;

  const QString& Path() const { return path_; }
  const QString& Status() const { return status_; }
  const QString& Caption() const { return caption_; }
  // While the dialog is open these update it as well.
  void SetPath(const QString& path);
  void SetStatus(const QString& status);
  void SetCaption(const QString& caption);

  TEnableOkEvent OnEnableOk;
  TSelChangeEvent OnSelInit;
  TSelChangeEvent OnSelChange;
  TValidateFailedEvent OnValidateFailed;

  // The open dialog; nullptr outside Execute.
  TfrmBrowseFolder* Dialog() const { return dialog_; }
  bool DialogInitialised() const { return initialised_; }

 private:
  friend class TfrmBrowseFolder;
  // `chosen`: the user (or the owner through SetPath) made the selection.
  void SelectionChanged(const QString& path, bool chosen);
  // False: the dialog stays open.
  bool Validate(const QString& typed, QString* chosen);

  QString path_;
  QString status_;
  QString caption_;
  bool initialised_ = false;
  QPointer<TfrmBrowseFolder> dialog_;
};

// The dialog of one Execute. Its controls carry the object names given.
class TfrmBrowseFolder : public QDialog {
  Q_OBJECT
  friend class TBrowseFolder;

 public:
  TfrmBrowseFolder(TBrowseFolder& owner, QWidget* parent);

  QLabel* lbTitle;        // "lbTitle"
  QLabel* lbStatus;       // "lbStatus"
  QTreeView* tvFolders;   // "tvFolders"
  QLineEdit* edFolder;    // "edFolder" (BF_EDITBOX)
  QPushButton* btNewFolder;  // "btNewFolder"
  QPushButton* btOK;      // "btOK"
  QPushButton* btCancel;  // "btCancel"

  // Selects a folder and shows it; false when the tree cannot reach it (the
  // nearest folder above it that it can reach is shown instead).
  bool SelectPath(const QString& path);
  // The selected folder's path; empty with nothing selected.
  QString SelectedPath() const;
  // Creates "New folder" (or "New folder (2)", ...) in the selected folder,
  // selects it and starts renaming it. The new folder's path, or empty when
  // it could not be created (the reason shows in the status line).
  QString NewFolder();
  // What was confirmed.
  const QString& Chosen() const { return chosen_; }

 protected:
  void accept() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CurrentChanged();
  void KeepSelectionInView();
  QModelIndex IndexOf(const QString& path) const;

  TBrowseFolder& owner_;
  QFileSystemModel* model_;
  QString chosen_;
  bool userActed_ = false;   // the user has clicked, scrolled or typed in the tree
  bool selecting_ = false;   // a selection made through the component
};
