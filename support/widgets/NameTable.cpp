/*
 * Lets language packs reach the texts, hints and fonts of forms' objects. Each TNameTable adds
 * itself to a static list and maps case-insensitive names to objects. Each object is wrapped in a
 * TPackComponent adapter chosen by its type, or by the Add method used for it. Targets turns a
 * table into "formName.name" paths paired with those adapters, and the Application root joins the
 * targets of all tables in the order the tables were made. The adapters hold guarded pointers, so
 * once a widget is deleted its getters return empty and its setters do nothing.
 */
#include "support/widgets/NameTable.h"

#include "support/TextStorage.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QWidget>

#include <algorithm>

namespace {

// ---- what a pack sees of a widget ---------------------------------------------------

class ObjectComponent : public TPackComponent {
 public:
  explicit ObjectComponent(QObject* o) : object_(o) {}
  QString ClassName() const override {
    // Once the object is deleted, the class name reads "(gone)".
    return object_ ? QString::fromLatin1(object_->metaObject()->className()) : QStringLiteral("(gone)");
  }

 protected:
  QPointer<QObject> object_;
};

class WidgetComponent : public ObjectComponent {
 public:
  explicit WidgetComponent(QWidget* w) : ObjectComponent(w) {}
  bool HasHint() const override { return W() != nullptr; }
  QString Hint() const override { return W() ? W()->toolTip() : QString(); }
  void SetHint(const QString& t) override {
    if (W()) W()->setToolTip(t);
  }
  bool HasFont() const override { return W() != nullptr; }
  QString FontName() const override { return W() ? W()->font().family() : QString(); }
  void SetFontName(const QString& n) override {
    if (!W()) return;
    QFont f = W()->font();
    f.setFamily(n);
    W()->setFont(f);
  }
  // pointSize is -1 for a font sized in pixels; clamping reports that as 0.
  int FontSize() const override { return W() ? std::max(0, W()->font().pointSize()) : 0; }
  void SetFontSize(int s) override {
    // A size of zero or less is ignored and leaves the font as it is.
    if (!W() || s <= 0) return;
    QFont f = W()->font();
    f.setPointSize(s);
    W()->setFont(f);
  }

 protected:
  QWidget* W() const { return qobject_cast<QWidget*>(object_.data()); }
};

class FormComponent : public WidgetComponent {
 public:
  using WidgetComponent::WidgetComponent;
  // A form offers its window title as caption but no hint, overriding what WidgetComponent
  // reports.
  bool HasHint() const override { return false; }
  bool HasCaption() const override { return W() != nullptr; }
  QString Caption() const override { return W() ? W()->windowTitle() : QString(); }
  void SetCaption(const QString& t) override {
    if (W()) W()->setWindowTitle(t);
  }
};

class LabelComponent : public WidgetComponent {
 public:
  explicit LabelComponent(QLabel* l) : WidgetComponent(l) {}
  bool HasCaption() const override { return L() != nullptr; }
  QString Caption() const override { return L() ? L()->text() : QString(); }
  void SetCaption(const QString& t) override {
    if (!L()) return;
    // Plain text is set on every caption, so a translation that holds markup shows literally.
    L()->setTextFormat(Qt::PlainText);
    L()->setText(t);
  }
  bool HasAlignment() const override { return L() != nullptr; }
  void SetAlignmentCode(int code) override {
    if (!L()) return;
    // Only codes 1 and 2 act; any other code leaves the alignment as it was.
    if (code == 1) L()->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else if (code == 2) L()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }

 protected:
  QLabel* L() const { return qobject_cast<QLabel*>(object_.data()); }
};

// A label that is one link: a pack names the link, the program keeps its
// target.
class LinkLabelComponent : public LabelComponent {
 public:
  explicit LinkLabelComponent(QLabel* l) : LabelComponent(l) {
    // The stored caption is the label's current text with its HTML stripped. SetCaption then wraps
    // it again as a single escaped link with target "#".
    text_ = QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    SetCaption(text_);
  }
  // Returns the stored plain text, not the label's rich text.
  QString Caption() const override { return text_; }
  void SetCaption(const QString& t) override {
    if (!L()) return;
    text_ = t;
    L()->setTextFormat(Qt::RichText);
    L()->setText(QStringLiteral("<a href=\"#\">") + t.toHtmlEscaped() + QStringLiteral("</a>"));
  }

 private:
  QString text_;
};

class ButtonComponent : public WidgetComponent {
 public:
  explicit ButtonComponent(QAbstractButton* b) : WidgetComponent(b) {}
  bool HasCaption() const override { return B() != nullptr; }
  QString Caption() const override { return B() ? B()->text() : QString(); }
  void SetCaption(const QString& t) override {
    if (B()) B()->setText(t);
  }

 private:
  QAbstractButton* B() const { return qobject_cast<QAbstractButton*>(object_.data()); }
};

class GroupBoxComponent : public WidgetComponent {
 public:
  explicit GroupBoxComponent(QGroupBox* g) : WidgetComponent(g) {}
  bool HasCaption() const override { return G() != nullptr; }
  QString Caption() const override { return G() ? G()->title() : QString(); }
  void SetCaption(const QString& t) override {
    if (G()) G()->setTitle(t);
  }

