#include "ui/main/BalloonHint.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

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
  textLabel_->setTextFormat(Qt::PlainText);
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
  // The texts are built with CR LF and TAB breaks; a label wants plain LF.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\t', QStringLiteral("    "));
  textLabel_->setText(shown.trimmed());
  close_->setVisible(closeButton);
  adjustSize();
  if (anchor) move(anchor->mapToGlobal(QPoint(anchor->width() / 4, anchor->height())));
  shown_ = true;
  show();
  raise();
  timer_.stop();
  if (timeoutMs > 0) timer_.start(timeoutMs);
}

void TBalloonHint::HideBalloon() {
  timer_.stop();
  shown_ = false;
  hide();
}
