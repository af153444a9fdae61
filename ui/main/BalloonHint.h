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
//
// A balloon never takes what is meant for a control: it never has the
// focus, a click on it goes through to what lies below (only its close
// button takes clicks: it is a small window of its own over the balloon's
// corner), and any mouse press outside its anchor (and the anchor's open
// list), its close button and the controls named by KeepOnClicksIn hides
// it.
#include <QFrame>
#include <QList>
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
// Where a balloon of `size` about `anchor` goes so that it covers nothing
// of `avoid` (global coordinates: the anchor's window): right of it at the
// anchor's height, else left of it, else below or above it at the anchor's
// left; when the screen has room for none of these, the place on the
// screen that covers the least of `avoid`.
QPoint BalloonPositionClearOf(const QWidget* anchor, const QRect& avoid, const QSize& size);

class TBalloonHint : public QFrame {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* parent = nullptr);
  ~TBalloonHint() override;

  // Shows the balloon below `anchor` (replacing what it showed before).
  // `timeoutMs` 0 means no time limit.
  void ShowOn(QWidget* anchor, const QString& header, const QString& text, bool closeButton, int timeoutMs);
  // The same, placed beside `avoid` (global coordinates) instead of below
  // the anchor, and raised above it.
  void ShowBeside(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text, bool closeButton,
                  int timeoutMs);
  // The same, placed clear of `avoid` (BalloonPositionClearOf).
  void ShowClearOf(QWidget* anchor, const QRect& avoid, const QString& header, const QString& text,
                   bool closeButton, int timeoutMs);
  void HideBalloon();
  // Presses on these (a button that shows and hides the balloon itself)
  // leave the balloon to them.
  void KeepOnClicksIn(QList<QWidget*> widgets);
  // The close button, a window of its own (null geometry while hidden).
  QWidget* CloseButton() const;

  bool IsShown() const { return shown_; }
  QWidget* Anchor() const { return anchor_; }
  const QString& Header() const { return header_; }
  const QString& Text() const { return text_; }
  bool HasCloseButton() const { return closeButton_; }
  int Timeout() const { return timeoutMs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The press at `target` is one the balloon leaves alone.
  bool KeepsOnPress(QWidget* target) const;
  void PlaceCloseButton();
  // Shows the balloon as placed, clicks passing through it.
  void Present();
  // Tells the window system that clicks go through the balloon's window,
  // once for each window the balloon gets.
  void PassClicksThrough();
  void Show(QWidget* anchor, const QString& header, const QString& text, bool closeButton, int timeoutMs);

  QLabel* headerLabel_;
  QLabel* textLabel_;
  // Holds the close button's room in the layout; the button lies over it.
  QWidget* closeRoom_;
  QToolButton* close_;
  QList<QPointer<QWidget>> keepOn_;
  bool watching_ = false;
  WId passThroughWindow_ = 0;  // the window last told to pass clicks through
  struct TPress {
    quint64 time = 0;
    QPoint at;
    int type = 0;
    bool operator==(const TPress&) const = default;
  } lastPress_;
  QTimer timer_;
  QPointer<QWidget> anchor_;
  QString header_;
  QString text_;
  bool closeButton_ = false;
  int timeoutMs_ = 0;
  bool shown_ = false;
};
