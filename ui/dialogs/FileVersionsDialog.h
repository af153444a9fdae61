#pragma once
// TfrmFileVersions: the version of the program and of each shared library
// in the program's folder, read from the version records embedded in the
// files (never by loading them), so a user can report them; Copy puts the
// list on the clipboard. The list is filled once, when the dialog is
// created.
#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTreeWidget;

struct TFileVersionRow {
  QString File;     // name without folder
  QString Version;  // as listed
};

// A version text as the list shows it: every blank removed and every ','
// turned into '.' ("1, 2, 0, 5" -> "1.2.0.5"); "N/A" for an empty text.
QString ListedVersionText(const QString& fileVersion);
// The listed version of a file's record (FileVersion); "N/A" for a file
// without a record or without a version in it.
QString ListedFileVersion(const QString& path);

// The rows for a folder: `programFile` first (when not empty), then every
// shared library of the folder ("*.so" and "*.so.*", links to them
// included), sorted by name so the list reads the same on every file
// system.
QList<TFileVersionRow> ListFileVersions(const QString& folder, const QString& programFile);

// The clipboard text of rows: "file, version" and CR LF per row.
QString FileVersionsText(const QList<TFileVersionRow>& rows);

class TfrmFileVersions : public QDialog {
  Q_OBJECT
 public:
  // Lists `folder` (empty: the program's folder) with `programFile` (empty:
  // the running program) first.
  explicit TfrmFileVersions(QWidget* parent = nullptr, const QString& folder = {},
                            const QString& programFile = {});

  void Fill(const QString& folder, const QString& programFile);
  const QList<TFileVersionRow>& Rows() const { return rows_; }
  // Copy.
  void Button1Click();

  QTreeWidget* lvVersions;
  QPushButton* btClose;
  QPushButton* Button1;

 private:
  QList<TFileVersionRow> rows_;
};