 private:
  QGroupBox* G() const { return qobject_cast<QGroupBox*>(object_.data()); }
};

class ComboComponent : public WidgetComponent {
 public:
  explicit ComboComponent(QComboBox* c) : WidgetComponent(c) {}
  bool HasStrings() const override { return C() != nullptr; }
  QStringList Strings() const override {
    QStringList items;
    if (C())
      for (int i = 0; i < C()->count(); ++i) items << C()->itemText(i);
    return items;
  }
  void ApplyStrings(const QStringList& lines) override {
    QComboBox* c = C();
    if (!c) return;
    // Renaming items is no choice of the user's: no change handler runs,
    // and the selection stays.
    const QSignalBlocker block(c);
    // The current index is saved and put back if renaming moved it, all under the signal blocker
    // above.
    const int selected = c->currentIndex();
    // Only the first n items are renamed: with 3 lines and 5 items, items 3 and 4 keep their
    // texts, and with 5 lines and 3 items the last 2 lines are dropped.
    const int n = std::min<int>(int(lines.size()), c->count());
    for (int i = 0; i < n; ++i) c->setItemText(i, lines[i]);
    if (c->currentIndex() != selected) c->setCurrentIndex(selected);
    // A list sized to its texts when it was first shown is sized to the
    // new ones (a longer translation is not cut); setting the policy anew
    // is what drops the size it keeps.
    if (n > 0 && c->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow) {
      c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      c->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    }
  }

 private:
  QComboBox* C() const { return qobject_cast<QComboBox*>(object_.data()); }
};

// One fixed item of a drop-down whose other items are data.
class ItemCaptionComponent : public WidgetComponent {
 public:
  ItemCaptionComponent(QComboBox* c, int index) : WidgetComponent(c), index_(index) {}
  bool HasCaption() const override { return Valid(); }
  QString Caption() const override { return Valid() ? C()->itemText(index_) : QString(); }
  void SetCaption(const QString& t) override {
    if (Valid()) C()->setItemText(index_, t);
  }

 private:
  QComboBox* C() const { return qobject_cast<QComboBox*>(object_.data()); }
  // The index is checked against the current count on each call, because items can come and go
  // after registration.
  bool Valid() const { return C() && index_ >= 0 && index_ < C()->count(); }
  int index_;
};

// The column titles of a list or tree view.
class ColumnTitlesComponent : public WidgetComponent {
 public:
  explicit ColumnTitlesComponent(QAbstractItemView* v) : WidgetComponent(v) {}
  bool HasStrings() const override { return Model() != nullptr; }
  QStringList Strings() const override {
    QStringList titles;
    if (QAbstractItemModel* m = Model())
      for (int i = 0; i < m->columnCount(); ++i) titles << m->headerData(i, Qt::Horizontal).toString();
    return titles;
  }
  void ApplyStrings(const QStringList& lines) override {
    QAbstractItemModel* m = Model();
    if (!m) return;
    // As with drop-downs, extra lines are dropped and columns without a line keep their titles.
    const int n = std::min<int>(int(lines.size()), m->columnCount());
    for (int i = 0; i < n; ++i) m->setHeaderData(i, Qt::Horizontal, lines[i]);
  }

 private:
  QAbstractItemModel* Model() const {
    auto* v = qobject_cast<QAbstractItemView*>(object_.data());
    return v ? v->model() : nullptr;
  }
};

class TabPageComponent : public WidgetComponent {
 public:
  TabPageComponent(QTabWidget* tabs, QWidget* page) : WidgetComponent(page), tabs_(tabs) {}
  bool HasCaption() const override { return Index() >= 0; }
  QString Caption() const override { return Index() >= 0 ? tabs_->tabText(Index()) : QString(); }
  void SetCaption(const QString& t) override {
    if (Index() >= 0) tabs_->setTabText(Index(), t);
  }
  bool HasHint() const override { return Index() >= 0; }
  QString Hint() const override { return Index() >= 0 ? tabs_->tabToolTip(Index()) : QString(); }
  void SetHint(const QString& t) override {
    if (Index() >= 0) tabs_->setTabToolTip(Index(), t);
  }

 private:
  // The page's index is looked up on every call, so moved tabs are still found. It is -1 when the
  // tab widget or the page is gone, or the page is no longer in it.
  int Index() const { return tabs_ && W() ? tabs_->indexOf(W()) : -1; }
  QPointer<QTabWidget> tabs_;
};

class ActionComponent : public ObjectComponent {
 public:
  explicit ActionComponent(QAction* a) : ObjectComponent(a) {}
  bool HasCaption() const override { return A() != nullptr; }
  QString Caption() const override { return A() ? A()->text() : QString(); }
  void SetCaption(const QString& t) override {
    if (A()) A()->setText(t);
  }
  // A menu item's hint is the line a status bar would show.
  bool HasHint() const override { return A() != nullptr; }
  QString Hint() const override { return A() ? A()->statusTip() : QString(); }
  void SetHint(const QString& t) override {
    if (A()) A()->setStatusTip(t);
  }

