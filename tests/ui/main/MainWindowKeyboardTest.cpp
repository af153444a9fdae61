// The main window by keyboard alone: every enabled control is reached by
// Tab, the option pages fold and unfold from the keyboard, Enter on a flat
// button acts on that button, and the mask help comes on entering its field
// or on F1.
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/main/BalloonHint.h"

#include <QApplication>
#include <QSet>
#include <QTest>

namespace {

class Keyboard : public MainWindowTest {
 protected:
  // The window shown and active, so the focus and the keys reach it.
  TfrmMain& Shown() {
    TfrmMain& w = Start();
    w.SetProfileEditingEnabled(true);
    w.SetSettingsDialog([] {});
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }
  // The controls Tab visits from `start` until it comes back.
  static QList<QWidget*> TabWalk(QWidget* start) {
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget*> seen;
    for (int i = 0; i < 100; ++i) {
      QWidget* f = QApplication::focusWidget();
      if (!f || seen.contains(f)) break;
      seen << f;
      QTest::keyClick(f, Qt::Key_Tab);
    }
    return seen;
  }
};

TEST_F(Keyboard, TabReachesEveryEnabledControl) {
  TfrmMain& w = Shown();
  // Save and Delete need a profile that can be saved and deleted.
  TfrmMain::SetComboText(w.cbProfile, QStringLiteral("Holiday"));
  w.cbProfileChange();
  w.btSaveProfile->setEnabled(true);
  w.btDeleteProfile->setEnabled(true);
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.ckWatermark->setChecked(true);
  w.ckAddBorder->setChecked(true);

  for (QWidget* page : {w.tsGeneral, w.tsEffects, w.tsMisc}) {
    w.pcOptions->setCurrentWidget(page);
    const QList<QWidget*> walk = TabWalk(w.cbProfile);
    struct Case {
      const char* name;
      QWidget* control;
      bool onPage;  // only while its page is shown
    } const cases[] = {
        {"cbProfile", w.cbProfile, false},         {"btSaveProfile", w.btSaveProfile, false},
        {"btDeleteProfile", w.btDeleteProfile, false}, {"edWidth", w.edWidth, false},
        {"edHeight", w.edHeight, false},           {"cbResUnit", w.cbResUnit, false},
        {"lbMore", w.lbMore, false},               {"pcOptions", w.pcOptions->tabBar(), false},
        {"cbFiltering", w.cbFiltering, true},      {"cbFormat", w.cbFormat, true},
        {"ckKeepAspectRatio", w.ckKeepAspectRatio, true}, {"cbFilenameMask", w.cbFilenameMask, true},
        {"btMaskHelp", w.btMaskHelp, true},        {"ckWatermark", w.ckWatermark, true},
        {"ckSepia", w.ckSepia, true},              {"ckAddBorder", w.ckAddBorder, true},
        {"cbResizeMode", w.cbResizeMode, true},    {"ckKeepFileDate", w.ckKeepFileDate, true},
        {"cbAction", w.cbAction, false},           {"cbFolder", w.cbFolder, false},
        {"btBrowse", w.btBrowse, false},           {"ckDefaultSettings", w.ckDefaultSettings, false},
        {"btOk", w.btOk, false},                   {"btCancel", w.btCancel, false},
    };
    for (const Case& c : cases) {
      if (c.onPage && !page->isAncestorOf(c.control)) continue;
      EXPECT_TRUE(walk.contains(c.control)) << c.name << " on " << page->objectName().toStdString();
    }
    // Nothing hidden or disabled is visited.
    for (QWidget* f : walk) EXPECT_TRUE(f->isVisible() && f->isEnabled()) << f->objectName().toStdString();
    // The bottom row in the order it is read.
    const qsizetype settings = walk.indexOf(w.btSettings);
    ASSERT_GE(settings, 0);
    EXPECT_EQ(walk.mid(settings, 4), QList<QWidget*>({w.btSettings, w.ckDefaultSettings, w.btOk, w.btCancel}));
  }
}

TEST_F(Keyboard, TheOptionPagesFoldByKeyboard) {
  TfrmMain& w = Shown();
  if (w.OptionsExpanded()) w.lbMoreClick();
  ASSERT_FALSE(w.pcOptions->isVisible());
  EXPECT_EQ(w.lbMore->text(), QStringLiteral("&More..."));
  EXPECT_NE(w.lbMore->focusPolicy() & Qt::TabFocus, 0);

  struct Case {
    const char* how;
    std::function<void()> press;
  } const cases[] = {
      // Through the window system, as a user's key comes, so the window's
      // shortcuts see it.
      {"mnemonic", [&] {
         QTest::keyClick(w.windowHandle(), w.OptionsExpanded() ? Qt::Key_L : Qt::Key_M, Qt::AltModifier);
       }},
      {"mnemonic again", [&] {
         QTest::keyClick(w.windowHandle(), w.OptionsExpanded() ? Qt::Key_L : Qt::Key_M, Qt::AltModifier);
       }},
      {"space", [&] {
         w.lbMore->setFocus(Qt::TabFocusReason);
         QTest::keyClick(w.lbMore, Qt::Key_Space);
       }},
      {"enter", [&] {
         w.lbMore->setFocus(Qt::TabFocusReason);
         QTest::keyClick(w.lbMore, Qt::Key_Return);
       }},
  };
  for (const Case& c : cases) {
    const bool before = w.OptionsExpanded();
    c.press();
    // A mnemonic presses its button the way a click looks: a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.OptionsExpanded() != before; })) << c.how;
    EXPECT_EQ(w.pcOptions->isVisible(), w.OptionsExpanded()) << c.how;
    EXPECT_EQ(w.lbMore->text(), w.OptionsExpanded() ? QStringLiteral("&Less...") : QStringLiteral("&More..."))
        << c.how;
  }
  // Enter on the fold folds; it does not start the batch.
  EXPECT_EQ(starts_, 0);
}

TEST_F(Keyboard, EnterOnAFlatButtonPressesItNotOk) {
  TfrmMain& w = Shown();
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.pcOptions->setCurrentWidget(w.tsGeneral);
  w.btMaskHelp->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.btMaskHelp, Qt::Key_Return);
  EXPECT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(starts_, 0);
  // Elsewhere Enter still presses OK.
  w.edWidth->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.edWidth, Qt::Key_Return);
  EXPECT_EQ(starts_, 1);
}

