#include "ui/main/BalloonHint.h"

#include <QGridLayout>
#include <QScreen>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

QString BalloonColumnsHtml(const QString& text) {
  // Each line is a row: the text before its first TAB in the first column,
  // the rest in the second; a line without TAB spans both. Blanks are kept
  // as written, so an indented line stays indented.
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (lines.startsWith(u'\n')) lines.remove(0, 1);
  while (lines.endsWith(u'\n')) lines.chop(1);
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
  const QString cell = QStringLiteral("<td style=\"white-space:pre; padding-right:12px\">");
  for (const QString& line : lines.split(u'\n')) {
    const qsizetype tab = line.indexOf(u'\t');
    html += QStringLiteral("<tr>");
    if (tab < 0) {
      html += QStringLiteral("<td colspan=\"2\" style=\"white-space:pre\">") +
              (line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped()) + QStringLiteral("</td>");
    } else {
      html += cell + line.left(tab).toHtmlEscaped() + QStringLiteral("</td>") + cell +
              line.mid(tab + 1).replace(u'\t', u' ').toHtmlEscaped() + QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

QPoint BalloonPosition(const QWidget* anchor, const QSize& size) {
  // Below the anchor, a little in from its left edge; moved up above the
  // anchor or to the left when the screen ends first.
  const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 4, anchor->height()));
  QScreen* screen = anchor->screen();
  if (!screen) return below;
  const QRect room = screen->availableGeometry();
  QPoint p = below;
  if (p.y() + size.height() > room.bottom()) p.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
  if (p.x() + size.width() > room.right()) p.setX(room.right() - size.width());
  p.setX(std::max(p.x(), room.left()));
  p.setY(std::max(p.y(), room.top()));
  return p;
}

QPoint BalloonPositionBeside(const QWidget* anchor, const QRect& avoid, const QSize& size) {
  constexpr int kGap = 4;
  QScreen* screen = anchor ? anchor->screen() : nullptr;
  const QRect room = screen ? screen->availableGeometry() : QRect(avoid.topLeft() - QPoint(10000, 10000), QSize(20000, 20000));
  auto clampY = [&](int y) { return std::max(room.top(), std::min(y, room.bottom() + 1 - size.height())); };
  auto clampX = [&](int x) { return std::max(room.left(), std::min(x, room.right() + 1 - size.width())); };
  if (avoid.right() + kGap + size.width() <= room.right() + 1) return {avoid.right() + 1 + kGap, clampY(avoid.top())};
  if (avoid.left() - kGap - size.width() >= room.left()) return {avoid.left() - kGap - size.width(), clampY(avoid.top())};
  if (avoid.bottom() + kGap + size.height() <= room.bottom() + 1) return {clampX(avoid.left()), avoid.bottom() + 1 + kGap};
  return {clampX(avoid.left()), std::max(room.top(), avoid.top() - kGap - size.height())};
}

TBalloonHint::TBalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint),
      headerLabel_(new QLabel(this)),
      textLabel_(new QLabel(this)),
      close_(new QToolButton(this)) {
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  QFont bold = headerLabel_->font();
  bold.setBold(true);
  headerLabel_->setFont(bold);
  close_->setAutoRaise(true);
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(close_, &QToolButton::clicked, this, &TBalloonHint::HideBalloon);
  auto* grid = new QGridLayout(this);
  grid->addWidget(headerLabel_, 0, 0);
  grid->addWidget(close_, 0, 1, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(textLabel_, 1, 0, 1, 2);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TBalloonHint::HideBalloon);
}

void TBalloonHint::ShowOn(QWidget* anchor, const QString& header, const QString& text, bool closeButton,
                          int timeoutMs) {
  anchor_ = anchor;
  header_ = header;
  text_ = text;
  closeButton_ = closeButton;
  timeoutMs_ = timeoutMs;
  headerLabel_->setText(header);
  headerLabel_->setVisible(!header.isEmpty());
  const bool columns = text.contains(u'\t');
  textLabel_->setTextFormat(columns ? Qt::RichText : Qt::PlainText);
  textLabel_->setText(columns ? BalloonColumnsHtml(text) : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
  close_->setVisible(closeButton);
  adjustSize();
  if (anchor) move(BalloonPosition(anchor, size()));
  shown_ = true;
  show();
  raise();
  timer_.stop();
  if (timeoutMs > 0) timer_.start(timeoutMs);
}

void TBalloonHint::ShowBeside(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text,
                              bool closeButton, int timeoutMs) {
  ShowOn(anchor, header, text, closeButton, timeoutMs);
  move(BalloonPositionBeside(anchor, avoid, size()));
  raise();
}

void TBalloonHint::HideBalloon() {
  timer_.stop();
  shown_ = false;
  hide();
}
