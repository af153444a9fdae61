// The font dialog: loading, the size box and its limits, colours and the
// transparent background, the sample and its character sets, OK and Cancel.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/dialogs/FontCharsets.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/main/ColorSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class FontDialog : public UiTest {
 protected:
  // Each test gets a fresh dialog wired to the fake UI services, which record messages and colour
  // dialogs; the starting font is 14 pt bold DejaVu Sans with text colour 0x0000FF and background
  // 0x00FF00.
  void SetUp() override {
    UiTest::SetUp();
    dlg_ = std::make_unique<TfrmFont>();
    dlg_->SetUiServices(&ui_);
    font_ = QFont("DejaVu Sans");
    font_.setPointSize(14);
    font_.setBold(true);
  }
  void TearDown() override {
    // The dialog is destroyed before the base teardown runs.
    dlg_.reset();
    UiTest::TearDown();
  }
  bool Run(std::function<void(TfrmFont&)> act) {
    // The callback runs once the dialog is shown; rejecting it when `act` left it open lets
    // Execute return, so a test cannot hang. Execute writes font_, color_ and background_ back
    // only when it returns true.
    WhenDialogShows([this, act](QDialog*) {
      act(*dlg_);
      if (dlg_->isVisible()) dlg_->reject();
    });
    return dlg_->Execute(font_, color_, background_);
  }
  // Leaves the size box as a user would, by moving the focus on.
  void LeaveSizeBox(TfrmFont& d) {
    // Sent straight to the size box, a tab focus-out runs the box's leave check even though the
    // focus does not actually move.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(d.cbSize, &out);
  }

  TFakeUi ui_;
  std::unique_ptr<TfrmFont> dlg_;
  QFont font_;
  TColor color_ = 0x0000FF;
  TColor background_ = 0x00FF00;
};

TEST_F(FontDialog, LoadsTheFontAndOkReturnsTheEdits) {
  EXPECT_TRUE(Run([&](TfrmFont& d) {
    EXPECT_EQ(d.cbFont->currentText(), "DejaVu Sans");
    EXPECT_EQ(d.cbSize->currentText(), "14");
    EXPECT_TRUE(d.CxBold->isChecked());
    EXPECT_FALSE(d.CxItalic->isChecked());
    EXPECT_EQ(d.clFontColor->Color(), 0x0000FFu);
    EXPECT_EQ(d.clBackground->Color(), 0x00FF00u);
    // The sample changes with the first change only.
    EXPECT_EQ(d.pnlSample->text(), "AaBbYyZz");
    d.cxUnderline->setChecked(true);
    // setEditText alone applies nothing; cbSizeClick takes the typed 20 into the working font and
    // the sample.
    d.cbSize->setEditText("20");
    d.cbSizeClick();
    EXPECT_TRUE(d.pnlSample->font().underline());
    EXPECT_EQ(d.pnlSample->font().pointSize(), 20);
    EXPECT_EQ(d.pnlSample->palette().color(QPalette::Window), QColor(0, 255, 0));
    d.btOK->click();
  }));
  EXPECT_EQ(font_.family(), "DejaVu Sans");
  EXPECT_EQ(font_.pointSize(), 20);
  EXPECT_TRUE(font_.bold());
  EXPECT_TRUE(font_.underline());
  EXPECT_EQ(color_, 0x0000FFu);
  EXPECT_EQ(background_, 0x00FF00u);
}

TEST_F(FontDialog, CancelLeavesEverythingAsItWas) {
  const QFont before = font_;
  // Each pass closes the dialog differently, once by Cancel and once by reject, the path Escape
  // takes; neither may touch font_, color_ or background_.
  for (bool escape : {false, true}) {
    EXPECT_FALSE(Run([&](TfrmFont& d) {
      d.CxItalic->setChecked(true);
      d.clFontColor->Pick(16);
      d.clBackground->Pick(d.clBackground->NoneIndex());
      d.cbSize->setEditText("30");
      d.cbSizeClick();
      if (escape) d.reject();
      else d.btCancel->click();
    }));
    EXPECT_EQ(font_, before);
    EXPECT_EQ(color_, 0x0000FFu);
    EXPECT_EQ(background_, 0x00FF00u);
  }
}

