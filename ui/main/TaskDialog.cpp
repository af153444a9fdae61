/*
 * Builds the task dialog as one grid: the icon spans the title and content rows on the left, the
 * command links stack under the content, and a bottom row holds the verification box, a stretch
 * and the push buttons. Each added answer connects its click to done() with its result and is
 * recorded in answers_, which SetDefaultResult searches to pick the default and focused answer.
 * The icon, content and check box start hidden and appear once a setter gives them something to
 * show.
 */
#include "ui/main/TaskDialog.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// A command link that shows when it has the keyboard focus: links are flat,
// and a flat button's focus is drawn by its panel, which many styles draw
// only under the mouse.
//
// Its note's last line gets a few pixels more than the line heights add up
// to: on a scaled screen the rounded heights cut off what hangs below the
// line, such as an underscore.
class TFocusCommandLink : public QCommandLinkButton {
 public:
  using QCommandLinkButton::QCommandLinkButton;

  // Added to both the size hint and the height for a width, so the layout reserves the same slack
  // whichever one it asks.
  static constexpr int kNoteSlack = 4;
  QSize sizeHint() const override { return QCommandLinkButton::sizeHint() + QSize(0, kNoteSlack); }
  int heightForWidth(int width) const override { return QCommandLinkButton::heightForWidth(width) + kNoteSlack; }

 protected:
  // The focus frame is painted after the base painting so it lies on top, inset one pixel from the
  // edge.
  void paintEvent(QPaintEvent* event) override {
    QCommandLinkButton::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = rect().adjusted(1, 1, -1, -1);
    o.backgroundColor = palette().color(QPalette::Button);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, o);
  }
};

}  // namespace

// Keeps the parent's font but at 9 points; without a parent, the application's default font is
// used.
QFont CommandLinkNoteFont(const QWidget* parent) {
  // As the command link sets it for its note.
  QFont f = parent ? parent->font() : QFont();
  f.setPointSizeF(9.0);
  return f;
}

TTaskDialog::TTaskDialog(QWidget* parent)
    : QDialog(parent),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      content_(new QLabel(this)),
      verify_(new QCheckBox(this)) {
  setObjectName(QStringLiteral("TaskDlg"));
  // Only these window hints are set; the close box rejects the dialog, and QDialog's rejected
  // result is 0, the same as kTaskCancelled.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  QFont f = title_->font();
  // The instruction is 1.25 times the dialog's font size, e.g. 9 points become 11.25.
  f.setPointSizeF(f.pointSizeF() * 1.25);
  title_->setFont(f);
  QPalette p = title_->palette();
  p.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
  title_->setPalette(p);

  content_->setObjectName(QStringLiteral("content"));
  content_->setTextFormat(Qt::PlainText);
  content_->setWordWrap(true);
  // Mouse selection lets the user copy the content text.
  content_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content_->hide();

  icon_->hide();
  verify_->setObjectName(QStringLiteral("verification"));
  verify_->hide();

  auto* grid = new QGridLayout(this);
  // SetMinimumSize keeps the dialog from shrinking below what the wrapped labels and the links
  // need.
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(title_, 0, 1);
  grid->addWidget(content_, 1, 1);
  links_ = new QVBoxLayout;
  grid->addLayout(links_, 2, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(verify_);
  bottom->addStretch();
  buttons_ = new QHBoxLayout;
  bottom->addLayout(buttons_);
  // The bottom row spans both columns, so the check box starts under the icon column.
  grid->addLayout(bottom, 3, 0, 1, 2);
  // Only the text column stretches, so the icon column stays as wide as the icon.
  grid->setColumnStretch(1, 1);
}

void TTaskDialog::SetIcon(TMsgIcon icon) {
  // The initial value is used only if no case matches; None hides the icon and returns before any
  // pixmap is set.
  QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
  switch (icon) {
    case TMsgIcon::None: icon_->hide(); return;
    case TMsgIcon::Information: sp = QStyle::SP_MessageBoxInformation; break;
    case TMsgIcon::Warning: sp = QStyle::SP_MessageBoxWarning; break;
    case TMsgIcon::Question: sp = QStyle::SP_MessageBoxQuestion; break;
    case TMsgIcon::Error: sp = QStyle::SP_MessageBoxCritical; break;
  }
  // The size follows the style's message-box icon metric, so the icon matches QMessageBox's on the
  // same style.
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(size, size));
  icon_->show();
}

void TTaskDialog::SetInstruction(const QString& text) { title_->setText(text); }

void TTaskDialog::SetContent(const QString& text) {
  content_->setText(text);
  content_->setVisible(!text.isEmpty());
}

QAbstractButton* TTaskDialog::AddCommandLink(int result, const QString& caption, const QString& note) {
  auto* link = new TFocusCommandLink(caption, note, this);
  // Each kind is numbered from 1 in the order added, giving link1, link2, ...
  link->setObjectName(QStringLiteral("link%1").arg(++linkCount_));
  // The result is captured by value and becomes what exec() returns when this link is clicked.
  connect(link, &QCommandLinkButton::clicked, this, [this, result] { done(result); });
  links_->addWidget(link);
  answers_.append({result, link});
  return link;
}

QAbstractButton* TTaskDialog::AddButton(int result, const QString& caption) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QStringLiteral("button%1").arg(++buttonCount_));
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
  buttons_->addWidget(button);
  answers_.append({result, button});
  return button;
}

void TTaskDialog::SetVerification(const QString& text, bool checked) {
  verify_->setText(text);
  verify_->setChecked(checked);
  verify_->setVisible(!text.isEmpty());
}

QAbstractButton* TTaskDialog::Answer(int result) const {
  // When results repeat, the first answer added with that result is found.
  for (const auto& [r, button] : answers_)
    if (r == result) return button;
  return nullptr;
}

void TTaskDialog::SetDefaultResult(int result) {
  QAbstractButton* button = Answer(result);
  // An unknown result leaves the default and the focus as they were.
  if (!button) return;
  // The cast succeeds for command links too, since QCommandLinkButton derives from QPushButton.
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setDefault(true);
  button->setFocus();
}

bool TTaskDialog::VerificationChecked() const { return verify_->isChecked(); }
