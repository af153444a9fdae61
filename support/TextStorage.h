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
// Language packs reach a store through its window's name table, like any
// other named component.
#include <QList>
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
  // previous language's wording). Callers format what GetText returns, so a
  // line whose English is a format takes only a translation with the same
  // arguments (FormatsCompatible); any other translation of it is refused
  // and the line shows its English text. Returns the refused line numbers.
  QList<int> ApplyPackLines(const QStringList& lines);

  // ---- texts asked for but not held ------------------------------------------
  // A text no design line holds can never be translated. When a hook is set
  // (the tests set one), GetText reports each such text to it, from whatever
  // thread asks. A store that is asked for texts it may lack on purpose (a
  // link that a pack may add) reports none.
  using MissingTextHook = void (*)(const TTextStorage& store, const QString& text);
  static void SetMissingTextHook(MissingTextHook hook);
  void SetMissingTextsExpected(bool on) { missingExpected_ = on; }

 private:
  QStringList items_;
  QStringList design_;
  bool missingExpected_ = false;
};
