#include "ui/main/BalloonHint.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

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

QPoint BalloonPositionClearOf(const QWidget* anchor, const QRect& avoid, const QSize& size) {
  constexpr int kGap = 4;
  QScreen* screen = anchor ? anchor->screen() : nullptr;
  const QRect room =
      screen ? screen->availableGeometry() : QRect(avoid.topLeft() - QPoint(10000, 10000), QSize(20000, 20000));
  const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) : avoid.topLeft();
  auto clamp = [&](QPoint p) {
    p.setX(std::max(room.left(), std::min(p.x(), room.right() + 1 - size.width())));
    p.setY(std::max(room.top(), std::min(p.y(), room.bottom() + 1 - size.height())));
    return p;
  };
  // Right, left, below, above: each kept on the screen along the side it
  // runs on; the first that covers nothing of `avoid` wins.
  const QPoint candidates[] = {
      clamp({avoid.right() + 1 + kGap, at.y()}),
      clamp({avoid.left() - kGap - size.width(), at.y()}),
      clamp({at.x(), avoid.bottom() + 1 + kGap}),
      clamp({at.x(), avoid.top() - kGap - size.height()}),
  };
  auto covered = [&](const QPoint& p) {
    const QRect r = QRect(p, size).intersected(avoid);
    return r.isEmpty() ? 0LL : qint64(r.width()) * r.height();
  };
  QPoint best = candidates[0];
  for (const QPoint& p : candidates)
    if (covered(p) < covered(best)) best = p;
  return best;
}

TBalloonHint::TBalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput),
      headerLabel_(new QLabel(this)),
      textLabel_(new QLabel(this)),
      closeRoom_(new QWidget(this)),
      close_(new QToolButton(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  QFont bold = headerLabel_->font();
  bold.setBold(true);
  headerLabel_->setFont(bold);
  // The close button alone takes clicks: a window of its own, over the
  // corner the layout keeps free for it.
  close_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  close_->setAttribute(Qt::WA_ShowWithoutActivating);
  close_->setObjectName(QStringLiteral("BalloonClose"));
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setAutoRaise(true);
  close_->setAutoFillBackground(true);
  close_->setBackgroundRole(QPalette::ToolTipBase);
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close_->adjustSize();
  closeRoom_->setFixedSize(close_->size());
  connect(close_, &QToolButton::clicked, this, &TBalloonHint::HideBalloon);
  auto* grid = new QGridLayout(this);
  grid->addWidget(headerLabel_, 0, 0);
  grid->addWidget(closeRoom_, 0, 1, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(textLabel_, 1, 0, 1, 2);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TBalloonHint::HideBalloon);
}

TBalloonHint::~TBalloonHint() {
  if (watching_) qApp->removeEventFilter(this);
}

void TBalloonHint::Show(QWidget* anchor, const QString& header, const QString& text, bool closeButton,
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
  closeRoom_->setVisible(closeButton);
  adjustSize();
  timer_.stop();
  if (timeoutMs > 0) timer_.start(timeoutMs);
  if (!watching_) {
    // Presses anywhere in the program, to hide the balloon on one that is
    // meant for something else.
    qApp->installEventFilter(this);
    watching_ = true;
  }
}

void TBalloonHint::ShowOn(QWidget* anchor, const QString& header, const QString& text, bool closeButton,
                          int timeoutMs) {
  Show(anchor, header, text, closeButton, timeoutMs);
  if (anchor) move(BalloonPosition(anchor, size()));
  Present();
}

void TBalloonHint::ShowBeside(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text,
                              bool closeButton, int timeoutMs) {
  Show(anchor, header, text, closeButton, timeoutMs);
  move(BalloonPositionBeside(anchor, avoid, size()));
  Present();
}

void TBalloonHint::ShowClearOf(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text,
                               bool closeButton, int timeoutMs) {
  Show(anchor, header, text, closeButton, timeoutMs);
  move(BalloonPositionClearOf(anchor, avoid, size()));
  Present();
}

void TBalloonHint::Present() {
  shown_ = true;
  show();
  raise();
  PassClicksThrough();
  PlaceCloseButton();
}

void TBalloonHint::PassClicksThrough() {
  // The window system learns that clicks go through only from a change of
  // the flag on the window that exists: given before, it is not passed on.
  // The balloon's window is made anew when it is shown again after a hide,
  // and a new window takes clicks until it is told too.
  QWindow* w = windowHandle();
  if (!w || w->winId() == passThroughWindow_) return;
  w->setFlag(Qt::WindowTransparentForInput, false);
  w->setFlag(Qt::WindowTransparentForInput, true);
  passThroughWindow_ = w->winId();
}

void TBalloonHint::HideBalloon() {
  timer_.stop();
  shown_ = false;
  if (watching_) {
    qApp->removeEventFilter(this);
    watching_ = false;
  }
  close_->hide();
  hide();
}

void TBalloonHint::KeepOnClicksIn(QList<QWidget*> widgets) {
  keepOn_.clear();
  for (QWidget* w : widgets) keepOn_ << w;
}

QWidget* TBalloonHint::CloseButton() const { return close_; }

void TBalloonHint::PlaceCloseButton() {
  if (!shown_ || !closeButton_) {
    close_->hide();
    return;
  }
  close_->setGeometry(QRect(mapToGlobal(closeRoom_->pos()), closeRoom_->size()));
  close_->show();
  close_->raise();
}

void TBalloonHint::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  if (close_->isVisible()) PlaceCloseButton();
}

void TBalloonHint::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (close_->isVisible()) PlaceCloseButton();
}

bool TBalloonHint::KeepsOnPress(QWidget* target) const {
  // The anchor and what belongs to it, its drop-down list included (a
  // window of its own, but the box's child).
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (w == close_ || w == anchor_) return true;
    for (const QPointer<QWidget>& keep : keepOn_)
      if (keep && w == keep) return true;
  }
  return false;
}

bool TBalloonHint::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!shown_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) ||
      !watched->isWidgetType())
    return false;
  // A press that its widget leaves alone is passed on to the widget's
  // parents as a copy with the same time and place: only the widget that
  // got it first says where it was meant to go.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const TPress press{mouse->timestamp(), mouse->globalPosition().toPoint(), type};
  if (press == lastPress_) return false;
  lastPress_ = press;
  if (!KeepsOnPress(static_cast<QWidget*>(watched))) HideBalloon();
  return false;
}
