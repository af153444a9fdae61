#pragma once
// TNameTable: one window's components by name, as language packs address
// them ("frmMain.lbProfile": the window's name, a dot, the component's).
//
// Each window keeps one table and registers its components under the names
// the packs know. Packs find components only through these tables, never
// through the toolkit's object names or parent chain, so renaming or
// re-parenting a widget cannot break a pack. The table is owned by its
// window (a child object) and joins the program's set of windows while it
// lives; ApplicationForms() is that set as the root packs are applied to. A
// non-visual owner (one that holds only a text store) may keep a table too;
// it then has no title of its own.
//
// What a pack may change follows the component's kind:
//   window       its title
//   QLabel       its text, always as plain text (registering a label makes
//                it plain: no HTML and no links can come from a pack or a
//                store), its tool tip, alignment
//   link label   (AddLinkLabel) the text of its one link; the link itself
//                stays the program's
//   button, check box, group box, action: text (title) and tool tip
//   tab page     (AddTabPage) its tab's text and tool tip
//   drop-down    its items (the number of items and the selection stay)
//   one item     (AddItemCaption) of a drop-down whose other items are data
//                (a colour list's "Transparent"): that item's text is the
//                caption, the drop-down's tool tip the hint
//   item view    (AddColumnTitles) its column titles are the strings (the
//                number of columns stays), its tool tip the hint
//   text store   its lines
//   other widget its tool tip; every widget has a font
// A later registration under the same name replaces the earlier one.
//
// UI thread only.
#include "support/PackComponent.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QTabWidget;

class TNameTable : public QObject {
  Q_OBJECT
 public:
  // `owner` (a window, or a non-visual owner) owns the table; `formName` is
  // its name in packs.
  TNameTable(const QString& formName, QObject* owner);
  ~TNameTable() override;

  const QString& FormName() const { return formName_; }
  QWidget* Form() const { return form_; }

  void Add(const QString& name, QObject* component);
  void AddTabPage(const QString& name, QTabWidget* tabs, QWidget* page);
  void AddLinkLabel(const QString& name, QLabel* label);
  // A widget of which only the tool tip and font are a pack's (a drop-down
  // whose items are data, not texts).
  void AddHintOnly(const QString& name, QWidget* widget);
  // A drop-down of which one fixed item is text (see the kinds above).
  void AddItemCaption(const QString& name, QComboBox* box, int index);
  void AddColumnTitles(const QString& name, QAbstractItemView* view);

  // The component registered under `name` (without regard to case), or null.
  QObject* Find(const QString& name) const;
  QStringList Names() const;
  // The window under its name, then each component under "form.name", in
  // the order they were registered.
  QList<TPackTarget> Targets() const;

  // Every live table, in the order the windows were created.
  static QList<TNameTable*> All();

 private:
  struct Entry {
    QString name;
    QPointer<QObject> object;
    std::unique_ptr<TPackComponent> component;
  };
  void Put(const QString& name, QObject* object, std::unique_ptr<TPackComponent> component);

  QString formName_;
  QPointer<QObject> owner_;
  QPointer<QWidget> form_;
  std::unique_ptr<TPackComponent> formComponent_;
  std::vector<Entry> entries_;
};

// Every window of the program as the root language packs are applied to
// and written from. The main window (the first table) gives the main font.
TTranslationRoot& ApplicationForms();
