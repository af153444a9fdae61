// The mask help balloon never stands in the user's way: Escape hides it and
// nothing else, it is placed clear of the window where the screen has room,
// clicks go through it, and a click meant for another control hides it and
// reaches that control.
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/main/BalloonHint.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

class MaskBalloon : public MainWindowTest {
 protected:
  // The window shown and active, the mask field entered by Tab: its help
  // shows.
  TfrmMain& WithHelp() {
    TfrmMain& w = Start();
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    if (!w.OptionsExpanded()) w.lbMoreClick();
    w.pcOptions->setCurrentWidget(w.tsGeneral);
    w.ckAdjustPortrait->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.ckAdjustPortrait, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.cbFilenameMask);
    EXPECT_TRUE(w.Balloon()->IsShown());
    return w;
  }
};

// Escape takes the balloon away and leaves the window, its settings and
// the focus as they were; with no balloon, Escape cancels as always.
TEST_F(MaskBalloon, EscapeHidesOnlyTheBalloon) {
  struct Case {
    const char* balloon;
    std::function<void(TfrmMain&)> show;
  } const cases[] = {
      {"mask help", [](TfrmMain&) {}},
      {"refused character", [](TfrmMain& w) { QTest::keyClick(w.cbFilenameMask, Qt::Key_Question, Qt::ShiftModifier); }},
      {"mask help by F1", [](TfrmMain& w) {
         w.Balloon()->HideBalloon();
         QTest::keyClick(w.cbFilenameMask, Qt::Key_F1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balloon);
    TfrmMain& w = WithHelp();
    int closed = 0;
    QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
    TfrmMain::SetComboText(w.cbFilenameMask, "%F_web");
    c.show(w);
    ASSERT_TRUE(w.Balloon()->IsShown());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.Balloon()->IsShown());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(QApplication::focusWidget(), w.cbFilenameMask);
    EXPECT_EQ(w.cbFilenameMask->currentText(), "%F_web");

    // The next Escape is the window's again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.isVisible());
  }
}

// Clicks pass through the balloon's body to what lies below; only its
// close button takes them, and that sits over the balloon's own corner.
TEST_F(MaskBalloon, OnlyTheCloseButtonTakesClicks) {
  TfrmMain& w = WithHelp();
  TBalloonHint& b = *w.Balloon();
  EXPECT_TRUE(b.windowFlags() & Qt::WindowTransparentForInput);
  ASSERT_NE(b.windowHandle(), nullptr);
  EXPECT_TRUE(b.windowHandle()->flags() & Qt::WindowTransparentForInput);
  EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
  QWidget* close = b.CloseButton();
  ASSERT_TRUE(close->isVisible());
  EXPECT_TRUE(close->isWindow());
  EXPECT_FALSE(close->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(b.frameGeometry().contains(close->frameGeometry())) << close->x() << "," << close->y();
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(b.IsShown());
  EXPECT_FALSE(close->isVisible());
  // Closing it leaves the focus in the field.
  EXPECT_EQ(QApplication::focusWidget(), w.cbFilenameMask);
}

// Where the user clicks next while the help shows: a click meant for
// another control hides the balloon and that control gets it, so what is
// typed next goes there and not into the mask.
TEST_F(MaskBalloon, AClickElsewhereHidesItAndReachesItsControl) {
  struct Case {
    const char* where;
    std::function<QWidget*(TfrmMain&)> target;
    bool stays;
    std::function<QWidget*(TfrmMain&)> focus;  // null: the mask keeps it
  } const cases[] = {
      {"destination", [](TfrmMain& w) -> QWidget* { return w.cbFolder->lineEdit(); }, false,
       [](TfrmMain& w) -> QWidget* { return w.cbFolder; }},
      {"width", [](TfrmMain& w) -> QWidget* { return w.edWidth; }, false,
       [](TfrmMain& w) -> QWidget* { return w.edWidth; }},
      {"a label", [](TfrmMain& w) -> QWidget* { return w.lbResolution; }, false, nullptr},
      {"the banner", [](TfrmMain& w) -> QWidget* { return w.imBannerBg; }, false, nullptr},
      {"the mask field", [](TfrmMain& w) -> QWidget* { return w.cbFilenameMask->lineEdit(); }, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TfrmMain& w = WithHelp();
    const QString mask = w.cbFilenameMask->currentText();
    QWidget* target = c.target(w);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    EXPECT_EQ(w.Balloon()->IsShown(), c.stays);
    QWidget* focus = c.focus ? c.focus(w) : w.cbFilenameMask;
    EXPECT_EQ(QApplication::focusWidget(), focus);
    if (c.focus) {
      QTest::keyClicks(QApplication::focusWidget(), "out");
      EXPECT_EQ(w.cbFilenameMask->currentText(), mask);
    }
    w.close();
  }
  // The help button shows and hides the help itself: a click on it is its own.
  TfrmMain& w = WithHelp();
  QTest::mouseClick(w.btMaskHelp, Qt::LeftButton);
  EXPECT_FALSE(w.Balloon()->IsShown());
  QTest::mouseClick(w.btMaskHelp, Qt::LeftButton);
  EXPECT_TRUE(w.Balloon()->IsShown());
}

// The help goes beside the window where the screen has room for it, and
// otherwise where it covers the least of the window.
TEST_F(MaskBalloon, PlacedClearOfTheWindow) {
  TfrmMain& w = Start();
  w.show();
  QWidget* anchor = w.cbFilenameMask;
  const QRect screen = w.screen()->availableGeometry();
  const QSize size(200, 150);
  const int anchorY = anchor->mapToGlobal(QPoint(0, 0)).y();
  struct Case {
    const char* room;
    QRect window;
    QPoint expected;
  } const cases[] = {
      {"right", QRect(screen.left() + 10, screen.top(), 300, screen.height()), {screen.left() + 10 + 300 + 4, anchorY}},
      {"left", QRect(screen.right() - 310, screen.top(), 300, screen.height()),
       {screen.right() - 310 - 4 - 200, anchorY}},
  };
  for (const Case& c : cases) {
    const QPoint p = BalloonPositionClearOf(anchor, c.window, size);
    EXPECT_EQ(p.x(), c.expected.x()) << c.room;
    EXPECT_FALSE(QRect(p, size).intersects(c.window)) << c.room;
    EXPECT_TRUE(screen.contains(QRect(p, size))) << c.room;
  }
  // Only below has room.
  const QRect top(screen.left(), screen.top(), screen.width(), screen.height() - 160);
  const QPoint below = BalloonPositionClearOf(anchor, top, size);
  EXPECT_FALSE(QRect(below, size).intersects(top));
  // No room anywhere: on the screen, over the least of the window.
  const QRect all = screen.adjusted(40, 0, -60, 0);
  const QPoint least = BalloonPositionClearOf(anchor, all, size);
  EXPECT_TRUE(screen.contains(QRect(least, size)));
  EXPECT_EQ(least.x(), screen.right() + 1 - 200);
  EXPECT_EQ(QRect(least, size).intersected(all).width(), 200 - 60);
}

}  // namespace