 private:
  QAction* A() const { return qobject_cast<QAction*>(object_.data()); }
};

std::unique_ptr<TPackComponent> ComponentFor(QObject* o, const QString& path) {
  // The order of the tests matters: labels, buttons, group boxes and drop-downs are widgets too,
  // so the plain QWidget adapter comes last. A non-widget object gets only its class name. The
  // path is used only by text stores.
  if (auto* s = qobject_cast<TTextStorage*>(o)) return std::make_unique<TStorePackComponent>(s, path);
  if (auto* l = qobject_cast<QLabel*>(o)) {
    // A label added through Add is switched to plain text at once, not only when a pack sets its
    // caption.
    l->setTextFormat(Qt::PlainText);
    return std::make_unique<LabelComponent>(l);
  }
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return std::make_unique<ButtonComponent>(b);
  if (auto* g = qobject_cast<QGroupBox*>(o)) return std::make_unique<GroupBoxComponent>(g);
  if (auto* c = qobject_cast<QComboBox*>(o)) return std::make_unique<ComboComponent>(c);
  if (auto* a = qobject_cast<QAction*>(o)) return std::make_unique<ActionComponent>(a);
  if (auto* w = qobject_cast<QWidget*>(o)) return std::make_unique<WidgetComponent>(w);
  return std::make_unique<ObjectComponent>(o);
}

QList<TNameTable*>& Tables() {
  // The live tables in construction order. A table adds itself when constructed and removes itself
  // when destroyed.
  static QList<TNameTable*> tables;
  return tables;
}

class Application : public TTranslationRoot {
 public:
  QList<TPackTarget> Components() const override {
    QList<TPackTarget> out;
    for (const TNameTable* t : Tables()) out += t->Targets();
    return out;
  }
  QString MainFontName() const override {
    const QList<TNameTable*>& t = Tables();
    // The main font is taken from the first table's form. It is empty when there are no tables or
    // the first table's owner is not a widget.
    return !t.isEmpty() && t.first()->Form() ? t.first()->Form()->font().family() : QString();
  }
};

}  // namespace

TNameTable::TNameTable(const QString& formName, QObject* owner)
    : QObject(owner),
      formName_(formName),
      owner_(owner),
      form_(qobject_cast<QWidget*>(owner)),
      formComponent_(std::make_unique<FormComponent>(form_.data())) {
  Tables().append(this);
}

TNameTable::~TNameTable() { Tables().removeOne(this); }

QList<TNameTable*> TNameTable::All() { return Tables(); }

void TNameTable::Put(const QString& name, QObject* object, std::unique_ptr<TPackComponent> component) {
  for (Entry& e : entries_) {
    // Names match case-insensitively. A repeated name replaces the object and adapter but keeps
    // the first spelling and position.
    if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
      e.object = object;
      e.component = std::move(component);
      return;
    }
  }
  entries_.push_back({name, object, std::move(component)});
}

void TNameTable::Add(const QString& name, QObject* component) {
  // A null object is not added.
  if (component) Put(name, component, ComponentFor(component, formName_ + u'.' + name));
}

void TNameTable::AddTabPage(const QString& name, QTabWidget* tabs, QWidget* page) {
  if (tabs && page) Put(name, page, std::make_unique<TabPageComponent>(tabs, page));
}

void TNameTable::AddLinkLabel(const QString& name, QLabel* label) {
  if (label) Put(name, label, std::make_unique<LinkLabelComponent>(label));
}

void TNameTable::AddHintOnly(const QString& name, QWidget* widget) {
  if (widget) Put(name, widget, std::make_unique<WidgetComponent>(widget));
}

void TNameTable::AddItemCaption(const QString& name, QComboBox* box, int index) {
  if (box) Put(name, box, std::make_unique<ItemCaptionComponent>(box, index));
}

void TNameTable::AddColumnTitles(const QString& name, QAbstractItemView* view) {
  if (view) Put(name, view, std::make_unique<ColumnTitlesComponent>(view));
}

QObject* TNameTable::Find(const QString& name) const {
  for (const Entry& e : entries_)
    if (e.name.compare(name, Qt::CaseInsensitive) == 0) return e.object;
  return nullptr;
}

QStringList TNameTable::Names() const {
  QStringList names;
  for (const Entry& e : entries_) names << e.name;
  return names;
}

QList<TPackTarget> TNameTable::Targets() const {
  QList<TPackTarget> out;
  // A table built without an owner offers no targets at all.
  if (!owner_) return out;
  if (form_) out.push_back({formName_, formComponent_.get()});
  for (const Entry& e : entries_)
    if (e.object) out.push_back({formName_ + u'.' + e.name, e.component.get()});
  return out;
}

TTranslationRoot& ApplicationForms() {
  // One root is created on first use and shared by every caller, and it reads the table list live
  // on each call.
  static Application app;
  return app;
}
