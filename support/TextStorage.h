#pragma once
// TTextStorage: the texts a window shows from code (message boxes, log
// lines, format strings, unit names), held in English and translated in
// place by language packs.
//
// Code asks for a text by its English wording with GetText and gets the
// active language's wording back. The store keeps two lists of equal length
// and order: the design lines (the English texts, fixed once the store is
// set up) and Items (their current wording, which a language pack overwrites
// line by line). A pack never adds, removes or reorders lines.
//
// Threads: GetText takes no lock and may be called from the worker thread;
// Items change only on the UI thread, and never while a batch runs.
//
// A store is a QObject so that language packs find it by its object name
// (e.g. "Ts") among the children of its window.
#include <QObject>
#include <QString>
#include <QStringList>

class TTextStorage : public QObject {
  Q_OBJECT
 public:
  // `lines` are the English design texts; Items start as a copy of them.
  explicit TTextStorage(QObject* owner = nullptr, const QStringList& lines = {});
  TTextStorage(const QString& objectName, QObject* owner, const QStringList& lines);

  // The line of Items at the index of the first design line equal to `text`
  // without regard to case; `text` itself when no design line matches.
  // Callers pass the English wording, often a format string for
  // SafeWideFormat ("%s - %d images"), and format the result themselves.
  QString GetText(const QString& text) const;

  const QStringList& Items() const { return items_; }
  const QStringList& DesignItems() const { return design_; }

  // Replaces Items with a copy of `lines`. A list of another length than the
  // design lines keeps the store usable: lines past its end read as their
  // English design text.
  void SetItems(const QStringList& lines);

  // How a language pack translates the store: overwrites Items from the top,
  // as many lines as the shorter of the two lists has; the other lines keep
  // the wording they had (a switch to a pack without this store keeps the
  // previous language's wording).
  void ApplyPackLines(const QStringList& lines);

  // Sets both the design lines and Items (setting the store up, never while
  // translated).
  void SetDesignItems(const QStringList& lines);

 private:
  QStringList items_;
  QStringList design_;
};
