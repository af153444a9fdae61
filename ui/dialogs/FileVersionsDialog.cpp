/*
 * Builds version rows from a folder listing and shows them in a two-column list. The rows are kept
 * in rows_, so Copy writes the same text the list shows. When no folder or file is given, the
 * constructor fills the list once from the program's own folder and file. Fill can be called
 * again, and it replaces both rows_ and the list's items.
 */
#include "ui/dialogs/FileVersionsDialog.h"

#include "platform/folders.h"
#include "support/VersionInfo.h"
#include "support/widgets/NameTable.h"

#include <QClipboard>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The test looks at the name only: it matches "libx.so" and versioned names such as "libx.so.1.2".
bool IsSharedLibraryName(const QString& name) { return name.endsWith(u".so") || name.contains(u".so."); }

}  // namespace

QString ListedVersionText(const QString& fileVersion) {
  if (fileVersion.isEmpty()) return QStringLiteral("N/A");
  QString v = fileVersion;
  // Example: "3, 1" loses its blank and its comma becomes a dot, giving "3.1".
  v.remove(u' ');
  v.replace(u',', u'.');
  return v;
}

QString ListedFileVersion(const QString& path) {
  TVersionInfo info;
  info.SetFileName(path);
  return ListedVersionText(info.FileVersion());
}

QList<TFileVersionRow> ListFileVersions(const QString& folder, const QString& programFile) {
  QList<TFileVersionRow> rows;
  // The comparison below uses this absolute path, so a program file that also matches the library
  // names is not listed a second time.
  const QString program = programFile.isEmpty() ? QString() : QFileInfo(programFile).absoluteFilePath();
  if (!program.isEmpty()) rows.append({QFileInfo(program).fileName(), ListedFileVersion(program)});

  QDir dir(folder);
  QStringList names;
  // Hidden and system entries are included. The listing is left unsorted here because the numeric
  // collation below sets the order.
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    if (IsSharedLibraryName(fi.fileName()) && fi.absoluteFilePath() != program) names << fi.fileName();
  QCollator order;
  // Numeric mode compares runs of digits by their value, so "libx.so.9" sorts before "libx.so.10".
  order.setNumericMode(true);
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
  for (const QString& name : names) rows.append({name, ListedFileVersion(dir.filePath(name))});
  return rows;
}

QString FileVersionsText(const QList<TFileVersionRow>& rows) {
  QString text;
  // Example: rows (a, 1.0) and (b, N/A) give "a, 1.0\r\nb, N/A\r\n"; no rows give an empty text.
  for (const TFileVersionRow& r : rows) text += r.File + QStringLiteral(", ") + r.Version + QStringLiteral("\r\n");
  return text;
}

TfrmFileVersions::TfrmFileVersions(QWidget* parent, const QString& folder, const QString& programFile)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmFileVersions"));
  setWindowTitle(QStringLiteral("Version Information"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lvVersions = new QTreeWidget(this);
  lvVersions->setObjectName(QStringLiteral("lvVersions"));
  lvVersions->setColumnCount(2);
  lvVersions->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Version")});
  lvVersions->setRootIsDecorated(false);
  lvVersions->setUniformRowHeights(true);
  lvVersions->setSelectionMode(QAbstractItemView::SingleSelection);
  lvVersions->header()->resizeSection(0, 190);
  lvVersions->header()->resizeSection(1, 100);
  lvVersions->header()->setStretchLastSection(true);
  lvVersions->setMinimumSize(330, 180);

  btClose = new QPushButton(QStringLiteral("Close"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setDefault(true);
  Button1 = new QPushButton(QStringLiteral("Copy"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button1, &QPushButton::clicked, this, &TfrmFileVersions::Button1Click);

  // The names language packs know the controls by.
  auto* packNames = new TNameTable(QStringLiteral("frmFileVersions"), this);
  packNames->AddColumnTitles(QStringLiteral("lvVersions"), lvVersions);
  packNames->Add(QStringLiteral("btClose"), btClose);
  packNames->Add(QStringLiteral("Button1"), Button1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvVersions, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Button1);
  bottom->addStretch();
  bottom->addWidget(btClose);
  layout->addLayout(bottom);

  // Empty arguments fall back to the platform's program folder and program file before the rows
  // are read.
  Fill(folder.isEmpty() ? plat::ProgramFolder() : folder, programFile.isEmpty() ? plat::ProgramFile() : programFile);
}

void TfrmFileVersions::Fill(const QString& folder, const QString& programFile) {
  rows_ = ListFileVersions(folder, programFile);
  lvVersions->clear();
  for (const TFileVersionRow& r : rows_) lvVersions->addTopLevelItem(new QTreeWidgetItem({r.File, r.Version}));
  // The first column grows to the longest name, never below its design
  // width.
  lvVersions->resizeColumnToContents(0);
  // Example: if the widest name needs 120 pixels, the column gets 190; if it needs 260, the column
  // keeps 260.
  if (lvVersions->header()->sectionSize(0) < 190) lvVersions->header()->resizeSection(0, 190);
}

// Copies from rows_, not from the widget, so the text matches the last Fill.
void TfrmFileVersions::Button1Click() { QGuiApplication::clipboard()->setText(FileVersionsText(rows_)); }
