#pragma once
// TBalloonHint: a small pop-up beside a control with an optional header,
// a text and an optional close button; it stays until hidden or, with a
// display time, hides itself after that many milliseconds. Used for the
// name-mask help, the resize-policy descriptions and the warning about
// characters a file name cannot hold.
//
// A text with TAB characters is shown in two columns: what each line holds
// before its first TAB in the first, the rest in the second (the mask help
// lists each tag beside its meaning); CR LF and LF both break lines.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QToolButton;

// The rich text that shows `text` in its two TAB columns.
QString BalloonColumnsHtml(const QString& text);
// Where a balloon of `size` goes beside `anchor`: below it, kept on the
// anchor's screen.
QPoint BalloonPosition(const QWidget* anchor, const QSize& size);
// Where a balloon of `size` goes beside `avoid` (global coordinates: an open
// drop-down list it must not hide under): right of it, else left of it,
// else below or above it, kept on `anchor`'s screen.
QPoint BalloonPositionBeside(const QWidget* anchor, const QRect& avoid, const QSize& size);

class TBalloonHint : public QFrame {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* parent = nullptr);

  // Shows the balloon below `anchor` (replacing what it showed before).
  // `timeoutMs` 0 means no time limit.
  void ShowOn(QWidget* anchor, const QString& header, const QString& text, bool closeButton, int timeoutMs);
  // The same, placed beside `avoid` (global coordinates) instead of below
  // the anchor, and raised above it.
  void ShowBeside(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text, bool closeButton,
                  int timeoutMs);
  void HideBalloon();

  bool IsShown() const { return shown_; }
  QWidget* Anchor() const { return anchor_; }
  const QString& Header() const { return header_; }
  const QString& Text() const { return text_; }
  bool HasCloseButton() const { return closeButton_; }
  int Timeout() const { return timeoutMs_; }

 private:
  QLabel* headerLabel_;
  QLabel* textLabel_;
  QToolButton* close_;
  QTimer timer_;
  QPointer<QWidget> anchor_;
  QString header_;
  QString text_;
  bool closeButton_ = false;
  int timeoutMs_ = 0;
  bool shown_ = false;
};
