#include "support/TextStorage.h"

TTextStorage::TTextStorage(QObject* owner, const QStringList& lines) : QObject(owner), items_(lines), design_(lines) {}

TTextStorage::TTextStorage(const QString& objectName, QObject* owner, const QStringList& lines)
    : TTextStorage(owner, lines) {
  setObjectName(objectName);
}

QString TTextStorage::GetText(const QString& text) const {
  for (qsizetype i = 0; i < design_.size(); ++i) {
    if (design_.at(i).compare(text, Qt::CaseInsensitive) == 0) return i < items_.size() ? items_.at(i) : design_.at(i);
  }
  return text;
}

void TTextStorage::SetItems(const QStringList& lines) { items_ = lines; }

void TTextStorage::ApplyPackLines(const QStringList& lines) {
  const qsizetype n = qMin(lines.size(), items_.size());
  for (qsizetype i = 0; i < n; ++i) items_[i] = lines.at(i);
}

void TTextStorage::SetDesignItems(const QStringList& lines) {
  design_ = lines;
  items_ = lines;
}
