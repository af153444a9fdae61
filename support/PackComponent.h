#pragma once
// What a language pack may read and change of a named component, and the
// set of components a pack is applied to.
//
// A pack addresses components by name paths: a form's name ("frmMain"), or
// the form's name, a dot and the component's name ("frmMain.lbProfile").
// The paths come from name tables that the forms keep (the widget side
// lives in support/widgets/NameTable.h), never from the toolkit's object
// names or parent chain, so renaming a widget cannot break a pack.
//
// A component offers up to three texts:
//   caption  the text it shows (a label's or button's text, a tab's text,
//            a window's title)
//   hint     its tool tip
//   strings  its list of lines (a drop-down's items, a text store's lines)
// plus, for some, an alignment and a font. A component without a property
// answers false to HasX and ignores the setter.
//
// Captions set from a pack are plain text.
//
// UI thread only.
#include "support/TextStorage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class TPackComponent {
 public:
  virtual ~TPackComponent() = default;

  // The class name used in the localization messages.
  virtual QString ClassName() const = 0;

  virtual bool HasCaption() const { return false; }
  virtual QString Caption() const { return {}; }
  virtual void SetCaption(const QString&) {}

  virtual bool HasHint() const { return false; }
  virtual QString Hint() const { return {}; }
  virtual void SetHint(const QString&) {}
  // Whether the hint is shown; components without the switch show it.
  virtual bool HasShowHint() const { return false; }
  virtual bool ShowHint() const { return true; }
  virtual void SetShowHint(bool) {}

  virtual bool HasStrings() const { return false; }
  virtual QStringList Strings() const { return {}; }
  // Replaces the first lines, as many as both lists have; the number of
  // lines and the selected line stay.
  virtual void ApplyStrings(const QStringList&) {}

  // Alignment codes of a pack: 1 right and top, 2 left and centred.
  virtual bool HasAlignment() const { return false; }
  virtual void SetAlignmentCode(int) {}

  virtual bool HasFont() const { return false; }
  virtual QString FontName() const { return {}; }
  virtual void SetFontName(const QString&) {}
  // Point size; 0 when the font is not sized in points.
  virtual int FontSize() const { return 0; }
  virtual void SetFontSize(int) {}
};

struct TPackTarget {
  QString path;
  TPackComponent* component = nullptr;
};

// What packs are applied to and written from: in this program, every form
// of the application.
class TTranslationRoot {
 public:
  virtual ~TTranslationRoot() = default;
  // Every named component with its path, forms first and each form's
  // components in the order the form registered them.
  virtual QList<TPackTarget> Components() const = 0;
  // The font of the main window: fonts of this name follow a pack's font.
  virtual QString MainFontName() const = 0;
};

// Problems found while a pack is applied (a component that lacks what an
// entry addresses, a refused format) are for the developer only: they go to
// the debug output, never to the user or the event log. Tests may catch
// them; an empty handler returns to the debug output.
void LocalizationMessage(const QString& text);
void SetLocalizationMessageHandler(std::function<void(const QString&)> handler);

// A text store as a pack sees it: its lines are the strings. A line whose
// translation is refused (TTextStorage::ApplyPackLines) is reported.
class TStorePackComponent : public TPackComponent {
 public:
  TStorePackComponent(TTextStorage* store, QString name) : store_(store), name_(std::move(name)) {}
  QString ClassName() const override { return QStringLiteral("TTextStorage"); }
  bool HasStrings() const override { return !store_.isNull(); }
  QStringList Strings() const override;
  void ApplyStrings(const QStringList& lines) override;

 private:
  QPointer<TTextStorage> store_;
  QString name_;
};
