// The border dialog: loading the four widths, Symmetrical, the limits,
// the colour, OK and Cancel.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class BorderDialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dlg_ = std::make_unique<TfrmAddBorder>();
    dlg_->SetUiServices(&ui_);
  }
  void TearDown() override {
    dlg_.reset();
    UiTest::TearDown();
  }
  bool Run(TBorderInfo& info, std::function<void(TfrmAddBorder&)> act) {
    WhenDialogShows([this, act](QDialog*) {
      act(*dlg_);
      if (dlg_->isVisible()) dlg_->reject();
    });
    return dlg_->Execute(&info);
  }
  static std::array<int, 4> Fields(const TfrmAddBorder& d) {
    return {d.edTop->value(), d.edLeft->value(), d.edRight->value(), d.edBottom->value()};
  }

  TFakeUi ui_;
  std::unique_ptr<TfrmAddBorder> dlg_;
};

using Widths = std::array<int, 4>;  // top, left, right, bottom

TEST_F(BorderDialog, SymmetricalTickedDoesNotSpreadTheStoredWidths) {
  dlg_->ckSymmentrical->setChecked(true);
  TBorderInfo info;
  info.SetValues(1, 2, 3, 4, 0x00FF00);  // left, top, right, bottom
  EXPECT_TRUE(Run(info, [&](TfrmAddBorder& d) {
    EXPECT_TRUE(d.ckSymmentrical->isChecked());
    EXPECT_EQ(Fields(d), (Widths{2, 1, 3, 4}));
    EXPECT_EQ(d.clColor->Color(), 0x00FF00u);
    d.btOK->click();
  }));
  EXPECT_EQ(info.Left, 1);
  EXPECT_EQ(info.Top, 2);
  EXPECT_EQ(info.Right, 3);
  EXPECT_EQ(info.Bottom, 4);
  EXPECT_EQ(info.Color, 0x00FF00u);

  // A width the user changes while the box is ticked is given to all four.
  EXPECT_TRUE(Run(info, [&](TfrmAddBorder& d) {
    d.edBottom->setValue(7);
    EXPECT_EQ(Fields(d), (Widths{7, 7, 7, 7}));
    d.btOK->click();
  }));
  EXPECT_EQ(info.Left + info.Top + info.Right + info.Bottom, 28);
}

TEST_F(BorderDialog, SymmetricalFollowsTheUser) {
  TBorderInfo info;
  info.SetValues(0, 10, 5, 6, 0);
  EXPECT_TRUE(Run(info, [&](TfrmAddBorder& d) {
    EXPECT_FALSE(d.ckSymmentrical->isChecked());
    d.edRight->setValue(30);  // not ticked: only this field
    EXPECT_EQ(Fields(d), (Widths{10, 0, 30, 6}));
    d.ckSymmentrical->click();
    EXPECT_EQ(Fields(d), (Widths{10, 10, 10, 10}));
    d.edRight->setFocus();
    SpinLine(d.edRight)->selectAll();
    TypeText(d.edRight, "25");
    EXPECT_EQ(Fields(d), (Widths{25, 25, 25, 25}));
    d.ckSymmentrical->click();  // unticking sets all to the top width too
    EXPECT_EQ(Fields(d), (Widths{25, 25, 25, 25}));
    d.btOK->click();
  }));
  EXPECT_EQ(info.Right, 25);
}

TEST_F(BorderDialog, WidthsOutOfRangeAreRefusedNotClamped) {
  TBorderInfo info;
  info.SetValues(1, 1, 1, 1, 0);
  EXPECT_TRUE(Run(info, [&](TfrmAddBorder& d) {
    EXPECT_EQ(d.edTop->toolTip(), "Enter a value between 0 and 2000");
    EXPECT_FALSE(d.cbUnit->isEnabled());
    EXPECT_EQ(d.cbUnit->currentText(), "px");
    // Letters never reach a field; four digits do, and stay as typed.
    d.edRight->setFocus();
    SpinLine(d.edRight)->selectAll();
    TypeText(d.edRight, "2a5b00");
    EXPECT_EQ(d.edRight->text(), "2500");
    d.edTop->setFocus();  // leaving the field changes nothing
    EXPECT_EQ(d.edRight->value(), 2500);
    d.btOK->click();
    ASSERT_TRUE(d.isVisible());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Enter a value between 0 and 2000");
    EXPECT_TRUE(d.focusWidget() == d.edRight || d.focusWidget() == SpinLine(d.edRight));
    EXPECT_EQ(d.edRight->value(), 2500);

    // With Symmetrical, a width out of range is not spread: the other
    // fields ignore it.
    d.ckSymmentrical->click();
    EXPECT_EQ(Fields(d), (Widths{1, 1, 1, 1}));
    d.edLeft->setValue(3000);
    EXPECT_EQ(Fields(d), (Widths{1, 3000, 1, 1}));
    // The arrows stay inside the limits.
    d.edLeft->stepBy(1);
    EXPECT_EQ(d.edLeft->value(), 2000);
    EXPECT_EQ(Fields(d), (Widths{2000, 2000, 2000, 2000}));
    d.btOK->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_EQ(info.Top, 2000);
}

TEST_F(BorderDialog, CancelAndTheColour) {
  TBorderInfo info;
  info.SetValues(4, 3, 2, 1, 0x808080);
  for (bool escape : {false, true}) {
    EXPECT_FALSE(Run(info, [&](TfrmAddBorder& d) {
      d.edTop->setValue(99);
      d.clColor->Pick(0);
      if (escape) d.reject();
      else d.btCancel->click();
    }));
    EXPECT_EQ(info.Top, 3);
    EXPECT_EQ(info.Color, 0x808080u);
  }
  // Each opening shows the stored colour; "More Colors..." opens the colour
  // dialog preset to it.
  ui_.color = QColor(10, 20, 30);
  EXPECT_TRUE(Run(info, [&](TfrmAddBorder& d) {
    EXPECT_EQ(d.clColor->Color(), 0x808080u);
    EXPECT_EQ(Fields(d), (Widths{3, 4, 2, 1}));
    d.clColor->Pick(d.clColor->OtherIndex());
    d.btOK->click();
  }));
  EXPECT_EQ(ui_.colorDialogs, 1);
  EXPECT_EQ(info.Color, 0x1E140Au);
  TBorderInfo* none = nullptr;
  EXPECT_FALSE(dlg_->Execute(none));
}

}  // namespace
