/*
 * Exposes the event log as a two-column table model that reads each entry from the log on every
 * data call and caches nothing but the row count. rows_ is the count the views have been told
 * about. LogEntryAdded grows it by inserting rows at the top, and DateFormatChanged repaints the
 * time column only. An entry's severity chooses both its icon in column 1 and its row colours.
 */
#include "ui/batch/LogTreeModel.h"

#include "support/Logger.h"

#include <QApplication>
#include <QStyle>

TLogTreeModel::TLogTreeModel(TLog& log, QObject* parent) : QAbstractTableModel(parent), log_(log) {
  // Entries already in the log appear at once, without an insert notification.
  rows_ = log_.Count();
  connect(&log_, &TLog::LogEntryAdded, this, [this] { EntriesAdded(); });
  connect(&log_, &TLog::DateFormatChanged, this, [this] {
    // Only column 0 depends on the date format, so just its display role is refreshed, over rows 0
    // to rows_-1.
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DisplayRole});
  });
}

void TLogTreeModel::EntriesAdded() {
  const int n = log_.Count();
  // A log that did not grow leaves the model as it is; a shrinking count is not followed.
  if (n <= rows_) return;
  // New entries come in at the top: row 0 is the newest.
  beginInsertRows(QModelIndex(), 0, n - rows_ - 1);
  // Updated between begin and end so that views asking rowCount when the insert ends see the new
  // count.
  rows_ = n;
  endInsertRows();
}

int TLogTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TLogTreeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TLogTreeModel::data(const QModelIndex& index, int role) const {
  // Rows past the announced count get nothing, even if the log already holds more.
  if (!index.isValid() || index.row() >= rows_) return {};
  const TLoggedEvent e = log_.GetEvent(index.row());
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == 0) return e.Time == 0 ? QStringLiteral("-") : log_.FormatTime(e);
      return e.Text;
    case Qt::ToolTipRole:
      return index.column() == 1 ? QVariant(e.Text) : QVariant();
    case Qt::DecorationRole:
      return index.column() == 1 ? QVariant(SeverityIcon(e.Severity)) : QVariant();
    case Qt::BackgroundRole: {
      const QColor c = RowColor(e.Severity);
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole:
      // Coloured rows get black text so it stays readable on the fixed background; other rows keep
      // the view's palette.
      return RowColor(e.Severity).isValid() ? QVariant(QColor(Qt::black)) : QVariant();
    default:
      return {};
  }
}

QVariant TLogTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return timeCaption_;
  if (section == 1) return descriptionCaption_;
  return {};
}

void TLogTreeModel::SetColumnTexts(const QString& time, const QString& description) {
  timeCaption_ = time;
  descriptionCaption_ = description;
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

QColor TLogTreeModel::RowColor(TSeverity severity) {
  // Written as the class library writes colours: 0x00BBGGRR.
  switch (severity) {
    case EVT_WARNING: return QColor(0xFF, 0xCC, 0x00);
    case EVT_ERROR: return QColor(0xE3, 0x5C, 0x2F);
    default: return {};
  }
}

// Info, warning, error, critical and the three file severities get a standard style icon; any
// other severity gets none.
QIcon TLogTreeModel::SeverityIcon(TSeverity severity) {
  QStyle* st = QApplication::style();
  switch (severity) {
    case EVT_INFO: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    case EVT_WARNING: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    case EVT_ERROR:
    case EVT_CRITICAL: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case EVT_FILE:
    case EVT_READ:
    case EVT_WRITE: return st->standardIcon(QStyle::SP_FileIcon);
    default: return {};
  }
}