TEST_F(FontDialog, TheSizeIsAWholeNumberFromOneTo999) {
  Run([&](TfrmFont& d) {
    QLineEdit* edit = d.cbSize->lineEdit();
    // Letters never reach the box; at most three digits do.
    edit->clear();
    // Typed characters pass through the box's validator: non-digits are dropped and input stops at
    // three digits, so "12345" keeps "123".
    TypeText(edit, "1a2b");
    EXPECT_EQ(d.cbSize->currentText(), "12");
    edit->clear();
    TypeText(edit, "12345");
    EXPECT_EQ(d.cbSize->currentText(), "123");

    // Left empty, or at 0, the box gets the current size back.
    for (const char* invalid : {"", "0", "000"}) {
      // On focus-out an empty or zero size is replaced by the working size, which stays 14.
      d.cbSize->setEditText(invalid);
      LeaveSizeBox(d);
      EXPECT_EQ(d.cbSize->currentText(), "14") << invalid;
      EXPECT_EQ(d.WorkingFont().pointSize(), 14) << invalid;
    }

    // Confirmed while the box still holds 0: refused with its message.
    d.cbSize->setFocus();
    d.cbSize->setEditText("0");
    // Accepting checks the text still in the box, so 0 is refused without any focus-out; the
    // dialog stays open and keeps the text.
    d.accept();
    ASSERT_TRUE(d.isVisible());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Enter a value between 1 and 999");
    EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(d.cbSize->currentText(), "0");

    // The limits themselves are sizes.
    d.cbSize->setEditText("1");
    d.accept();
    EXPECT_FALSE(d.isVisible());
  });
  // The first run was accepted at size 1, so font_ now holds 1 pt.
  EXPECT_EQ(font_.pointSize(), 1);

  Run([&](TfrmFont& d) {
    d.cbSize->setEditText("999");
    d.accept();
  });
  EXPECT_EQ(font_.pointSize(), 999);
  // ui_ keeps its messages across both runs, so the count of one shows that 999 added no warning.
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(FontDialog, TransparentAndOtherColours) {
  EXPECT_TRUE(Run([&](TfrmFont& d) {
    EXPECT_EQ(d.clBackground->itemText(0), "Transparent");
    EXPECT_EQ(d.clBackground->itemText(d.clBackground->OtherIndex()), "More Colors...");
    // The background list holds one entry more than the text colour list: the Transparent entry at
    // index 0.
    EXPECT_EQ(d.clFontColor->count(), 41);
    EXPECT_EQ(d.clBackground->count(), 42);
    // Transparent shows the sample on the button face.
    d.clBackground->Pick(d.clBackground->NoneIndex());
    EXPECT_EQ(d.clBackground->Color(), kNoBackground);
    EXPECT_EQ(d.pnlSample->palette().color(QPalette::Window), d.palette().color(QPalette::Button));

    // "More Colors...": the colour dialog, preset; cancelled, nothing changes.
    ui_.color = std::nullopt;
    d.clFontColor->Pick(d.clFontColor->OtherIndex());
    EXPECT_EQ(ui_.colorDialogs, 1);
    EXPECT_EQ(d.clFontColor->Color(), 0x0000FFu);
    ui_.color = QColor(1, 2, 3);
    d.clFontColor->Pick(d.clFontColor->OtherIndex());
    // QColor(1, 2, 3) is stored as 0x030201, because TColor keeps red in the low byte and blue in
    // the high one.
    EXPECT_EQ(d.clFontColor->Color(), 0x030201u);
    EXPECT_EQ(d.pnlSample->palette().color(QPalette::WindowText), QColor(1, 2, 3));
    d.btOK->click();
  }));
  EXPECT_EQ(background_, kNoBackground);
  EXPECT_EQ(color_, 0x030201u);
}

TEST_F(FontDialog, CharacterSetsChooseTheSample) {
  // The table: 19 rows; lookups take the first match.
  EXPECT_EQ(CharSetTable().size(), 19u);
  EXPECT_STREQ(FindCharSetByNumber(129)->Name, "HANGEUL_CHARSET");
  EXPECT_EQ(FindCharSetByName("RUSSIAN_CHARSET")->Number, 204);
  EXPECT_EQ(FindCharSetByName("NO_CHARSET"), nullptr);

  // The sets listed depend on the installed DejaVu Sans; the pseudo set DEFAULT_CHARSET is never
  // among them, and an empty family lists none.
  const QStringList sets = ListFontCharsets("DejaVu Sans");
  EXPECT_TRUE(sets.contains("ANSI_CHARSET"));
  EXPECT_TRUE(sets.contains("GREEK_CHARSET"));
  EXPECT_TRUE(sets.contains("RUSSIAN_CHARSET"));
  EXPECT_FALSE(sets.contains("SHIFTJIS_CHARSET"));  // DejaVu holds no kana
  EXPECT_FALSE(sets.contains("DEFAULT_CHARSET"));
  EXPECT_TRUE(ListFontCharsets(QString()).isEmpty());

  Run([&](TfrmFont& d) {
    // With DejaVu Sans the box starts on ANSI_CHARSET and stays hidden, yet it can still be driven
    // directly.
    EXPECT_EQ(d.cbCharset->currentText(), "ANSI_CHARSET");
    EXPECT_TRUE(d.cbCharset->isHidden());
    const int greek = d.cbCharset->findText("GREEK_CHARSET");
    ASSERT_GE(greek, 0);
    d.cbCharset->setCurrentIndex(greek);
    // The change handler sets working charset 161 and swaps the sample for one made of Greek
    // letters.
    d.cbCharsetChange();
    EXPECT_EQ(d.WorkingCharset(), 161);
    EXPECT_EQ(d.pnlSample->text(), QString::fromUtf16(u"AaBb\u0391\u03B1\u0392\u03B2"));
    d.btCancel->click();
  });

  // A symbol face lists its own set only, and the sample follows at the
  // first change.
  QString symbol;
  // Takes the last family that reports the Symbol writing system; without one, the rest of the
  // test is skipped.
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol)) symbol = family;
  if (symbol.isEmpty()) GTEST_SKIP() << "no symbol font installed";
  EXPECT_EQ(ListFontCharsets(symbol), QStringList({"SYMBOL_CHARSET"}));
  font_ = QFont(symbol);
  font_.setPointSize(12);
  Run([&](TfrmFont& d) {
    EXPECT_EQ(d.cbCharset->count(), 1);
    EXPECT_EQ(d.cbCharset->currentText(), "SYMBOL_CHARSET");
    d.CxItalic->setChecked(true);
    // Checking the italic box is the first change, and that change turns the sample into "Symbol".
    EXPECT_EQ(d.pnlSample->text(), "Symbol");
    EXPECT_EQ(d.WorkingCharset(), 2);
    d.btCancel->click();
  });
}

}  // namespace
