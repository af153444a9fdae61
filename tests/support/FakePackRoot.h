/*
 * FakeComponent answers each TPackComponent query from public fields that a test sets and reads
 * back directly. FakeRoot owns a list of these components, each stored with its path, and hands
 * them to the pack code as TPackTarget pairs. A test builds the tree with Add or operator[], keeps
 * the returned references, applies or writes a pack, and then inspects the fields. The Has flags
 * decide which properties the pack code sees: by default a fake has a caption, a hint and a font,
 * but no show-hint, strings or alignment.
 */
#pragma once
// Components with every property a pack may reach, held in plain fields, and
// a translation root over them, for the pack tests without widgets.
#include "support/PackComponent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

struct FakeComponent : TPackComponent {
  // ClassName reports this value, and the localization messages quote it, as in "(TFake)
  // lbProfile".
  QString className = QStringLiteral("TFake");
  bool hasCaption = true, hasHint = true, hasShowHint = false, hasStrings = false, hasAlignment = false,
       hasFont = true;
  QString caption, hint;
  bool showHint = false;
  QStringList lines;
  int selected = -1;
  int alignment = 0;
  // This matches MainFontName below, so a fake starts out counted as using the main window's font
  // and is renamed to a pack's font.
  QString fontName = QStringLiteral("Main Sans");
  int fontSize = 9;

  QString ClassName() const override { return className; }
  bool HasCaption() const override { return hasCaption; }
  QString Caption() const override { return caption; }
  void SetCaption(const QString& t) override { caption = t; }
  bool HasHint() const override { return hasHint; }
  QString Hint() const override { return hint; }
  void SetHint(const QString& t) override { hint = t; }
  bool HasShowHint() const override { return hasShowHint; }
  bool ShowHint() const override { return showHint; }
  void SetShowHint(bool on) override { showHint = on; }
  bool HasStrings() const override { return hasStrings; }
  QStringList Strings() const override { return lines; }
  void ApplyStrings(const QStringList& l) override {
    const int keep = selected;
    for (qsizetype i = 0; i < qMin(l.size(), lines.size()); ++i) lines[i] = l[i];
    selected = keep;
  }
  bool HasAlignment() const override { return hasAlignment; }
  void SetAlignmentCode(int code) override { alignment = code; }
  bool HasFont() const override { return hasFont; }
  QString FontName() const override { return fontName; }
  void SetFontName(const QString& n) override { fontName = n; }
  int FontSize() const override { return fontSize; }
  void SetFontSize(int s) override { fontSize = s; }
};

class FakeRoot : public TTranslationRoot {
 public:
  FakeComponent& Add(const QString& path) {
    // Each component sits behind its own unique_ptr, so the returned reference stays valid when
    // later Adds grow the vector. Add never checks for an existing path, so a duplicate is listed
    // twice.
    items_.push_back({path, std::make_unique<FakeComponent>()});
    return *items_.back().second;
  }
  void AddOther(const QString& path, std::unique_ptr<TPackComponent> c) { others_.push_back({path, std::move(c)}); }
  // Returns the first component stored under exactly this path, and adds one when there is none.
  FakeComponent& operator[](const QString& path) {
    for (auto& [p, c] : items_)
      if (p == path) return *c;
    return Add(path);
  }
  // The fakes come first in the order they were added, then the others; the root keeps ownership
  // of every pointer handed out.
  QList<TPackTarget> Components() const override {
    QList<TPackTarget> out;
    for (const auto& [p, c] : items_) out.push_back({p, c.get()});
    for (const auto& [p, c] : others_) out.push_back({p, c.get()});
    return out;
  }
  QString MainFontName() const override { return QStringLiteral("Main Sans"); }

 private:
  std::vector<std::pair<QString, std::unique_ptr<FakeComponent>>> items_;
  std::vector<std::pair<QString, std::unique_ptr<TPackComponent>>> others_;
};
