// The watermark dialog: loading, writing back only on OK, the opacity pair,
// the positions and spacing, the checks of OK, browsing.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/dialogs/WatermarkDialog.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/SpinEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Compares the eleven fields one by one, Font by QFont equality, to prove that Cancel and an
// unedited OK leave the info as it was.
bool SameInfo(const TWatermarkInfo& a, const TWatermarkInfo& b) {
  return a.Mode == b.Mode && a.FileName == b.FileName && a.Text == b.Text && a.Font == b.Font &&
         a.FontColor == b.FontColor && a.Background == b.Background && a.ReduceFont == b.ReduceFont &&
         a.Position == b.Position && a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY && a.Alpha == b.Alpha;
}

class WatermarkDialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Both dialogs share the fake UI, and the watermark dialog is given the font dialog to open
    // from its Font button.
    dlg_ = std::make_unique<TfrmWatermark>();
    font_ = std::make_unique<TfrmFont>();
    dlg_->SetUiServices(&ui_);
    font_->SetUiServices(&ui_);
    dlg_->SetFontDialog(font_.get());
  }
  void TearDown() override {
    // The watermark dialog, which was handed a pointer to the font dialog, is destroyed first.
    dlg_.reset();
    font_.reset();
    UiTest::TearDown();
  }
  // Opens the dialog on `info`, lets `act` work on it, and returns what
  // Execute returned. `act` closes the dialog.
  bool Run(TWatermarkInfo& info, std::function<void(TfrmWatermark&)> act) {
    WhenDialogShows([this, act](QDialog* d) {
      // Checks that the dialog being shown is this test's watermark dialog.
      EXPECT_EQ(d, dlg_.get());
      act(*dlg_);
      // A failed check leaves it open; the test has said what it expects.
      if (dlg_->isVisible()) dlg_->reject();
    });
    return dlg_->Execute(&info);
  }
  // A picture file that exists.
  QString Picture() {
    const QString p = Path("wm.png");
    // The file is left empty; these tests only need it to exist.
    Touch(p);
    return p;
  }

  TFakeUi ui_;
  std::unique_ptr<TfrmWatermark> dlg_;
  std::unique_ptr<TfrmFont> font_;
};