// The mask help: entering the field shows it, leaving hides it, F1 shows
// it again while the field has the focus.
TEST_F(Keyboard, MaskHelpOnEnteringTheFieldAndOnF1) {
  TfrmMain& w = Shown();
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.pcOptions->setCurrentWidget(w.tsGeneral);
  w.ckAdjustPortrait->setFocus(Qt::TabFocusReason);
  ASSERT_FALSE(w.Balloon()->IsShown());

  QTest::keyClick(w.ckAdjustPortrait, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w.cbFilenameMask);
  EXPECT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Header(), QStringLiteral("Build output filename using these tags"));

  QTest::keyClick(w.cbFilenameMask, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(w.Balloon()->IsShown());

  w.cbFilenameMask->setFocus(Qt::TabFocusReason);
  w.Balloon()->HideBalloon();
  const QString mask = w.cbFilenameMask->currentText();
  QTest::keyClick(w.cbFilenameMask, Qt::Key_F1);
  EXPECT_TRUE(w.Balloon()->IsShown());
  // F1 is the help's own key: nothing is typed.
  EXPECT_EQ(w.cbFilenameMask->currentText(), mask);

  // A refused character typed into the box itself is dropped.
  QTest::keyClick(w.cbFilenameMask, Qt::Key_Question, Qt::ShiftModifier);
  EXPECT_FALSE(w.cbFilenameMask->currentText().contains(u'?'));
}

}  // namespace
