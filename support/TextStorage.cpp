/*
 * Holds a window's English texts and their current translation as two parallel lists. GetText
 * looks a wording up by its English, and ApplyPackLines overwrites the translations line by line
 * after checking each against its English form.
 */
#include "support/TextStorage.h"

#include "support/SafeFormat.h"

#include <atomic>

namespace {

// One hook for every store; atomic, so the worker thread's GetText may load it while the UI thread
// sets it.
std::atomic<TTextStorage::MissingTextHook> missingHook{nullptr};

}  // namespace

TTextStorage::TTextStorage(QObject* owner, const QStringList& lines) : QObject(owner), items_(lines), design_(lines) {}

TTextStorage::TTextStorage(const QString& objectName, QObject* owner, const QStringList& lines)
    : TTextStorage(owner, lines) {
  setObjectName(objectName);
}

QString TTextStorage::GetText(const QString& text) const {
  for (qsizetype i = 0; i < design_.size(); ++i) {
    // The first case-insensitive match wins; when SetItems left Items shorter, the design text
    // itself is returned.
    if (design_.at(i).compare(text, Qt::CaseInsensitive) == 0) return i < items_.size() ? items_.at(i) : design_.at(i);
  }
  if (!missingExpected_)
    if (const MissingTextHook hook = missingHook.load()) hook(*this, text);
  return text;
}

void TTextStorage::SetMissingTextHook(MissingTextHook hook) { missingHook.store(hook); }

void TTextStorage::SetItems(const QStringList& lines) { items_ = lines; }

QList<int> TTextStorage::ApplyPackLines(const QStringList& lines) {
  QList<int> refused;
  const qsizetype n = qMin(lines.size(), items_.size());
  for (qsizetype i = 0; i < n; ++i) {
    // A line past the design list checks against its current wording instead.
    const QString& english = i < design_.size() ? design_.at(i) : items_.at(i);
    if (FormatsCompatible(english, lines.at(i))) {
      items_[i] = lines.at(i);
    } else {
      // A refused line reverts to English rather than keeping the previous language's wording.
      items_[i] = english;
      refused << int(i);
    }
  }
  return refused;
}
