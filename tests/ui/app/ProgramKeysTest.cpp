// Enter in the program's windows: on a focused button it presses that
// button, in every window and dialog; on any other control it presses the
// window's default button.
#include "tests/ui/app/ProgramFixture.h"

#include "support/widgets/BrowseFolder.h"
#include "ui/app/Program.h"
#include "ui/batch/BatchSummary.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/batch/ProgressWindow.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/FileVersionsDialog.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/WatermarkDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TaskDialog.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

struct TWindowCase {
  const char* name;
  QWidget* window;
  // The button Enter presses from a control that is no button; null: the
  // window has none.
  QAbstractButton* defaultButton;
};

// The buttons a user can reach with Tab: push and tool buttons of the
// window itself (not the inner arrows of tab bars and spin boxes).
QList<QAbstractButton*> KeyboardButtons(QWidget* window) {
  QList<QAbstractButton*> buttons;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
    if (!(b->focusPolicy() & Qt::TabFocus) || b->window() != window) continue;
    if (qobject_cast<QTabBar*>(b->parentWidget()) || qobject_cast<QAbstractSpinBox*>(b->parentWidget())) continue;
    buttons << b;
  }
  return buttons;
}

// Shows the page that holds `w`, and `w` itself.
void Uncover(QWidget* w) {
  for (QWidget* child = w; child && !child->isWindow(); child = child->parentWidget()) {
    if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget())) stack->setCurrentWidget(child);
    child->setVisible(true);
    child->setEnabled(true);
  }
}

// A control of the window that leaves Enter to the window: a one-line
// field, a check box or a list.
QWidget* PlainControl(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QAbstractItemView*>(w)) return w;
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !qobject_cast<QComboBox*>(edit->parentWidget()) &&
                                                    !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
      return w;
  }
  return nullptr;
}

QString Name(const QAbstractButton* b) {
  return b->objectName().isEmpty() ? b->text() + b->toolTip() : b->objectName();
}

void Activate(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST_F(Program, EnterPressesTheFocusedButtonInEveryWindow) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  StartActivated({Path("pics")});
  ASSERT_FALSE(program_->Ended());
  TfrmMain& main = *program_->Main();
  if (!main.OptionsExpanded()) main.lbMoreClick();
  TfrmProgress& progress = *program_->Progress();
  TBatchSummary summary;
  summary.StatusText = "1 image processed in 00:00:01.";
  progress.ShowSummary(summary, 0);
  TDialogs& dialogs = *program_->Dialogs();
  TfrmOverwrite& overwrite = *program_->Overwrite();

  // Made for each question: one of each kind here, as the program makes
  // them (the overwrite question's links, the update and defaults
  // questions' buttons).
  TTaskDialog links;
  for (int i = 1; i <= 3; ++i) links.AddCommandLink(100 + i, QString("Answer %1").arg(i), "note");
  links.SetVerification("Apply to all current conflicts");
  links.SetDefaultResult(101);
  TTaskDialog question;
  question.AddButton(1, "Save");
  question.AddButton(2, "Don't save");
  question.SetVerification("Do not ask again");
  question.SetDefaultResult(1);
  TBrowseFolder browser;
  browser.Flags = BF_NEWDIALOGSTYLE | BF_RETURNONLYFSDIRS | BF_STATUSTEXT | BF_EDITBOX;
  TfrmBrowseFolder folders(browser, nullptr);

  auto child = [](QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); };
  const TWindowCase windows[] = {
      {"main window", &main, main.btOk},
      {"summary", &progress, nullptr},
      {"overwrite", &overwrite, overwrite.btOverwrite},
      {"watermark", dialogs.Watermark(), child(dialogs.Watermark(), "btOK")},
      {"font", dialogs.Font(), child(dialogs.Font(), "btOK")},
      {"settings", dialogs.Settings(), dialogs.Settings()->btOK},
      {"versions", dialogs.FileVersions(), dialogs.FileVersions()->btClose},
      {"border", dialogs.Border(), dialogs.Border()->btOK},
      {"links", &links, child(&links, "link1")},
      {"question", &question, child(&question, "button1")},
      {"folder browser", &folders, child(&folders, "btOK")},
  };
  // Buttons named in the reports: each must be among those pressed.
  const QMap<QString, QStringList> named = {
      {"main window", {"btWatermark", "btBorder", "btSaveProfile", "btDeleteProfile", "btMaskHelp", "btBrowse",
                       "lbMore", "btSettings", "btOk", "btCancel"}},
      {"summary", {"lbDetails", "btClose", "btCloseArrow"}},
      {"overwrite", {"btOverwrite", "btSkip", "btRename"}},
      {"watermark", {"btBrowse", "btFont", "btOK", "btCancel"}},
      {"settings", {"btResetConfirmations", "btFileVersions", "btOK", "btCancel"}},
      {"versions", {"Button1", "btClose"}},
      {"links", {"link1", "link2", "link3"}},
      {"question", {"button1", "button2"}},
      {"folder browser", {"btNewFolder", "btOK", "btCancel"}},
  };

  for (const TWindowCase& c : windows) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.window, nullptr);
    const QList<QAbstractButton*> buttons = KeyboardButtons(c.window);
    // Pressing does nothing but count: what the buttons open or close is
    // not at stake here.
    QMap<QAbstractButton*, int> clicks;
    for (QAbstractButton* b : buttons) {
      b->disconnect();
      QObject::connect(b, &QAbstractButton::clicked, [&clicks, b] { ++clicks[b]; });
    }
    Activate(c.window);
    QStringList pressed;
    for (QAbstractButton* b : buttons) {
      Uncover(b);
      for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        SCOPED_TRACE(Name(b).toStdString() + (key == Qt::Key_Enter ? " keypad Enter" : " Return"));
        // A closed menu may leave no window active.
        QApplication::setActiveWindow(c.window);
        b->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), b);
        QMenu* menu = nullptr;
        if (auto* tool = qobject_cast<QToolButton*>(b)) menu = tool->menu();
        if (auto* push = qobject_cast<QPushButton*>(b)) menu = push->menu();
        bool menuOpened = false;
        if (menu) {
          // The drop-down button opens its menu (modal until closed).
          QTimer::singleShot(0, [&] {
            menuOpened = QApplication::activePopupWidget() == menu;
            menu->close();
          });
        }
        const QMap<QAbstractButton*, int> before = clicks;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (menu) {
          EXPECT_TRUE(menuOpened);
          EXPECT_EQ(clicks, before);
        } else {
          QMap<QAbstractButton*, int> expected = before;
          ++expected[b];
          EXPECT_EQ(clicks, expected);
        }
      }
      pressed << Name(b);
    }
    for (const QString& n : named.value(c.name)) EXPECT_TRUE(pressed.contains(n)) << n.toStdString();

    // Elsewhere Enter presses the default button.
    if (c.defaultButton) {
      QWidget* plain = PlainControl(c.window);
      ASSERT_NE(plain, nullptr);
      plain->setFocus(Qt::TabFocusReason);
      const int before = clicks.value(c.defaultButton);
      QTest::keyClick(plain, Qt::Key_Return);
      EXPECT_EQ(clicks.value(c.defaultButton), before + 1) << plain->objectName().toStdString();
    }
    c.window->hide();
  }
  main.close();
  EXPECT_EQ(program_->Exec(), 0);
}

}  // namespace