TEST_F(WatermarkDialog, LoadsEveryFieldAndOkWritesThemBack) {
  TWatermarkInfo info;
  info.Mode = wmText;
  info.FileName = Picture();
  info.Text = "First\r\nSecond";
  info.ReduceFont = true;
  info.Position = wpBottomRight;
  info.OffsetX = 12;
  info.OffsetY = 34;
  // 51 of 255 is shown as 20 per cent: 51 × 100 / 255 = 20 exactly.
  info.Alpha = 51;  // 20 %
  info.Background = 0x00FF00;
  info.FontColor = 0x0000FF;
  const TWatermarkInfo before = info;
  EXPECT_TRUE(Run(info, [&](TfrmWatermark& d) {
    EXPECT_TRUE(d.rbText->isChecked());
    EXPECT_EQ(d.JvPageControl1->currentWidget(), d.tsText);
    EXPECT_EQ(d.edFilename->text(), before.FileName);
    // The CRLF in Text is shown as a plain line feed, yet OK writes "First\r\nSecond" back, as
    // SameInfo below confirms.
    EXPECT_EQ(d.memText->toPlainText(), "First\nSecond");
    EXPECT_TRUE(d.ckReduceFont->isChecked());
    EXPECT_TRUE(d.sbBottomRight->isChecked());
    EXPECT_EQ(d.seSpaceX->value(), 12);
    EXPECT_EQ(d.seSpaceY->value(), 34);
    EXPECT_EQ(d.tbOpacity->value(), 20);
    EXPECT_EQ(d.seOpacity->value(), 20);
    EXPECT_TRUE(d.seSpaceX->isEnabled());
    d.btOK->click();
  }));
  // Nothing was edited: everything comes back as it was, line breaks too.
  EXPECT_TRUE(SameInfo(info, before));

  // Edited, then OK.
  EXPECT_TRUE(Run(info, [&](TfrmWatermark& d) {
    // Clicking image mode switches the page; the edits in the text page still reach info on OK.
    d.rbImage->click();
    EXPECT_EQ(d.JvPageControl1->currentWidget(), d.tsImage);
    d.memText->setPlainText("Other");
    d.ckReduceFont->setChecked(false);
    d.sbTopCenter->click();
    d.seSpaceX->setValue(7);
    // 9999 is accepted, four digits being the most the spacing field takes.
    d.seSpaceY->setValue(9999);
    d.tbOpacity->setValue(40);
    d.btOK->click();
  }));
  EXPECT_EQ(info.Mode, wmImage);
  EXPECT_EQ(info.Text, "Other");
  EXPECT_FALSE(info.ReduceFont);
  EXPECT_EQ(info.Position, wpTopCenter);
  EXPECT_EQ(info.OffsetX, 7);
  EXPECT_EQ(info.OffsetY, 9999);
  // 40 per cent is stored as 40 × 255 / 100 = 102.
  EXPECT_EQ(info.Alpha, 102);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(WatermarkDialog, OpacityRoundsBothWays) {
  struct Case {
    int alpha;       // stored
    int percent;     // shown
    int typed;       // per cent typed, -1: none
    int stored;      // after OK
  };
  // Shown per cent is alpha × 100 / 255 rounded, and stored alpha is per cent × 255 / 100 rounded:
  // 64 shows 25 (25.1), then 75 typed stores 191 (191.25); 300 shows as 100 and is stored as 255;
  // 1 shows 0, so it stores 0.
  const Case cases[] = {
      {128, 50, -1, 128},  // 127.5 to the even neighbour, both ways
      {255, 100, 50, 128}, {0, 0, -1, 0}, {300, 100, -1, 255}, {1, 0, -1, 0}, {64, 25, 75, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    TWatermarkInfo info;
    info.Mode = wmText;
    info.Text = "x";
    info.Alpha = c.alpha;
    EXPECT_TRUE(Run(info, [&](TfrmWatermark& d) {
      EXPECT_EQ(d.tbOpacity->value(), c.percent);
      EXPECT_EQ(d.seOpacity->value(), c.percent);
      // The spin box text carries a per-cent sign.
      EXPECT_EQ(d.seOpacity->text(), QString::number(c.percent) + "%");
      if (c.typed >= 0) {
        // Setting the spin box also moves the slider.
        d.seOpacity->setValue(c.typed);
        EXPECT_EQ(d.tbOpacity->value(), c.typed);
      }
      d.btOK->click();
    }));
    EXPECT_EQ(info.Alpha, c.stored);
  }
}

TEST_F(WatermarkDialog, TheCentreHasNoSpacing) {
  TWatermarkInfo info;  // centre
  info.Mode = wmText;
  info.Text = "x";
  Run(info, [&](TfrmWatermark& d) {
    // The spacing fields are disabled at the centre and enabled again once bottom left is pressed.
    EXPECT_TRUE(d.sbCenter->isChecked());
    EXPECT_FALSE(d.seSpaceX->isEnabled());
    EXPECT_FALSE(d.seSpaceY->isEnabled());
    d.sbBottomLeft->click();
    EXPECT_TRUE(d.seSpaceX->isEnabled());
    EXPECT_TRUE(d.seSpaceY->isEnabled());
    EXPECT_FALSE(d.sbCenter->isChecked());
    // Clicking the pressed button leaves it pressed.
    d.sbBottomLeft->click();
    EXPECT_TRUE(d.sbBottomLeft->isChecked());
    d.sbCenter->click();
    EXPECT_FALSE(d.seSpaceX->isEnabled());
    // PressedPosition gives the pressed button as a position value.
    EXPECT_EQ(d.PressedPosition(), int(wpCenter));
    d.btOK->click();
  });
  EXPECT_EQ(info.Position, wpCenter);
}

TEST_F(WatermarkDialog, CancelLeavesTheInfoUntouched) {
  TWatermarkInfo info;
  info.Mode = wmText;
  info.Text = "Keep";
  info.Alpha = 200;
  const TWatermarkInfo before = info;
  for (bool escape : {false, true}) {
    EXPECT_FALSE(Run(info, [&](TfrmWatermark& d) {
      d.memText->setPlainText("Changed");
      d.sbTopLeft->click();
      d.seSpaceX->setValue(50);
      d.tbOpacity->setValue(10);
      d.ckReduceFont->setChecked(true);
      // A font, colour and background confirmed in the font dialog are
      // still only the dialog's own.
      WhenDialogShows(
          [&](QDialog* f) {
            font_->CxBold->setChecked(true);
            // One past the text list's red index, because the background list has Transparent at
            // index 0.
            font_->clBackground->Pick(1 + 16);  // red
            font_->btOK->click();
            (void)f;
          },
          &d);
      d.btFont->click();
      // After the font dialog's OK, the watermark dialog's working font and background change,
      // with red read as 0x0000FF, while info does not.
      EXPECT_TRUE(d.WorkingFont().bold());
      EXPECT_EQ(d.WorkingBackground(), 0x0000FFu);
      if (escape) d.reject();
      else d.btCancel->click();
    }));
    EXPECT_TRUE(SameInfo(info, before));
  }
  // The next opening shows the stored values, not the cancelled ones.
  Run(info, [&](TfrmWatermark& d) {
    EXPECT_EQ(d.memText->toPlainText(), "Keep");
    EXPECT_TRUE(d.sbCenter->isChecked());
    EXPECT_FALSE(d.WorkingFont().bold());
    EXPECT_EQ(d.WorkingBackground(), kNoBackground);
    d.btCancel->click();
  });
}

TEST_F(WatermarkDialog, TheFontDialogEditsTheFontAndBackground) {
  TWatermarkInfo info;
  info.Mode = wmText;
  info.Text = "x";
  EXPECT_TRUE(Run(info, [&](TfrmWatermark& d) {
    WhenDialogShows(
        [&](QDialog*) {
          font_->CxItalic->setChecked(true);
          // Index 13 of the text colour list is stored as 0xFF0000, with blue in the high byte.
          font_->clFontColor->Pick(13);  // blue
          font_->clBackground->Pick(font_->clBackground->NoneIndex());
          font_->btOK->click();
        },
        &d);
    d.btFont->click();
    d.btOK->click();
  }));
  EXPECT_TRUE(info.Font.italic());
  EXPECT_EQ(info.FontColor, 0xFF0000u);
  EXPECT_EQ(info.Background, kNoBackground);
}

TEST_F(WatermarkDialog, OkChecksTheFieldsInOrder) {
  TWatermarkInfo info;
  info.Mode = wmImage;
  info.FileName = Path("missing.png");
  const TWatermarkInfo before = info;
  EXPECT_TRUE(Run(info, [&](TfrmWatermark& d) {
    // The image file is checked first; the warning has no title, and the focus goes to the file
    // name.
    d.btOK->click();
    ASSERT_TRUE(d.isVisible());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "The specified image file does not exist.");
    EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Warning);
    EXPECT_TRUE(ui_.messages[0].title.isEmpty());
    EXPECT_EQ(d.focusWidget(), d.edFilename);
    // A folder is no picture either.
    d.edFilename->setText(Root());
    d.btOK->click();
    EXPECT_TRUE(d.isVisible());

    // Text mode checks the text instead; only line breaks pass.
    d.rbText->click();
    d.memText->clear();
    d.btOK->click();
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text, "Please enter the watermark text.");
    EXPECT_EQ(d.focusWidget(), d.memText);

    // An opacity typed out of range stays as typed and is refused.
    d.memText->setPlainText("\n");
    // Text set in the line edit skips the slider's range: the spin value holds 150 while the
    // slider stops at 100, and OK refuses it with the range warning.
    SpinLine(d.seOpacity)->setText("150%");
    EXPECT_EQ(d.seOpacity->value(), 150);
    EXPECT_EQ(d.tbOpacity->value(), 100);
    d.btOK->click();
    ASSERT_EQ(ui_.messages.size(), 4u);
    EXPECT_EQ(ui_.messages[3].text, "Enter a value between 0 and 100");
    EXPECT_EQ(d.seOpacity->value(), 150);
    EXPECT_TRUE(d.isVisible());

    // An emptied spacing field passes.
    d.seOpacity->setValue(30);
    d.sbTopLeft->click();
    // An emptied spacing field is accepted and stored as 0.
    SpinLine(d.seSpaceX)->clear();
    d.btOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(ui_.messages.size(), 4u);
  }));
  EXPECT_EQ(info.Mode, wmText);
  EXPECT_EQ(info.Text, "\n");
  EXPECT_EQ(info.Alpha, 76);  // 76.5 to the even neighbour
  EXPECT_EQ(info.OffsetX, 0);

  // A refused OK followed by Cancel writes nothing.
  TWatermarkInfo kept = before;
  // The missing image refuses OK, so Cancel is what closes the dialog and kept stays unchanged.
  EXPECT_FALSE(Run(kept, [&](TfrmWatermark& d) {
    d.sbTopRight->click();
    d.btOK->click();
    EXPECT_TRUE(d.isVisible());
    d.btCancel->click();
  }));
  EXPECT_TRUE(SameInfo(kept, before));
}

