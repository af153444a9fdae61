/*
 * Builds the language picker as a framed column: a caption label, a separator, and a list whose
 * rows a delegate paints as whole images from DrawItem. Clicks, Enter and key moves all go through
 * ListClick, which sets the bound list's language index. Binding a TLangList puts a wrapper in
 * front of its AfterLanguageSwitch handler. Every later switch then reselects the row quietly,
 * calls the handler that was there before and rewrites the caption.
 */
#include "support/widgets/LanguageChoice.h"

#include "support/LangList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace {

const QColor kCream(255, 251, 240);
constexpr int kRowHeight = 32;

class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(TLanguageChoice* picker) : QStyledItemDelegate(picker), picker_(picker) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // While no list is bound, the delegate paints nothing, not even the default row.
    if (!picker_->LanguageList()) return;
    painter->drawImage(option.rect.topLeft(),
                       picker_->DrawItem(index.row(), option.rect.size(), option.state & QStyle::State_Selected,
                                         option.state & QStyle::State_HasFocus));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Keeps the default width but makes every row 32 pixels high, which FlagFrame's 28-pixel frame
    // fits with a pixel to spare above.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }

 private:
  TLanguageChoice* picker_;
};

// The rows' list, which tells when a key has moved its current row (the
// arrows, Home, End, the page keys, typing a name's start).
class RowList : public QListWidget {
 public:
  using QListWidget::QListWidget;
  std::function<void()> MovedByKey;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Comparing the row before and after the default handling means only a key that really moved
    // to a valid row fires MovedByKey. Enter leaves the row where it was and reaches ListClick
    // through itemActivated instead.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0 && MovedByKey) MovedByKey();
  }
};

}  // namespace

TLanguageChoice::TLanguageChoice(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("LngChoice"));
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::Button));
  setPalette(p);
  resize(121, 100);

  CaptionLabel = new QLabel(this);
  CaptionLabel->setTextFormat(Qt::PlainText);
  CaptionLabel->setFixedHeight(16);
  Separator = new QFrame(this);
  Separator->setFrameShape(QFrame::HLine);
  Separator->setFrameShadow(QFrame::Raised);
  Separator->setFixedHeight(2);
  auto* rows = new RowList(this);
  List = rows;
  List->setFrameShape(QFrame::NoFrame);
  List->setUniformItemSizes(true);
  List->setItemDelegate(new RowDelegate(this));
  List->setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(2);
  layout->addWidget(CaptionLabel);
  layout->addWidget(Separator);
  layout->addWidget(List, 1);

  connect(List, &QListWidget::itemClicked, this, &TLanguageChoice::ListClick);
  connect(List, &QListWidget::itemActivated, this, &TLanguageChoice::ListClick);
  // The keyboard picks as the mouse does: a row reached by a key is
  // switched to at once, as a clicked one is.
  rows->MovedByKey = [this] { ListClick(); };
}

TLanguageChoice::~TLanguageChoice() = default;

void TLanguageChoice::SetLanguageList(TLangList* list) {
  // Binding the same list again only refills the rows. Installing the wrapper twice would make the
  // new wrapper's saved handler the old wrapper, and LanguageSwitched would then call itself round
  // without end.
  const bool rebinding = list && list == list_;
  list_ = list;
  List->clear();
  if (!list) {
    // The wrapper left on an old list keeps its own copy of the handler it found. Since list_ no
    // longer matches that list, its switches still reach that handler directly.
    saved_ = nullptr;
    return;
  }
  list->ScanLanguagePacks();
  for (int i = 0; i < list->Count(); ++i) List->addItem(list->DisplayText(i));
  if (rebinding) return;
  saved_ = list->AfterLanguageSwitch;
  // The wrapper holds a guarded pointer and its own copy of the previous handler. It forwards
  // straight to that handler when the picker is gone or is bound to another list; otherwise
  // LanguageSwitched calls the handler itself.
  list->AfterLanguageSwitch = [self = QPointer<TLanguageChoice>(this), list, saved = saved_] {
    if (self && self->list_ == list) self->LanguageSwitched();
    else if (saved) saved();
  };
}

void TLanguageChoice::LanguageSwitched() {
  if (!list_) return;
  {
    // Blocks the list's signals while the switched-to row is selected in code, so no listener of
    // the list hears of it.
    const QSignalBlocker block(List);
    List->setCurrentRow(list_->LanguageIndex());
  }
  if (saved_) saved_();
  // Here the caption gets a two-space indent, unlike the one ListClick writes.
  CaptionLabel->setText(QStringLiteral("  ") + list_->CurrentLanguageName());
}

void TLanguageChoice::ListClick() {
  if (!list_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_->SetLanguageIndex(List->currentRow());
  // list_ is a guarded pointer and can turn null while the switch runs, so it is checked again
  // before its name is read.
  if (list_) CaptionLabel->setText(list_->CurrentLanguageName());
  QApplication::restoreOverrideCursor();
  emit Clicked();
}

QRect TLanguageChoice::FlagFrame(const QRect& item) {
  // For a 32-high row at the origin: left 3, top (32 - 28) / 2 - 1 = 1, size 40 x 28.
  return {item.left() + 3, item.top() + (item.height() - 28) / 2 - 1, 40, 28};
}

QImage TLanguageChoice::DrawItem(int index, const QSize& size, bool selected, bool focused) const {
  QImage row(size, QImage::Format_ARGB32_Premultiplied);
  // The cream fill comes first, so an unbound picker or an empty size still returns a filled row.
  row.fill(kCream);
  if (!list_ || size.isEmpty()) return row;
  QPainter p(&row);
  const QRect frame = FlagFrame(QRect(QPoint(0, 0), size));
  p.setPen(Qt::white);
  // A 1-pixel stroke covers one pixel beyond the rectangle's size, so the -1 keeps the white
  // outline inside the 40 x 28 frame.
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  // For the 32-high row: the frame (3, 1, 40, 28) gives an inside of (4, 2, 38, 26), into which
  // the flag is stretched.
  const QRect inner = frame.adjusted(1, 1, -1, -1);
  if (selected) {
    QColor highlight = palette().color(QPalette::Highlight);
    // Alpha 0x30 lets the cream show through. The flag and the text are painted over the highlight
    // afterwards.
    highlight.setAlpha(0x30);
    p.fillRect(row.rect(), highlight);
  }
  // The flag bytes are decoded as BMP. A failed decode leaves the frame's inside cream.
  const QImage flag = QImage::fromData(list_->LanguageFlag(list_->LanguageCode(index)), "BMP");
  if (!flag.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(inner, flag);
  }
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setPen(Qt::black);
  // With the 38-wide inside starting at 4, the text begins at x = 4 + 38 + 8 = 50.
  const int x = inner.left() + inner.width() + 8;
  const QListWidgetItem* item = List->item(index);
  // The text box starts 8 pixels down. std::max keeps its width and height from going negative on
  // a row narrower than 50 pixels or shorter than 8.
  p.drawText(QRect(x, 8, std::max(0, size.width() - x), std::max(0, size.height() - 8)),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item ? item->text() : QString());
  if (focused) {
    // A dotted frame round the row, drawn whatever the style does with
    // focus: the rows paint all of themselves.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  }
  return row;
}
