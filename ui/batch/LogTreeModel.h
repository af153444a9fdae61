#pragma once
// TLogTreeModel: the event log as rows of a tree or list view.
//
// Row i shows entry i of the log, so the newest entry is the first row; the
// first column is the entry's time in the log's DateFormat ("-" for the time
// 0), the second its text, with an icon for its severity. Every entry is
// shown whatever the log's Filter says (the filter is for list views and
// files). Warnings and errors colour their rows.
//
// The model follows the log's signals: a new entry becomes a new first row,
// a changed date format repaints the time column. UI thread only; the log
// must outlive the model.
#include "support/LogEvent.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QPointer>

class TLog;

class TLogTreeModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TLogTreeModel(TLog& log, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The column captions (translated by the main window).
  void SetColumnTexts(const QString& time, const QString& description);

  // The row colour of a severity; invalid for the window's own colour.
  static QColor RowColor(TSeverity severity);
  static QIcon SeverityIcon(TSeverity severity);

 private:
  void EntriesAdded();

  TLog& log_;
  int rows_ = 0;
  QString timeCaption_ = QStringLiteral("Time");
  QString descriptionCaption_ = QStringLiteral("Description");
};
