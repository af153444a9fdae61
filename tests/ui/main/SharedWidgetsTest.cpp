// What every form shares: the task dialog, the spin edit that keeps
// what was typed, the colour selector, the balloon's TAB columns, and the
// mask field's rule for pasted text.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/main/BalloonHint.h"
#include "ui/main/SpinEdit.h"
#include "ui/main/TaskDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

#include "ui/main/MainTexts.h"

namespace {

class SharedWidgets : public MainWindowTest {};

TEST_F(SharedWidgets, TaskDialogAnswers) {
  struct Case {
    const char* press;  // object name, or "" for Escape
    bool verify;
    int result;
  };
  const Case cases[] = {{"button1", false, 1}, {"button2", true, 2}, {"link1", true, 7}, {"", true, kTaskCancelled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    TTaskDialog dlg;
    dlg.setWindowTitle("Title");
    dlg.SetIcon(TMsgIcon::Question);
    dlg.SetInstruction("Main instruction");
    dlg.SetContent("Content");
    dlg.AddButton(1, "First");
    dlg.AddButton(2, "Second");
    dlg.AddCommandLink(7, "Link", "A note");
    dlg.SetVerification("Do not ask again");
    dlg.SetDefaultResult(2);
    WhenDialogShows([&](QDialog* d) {
      EXPECT_EQ(d, &dlg);
      EXPECT_EQ(d->objectName(), "TaskDlg");
      EXPECT_EQ(d->findChild<QLabel*>("title")->text(), "Main instruction");
      EXPECT_EQ(d->findChild<QLabel*>("content")->text(), "Content");
      EXPECT_EQ(d->findChild<QCommandLinkButton*>("link1")->description(), "A note");
      EXPECT_TRUE(d->findChild<QPushButton*>("button2")->isDefault());
      if (c.verify) d->findChild<QCheckBox*>("verification")->setChecked(true);
      if (*c.press) d->findChild<QAbstractButton*>(c.press)->click();
      else {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &esc);
      }
    });
    EXPECT_EQ(dlg.exec(), c.result);
    EXPECT_EQ(dlg.VerificationChecked(), c.verify);
  }
  // What was not set is not shown.
  TTaskDialog bare;
  EXPECT_TRUE(bare.VerificationBox()->isHidden());
  EXPECT_TRUE(bare.ContentLabel()->isHidden());
}

TEST_F(SharedWidgets, AskTaskUsesTheTaskDialog) {
  TQtUiServices real;
  TTaskQuestion q;
  q.title = "Default Settings";
  q.instruction = "Some settings have been changed from their defaults";
  q.content = "Do you want to save them as the new defaults?";
  q.acceptText = "Save";
  q.rejectText = "Don't save";
  q.verificationText = "Do not ask again";
  const char* presses[] = {"button1", "button2", ""};
  const TTaskAnswer::Kind kinds[] = {TTaskAnswer::Accepted, TTaskAnswer::Rejected, TTaskAnswer::Cancelled};
  for (int i = 0; i < 3; ++i) {
    WhenDialogShows([&](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Default Settings");
      EXPECT_EQ(d->findChild<QAbstractButton*>("button1")->text(), "Save");
      d->findChild<QCheckBox*>("verification")->setChecked(true);
      if (*presses[i]) d->findChild<QAbstractButton*>(presses[i])->click();
      else d->reject();
    });
    const TTaskAnswer a = real.AskTask(q);
    EXPECT_EQ(a.kind, kinds[i]);
    EXPECT_TRUE(a.verificationChecked);
  }
}

TEST_F(SharedWidgets, SpinEditKeepsWhatWasTyped) {
  TSpinEdit e;
  e.SetLimits(0, 2000, 4);
  e.setValue(10);
  e.show();
  // Four digits are taken as typed, even past the limit.
  SpinLine(&e)->selectAll();
  TypeText(&e, "25x00");
  EXPECT_EQ(e.value(), 2500);
  EXPECT_FALSE(e.InRange());
  e.clearFocus();
  EXPECT_EQ(e.value(), 2500);
  EXPECT_EQ(SpinEditRangeText(&e), "Enter a value between 0 and 2000");
  // The arrows step inside the limits only.
  e.stepBy(1);
  EXPECT_EQ(e.value(), 2000);
  e.stepBy(5);
  EXPECT_EQ(e.value(), 2000);
  e.setValue(1);
  e.stepBy(-3);
  EXPECT_EQ(e.value(), 0);
  // Code that sets a value out of the limits is ignored.
  EXPECT_FALSE(e.SetLimitedValue(2001));
  EXPECT_FALSE(e.SetLimitedValue(-1));
  EXPECT_EQ(e.value(), 0);
  EXPECT_TRUE(e.SetLimitedValue(2000));
  EXPECT_TRUE(e.InRange());
}

TEST_F(SharedWidgets, ColorSelectorWithAndWithoutNoColourItem) {
  TColorSelector plain;
  EXPECT_EQ(plain.count(), 41);
  EXPECT_EQ(plain.NoneIndex(), -1);
  plain.Pick(16);
  EXPECT_EQ(plain.Color(), 0x0000FFu);  // red
  plain.SetColor(kNoBackground);        // no such item: white
  EXPECT_EQ(plain.Color(), 0xFFFFFFu);

  TColorSelector background;
  background.AddNoneItem("Transparent");
  background.AddNoneItem("Transparent");  // once only
  EXPECT_EQ(background.count(), 42);
  EXPECT_EQ(background.NoneIndex(), 0);
  background.SetColor(kNoBackground);
  EXPECT_EQ(background.currentIndex(), 0);
  background.Pick(17);  // palette entry 16
  EXPECT_EQ(background.Color(), 0x0000FFu);
  EXPECT_EQ(background.currentIndex(), 17);
  background.Pick(0);
  EXPECT_EQ(background.Color(), kNoBackground);
  background.SetColor(0x123456);  // outside the palette: no item
  EXPECT_EQ(background.currentIndex(), -1);

  // "More Colors...": preset to the colour, taken on OK only.
  std::vector<int> selects;
  QObject::connect(&background, &TColorSelector::Select, [&](int i) { selects.push_back(i); });
  ui_.color = std::nullopt;
  EXPECT_FALSE(background.ChooseOtherColor(ui_, nullptr));
  EXPECT_EQ(background.Color(), 0x123456u);
  ui_.color = QColor(0xAA, 0xBB, 0xCC);
  EXPECT_TRUE(background.ChooseOtherColor(ui_, nullptr));
  EXPECT_EQ(background.Color(), 0xCCBBAAu);
  EXPECT_EQ(ui_.colorDialogs, 2);
  background.Pick(background.OtherIndex());
  EXPECT_EQ(selects, std::vector<int>({41}));
  EXPECT_EQ(background.Color(), 0xCCBBAAu);  // the item itself changes nothing
}

TEST_F(SharedWidgets, BalloonTabColumns) {
  const QString html = BalloonColumnsHtml("\r\n%F\tOriginal filename\r\n\tindented <b>\r\n\r\nplain line");
  // One row per line, the leading break dropped; the TAB splits the cells.
  EXPECT_EQ(html.count("<tr>"), 4);
  EXPECT_TRUE(html.contains(">%F</td><td"));
  EXPECT_TRUE(html.contains(">Original filename</td>"));
  EXPECT_TRUE(html.contains("></td><td style=\"white-space:pre; padding-right:12px\">indented &lt;b&gt;</td>"));
  EXPECT_TRUE(html.contains("colspan=\"2\" style=\"white-space:pre\">&nbsp;</td>"));
  EXPECT_TRUE(html.contains("colspan=\"2\" style=\"white-space:pre\">plain line</td>"));

  // The mask help shows its tags in a column of their own; the text kept
  // is the one built.
  TfrmMain& w = Start();
  w.show();
  w.btMaskHelpClick();
  ASSERT_TRUE(w.Balloon()->IsShown());
  auto* text = w.Balloon()->findChildren<QLabel*>().at(1);
  EXPECT_EQ(text->textFormat(), Qt::RichText);
  EXPECT_TRUE(text->text().contains(">%YYYY</td>"));
  EXPECT_TRUE(w.Balloon()->Text().contains("\r\n%YYYY\tCurrent year (4 digits)"));
  // On screen.
  const QRect screen = w.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w.Balloon()->geometry())) << w.Balloon()->geometry().x();
}