TEST_F(WatermarkDialog, SpacingOutOfTheFieldIsNeverTyped) {
  TWatermarkInfo info;
  info.Position = wpTopLeft;
  Run(info, [&](TfrmWatermark& d) {
    // Four digits at most, digits only.
    d.seSpaceX->setFocus();
    SpinLine(d.seSpaceX)->selectAll();
    // Non-digits are dropped and the fifth digit is refused, so "12a345" gives "1234".
    TypeText(d.seSpaceX, "12a345");
    EXPECT_EQ(d.seSpaceX->text(), "1234");
    d.btCancel->click();
  });
}

TEST_F(WatermarkDialog, BrowseUsesTheMainWindowsOpenDialogForOneFile) {
  TOpenFilesRequest shown;
  shown.filters = {"Images (*.png)", "All (*)"};
  shown.selectedFilter = 1;
  shown.folder = Root();
  // The open request comes from a callback given to the dialog; the fake UI answers with
  // ui_.files, and an empty list acts as a cancel.
  dlg_->SetOpenRequest([&] { return shown; });
  ui_.files = {Path("chosen.png")};
  TWatermarkInfo info;
  Run(info, [&](TfrmWatermark& d) {
    d.btBrowse->click();
    EXPECT_EQ(d.edFilename->text(), Path("chosen.png"));
    ui_.files.clear();
    d.btBrowse->click();  // cancelled: the field keeps its text
    EXPECT_EQ(d.edFilename->text(), Path("chosen.png"));
    d.btCancel->click();
  });
  // Each Browse click makes one request; only the first is checked.
  ASSERT_EQ(ui_.openRequests.size(), 2u);
  const TOpenFilesRequest& r = ui_.openRequests[0];
  // The dialog keeps the filters, selected filter and folder it was given, but forces single
  // selection and sets itself as owner.
  EXPECT_FALSE(r.multiSelect);
  EXPECT_EQ(r.filters, shown.filters);
  EXPECT_EQ(r.selectedFilter, 1);
  EXPECT_EQ(r.folder, Root());
  EXPECT_EQ(r.owner, dlg_.get());
}

TEST_F(WatermarkDialog, PositionCaptionsBecomeHints) {
  EXPECT_EQ(dlg_->sbTopLeft->toolTip(), "Top Left");
  EXPECT_EQ(dlg_->sbCenter->toolTip(), "Center");
  // CaptionsToHints moves a caption into the tool tip only where none is set, then clears the
  // captions: top left keeps "Top Left", while centre gets "Mitte".
  dlg_->sbTopLeft->setText("Oben links");
  dlg_->sbCenter->setToolTip(QString());
  dlg_->sbCenter->setText("Mitte");
  dlg_->CaptionsToHints();
  EXPECT_EQ(dlg_->sbTopLeft->toolTip(), "Top Left");
  EXPECT_EQ(dlg_->sbCenter->toolTip(), "Mitte");
  EXPECT_TRUE(dlg_->sbTopLeft->text().isEmpty());
  EXPECT_TRUE(dlg_->sbCenter->text().isEmpty());
}

// A null info makes Execute return false.
TEST_F(WatermarkDialog, NoInfoIsNoDialog) { EXPECT_FALSE(dlg_->Execute(nullptr)); }

}  // namespace