TEST_F(SharedWidgets, PastedMaskTextLosesItsRefusedCharacters) {
  TfrmMain& w = Start();
  w.show();
  QLineEdit* edit = w.cbFilenameMask->lineEdit();
  edit->setText("%F");
  edit->setCursorPosition(2);
  QGuiApplication::clipboard()->setText("_a/b?c:d");
  edit->paste();
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F_abcd");
  EXPECT_EQ(edit->cursorPosition(), 7);
  EXPECT_EQ(ui_.beeps, 1);
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Text(), "The filename may not contain any of the following characters:\n" + QString(15, ' ') +
                                     "/ : ; * ? \" < > |");
  // A paste with nothing refused passes silently; "\" is a name character.
  w.Balloon()->HideBalloon();
  QGuiApplication::clipboard()->setText("\\x");
  edit->paste();
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F_abcd\\x");
  EXPECT_EQ(ui_.beeps, 1);
  EXPECT_FALSE(w.Balloon()->IsShown());
  // Text set by code is not the field's to judge (profiles and the command
  // line are checked where they are read).
  TfrmMain::SetComboText(w.cbFilenameMask, "a:b");
  EXPECT_EQ(w.cbFilenameMask->currentText(), "a:b");
}

TEST_F(SharedWidgets, TheBannerOpensTheWebSite) {
  TfrmMain& w = Start();
  w.show();
  for (QWidget* area : {static_cast<QWidget*>(w.pnlBanner), static_cast<QWidget*>(w.imBanner),
                        static_cast<QWidget*>(w.imBannerBg)}) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), area->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &release);
  }
  EXPECT_EQ(ui_.urls, QStringList({kHomePageLink, kHomePageLink, kHomePageLink}));
  EXPECT_EQ(w.imBanner->objectName(), "imBanner");
  // The picture never holds the window taller than its options.
  w.CollapseOptions();
  EXPECT_LT(w.minimumSizeHint().height(), 390);
}

}  // namespace
