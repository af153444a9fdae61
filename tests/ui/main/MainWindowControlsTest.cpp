/*
 * Drives the main window's controls through the fixture's Start(), which gives a window past its
 * option steps with boxes, browsers and URL opening answered by the fake ui_. Each test changes
 * widgets directly or calls the window's handlers by name, then reads widget state, the balloon,
 * or the fake's counters (beeps, browses, colorDialogs, urls, messages). Keystrokes go through
 * Type(), so the window's key filters see each character as typed text. Where a handler such as
 * cbFormatChange follows setCurrentIndex, the test calls it explicitly before checking.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/main/BalloonHint.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

namespace {

class Controls : public MainWindowTest {};

// Sends one KeyPress per character, with key code 0 and the character as the event text; no
// KeyRelease is sent. sendEvent delivers straight to target without going through focus, so the
// widget need not be shown or focused.
void Type(QWidget* target, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

// With cbResUnit at index 1 (per cent) and keep-aspect on, the two size fields mirror each other:
// width 50 sets height 50, then height 25 sets width 25. At index 0 the link does not apply, so
// width 800 leaves height at 25.
TEST_F(Controls, PercentWithKeepAspectLinksTheSizeFields) {
  TfrmMain& w = Start();
  w.cbResUnit->setCurrentIndex(1);
  w.ckKeepAspectRatio->setChecked(true);
  w.edWidth->setText("50");
  EXPECT_EQ(w.edHeight->text(), "50");
  w.edHeight->setText("25");
  EXPECT_EQ(w.edWidth->text(), "25");

  w.cbResUnit->setCurrentIndex(0);
  w.edWidth->setText("800");
  EXPECT_EQ(w.edHeight->text(), "25");

  // Ticking keep-aspect under per cent copies the width at once.
  w.cbResUnit->setCurrentIndex(1);
  // Unticking first lets the width change to 70 without touching the height, so the later tick
  // alone is what copies 70 across.
  w.ckKeepAspectRatio->setChecked(false);
  w.edWidth->setText("70");
  w.ckKeepAspectRatio->setChecked(true);
  EXPECT_EQ(w.edHeight->text(), "70");
}

// WriteProfiles adds a user profile "Web", which the later index 2 selects; index 0 is the fixed
// "<Desktop Resolution>" entry. Typing a width over that fixed entry empties the box text and
// leaves ItemIndex at -1.
TEST_F(Controls, TypingASizeClearsAFixedProfileEntry) {
  WriteProfiles("[Web]\nWidth=800\n");
  TfrmMain& w = Start();
  ASSERT_EQ(w.cbProfile->currentText(), "<Desktop Resolution>");
  w.edWidth->setText("1234");
  EXPECT_EQ(w.cbProfile->currentText(), "");
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbProfile), -1);
  // A real profile stays; applying a profile never clears the box.
  w.cbProfile->setCurrentIndex(2);
  w.cbProfileChange();
  EXPECT_EQ(w.cbProfile->currentText(), "Web");
  w.edWidth->setText("999");
  EXPECT_EQ(w.cbProfile->currentText(), "Web");
}

// Typing "x" in the width box ends the width and moves on to the height; the x itself is not kept,
// so the width stays "64".
TEST_F(Controls, XInTheWidthMovesToTheHeight) {
  TfrmMain& w = Start();
  w.edWidth->clear();
  Type(w.edWidth, "64x");
  EXPECT_EQ(w.edWidth->text(), "64");
  // As Tab would, the height's text is selected: "1920x1200" typed in one
  // go replaces it rather than being appended to it.
  EXPECT_FALSE(w.edHeight->text().isEmpty());
  EXPECT_EQ(w.edHeight->selectedText(), w.edHeight->text());
  Type(w.edHeight, "1200");
  EXPECT_EQ(w.edHeight->text(), "1200");
  // Uppercase X is swallowed too, leaving "64". edWidthKeyPress returns true for a key it swallows
  // and false for a digit that passes through.
  Type(w.edWidth, "X");
  EXPECT_EQ(w.edWidth->text(), "64");
  EXPECT_TRUE(w.edWidthKeyPress(u'x'));
  EXPECT_FALSE(w.edWidthKeyPress(u'7'));
}

// For format indexes 0 to 5 the quality label and spin box are shown only at 0 and 2 and hidden at
// 1, 3, 4 and 5; both share one hidden state.
TEST_F(Controls, QualityFieldFollowsTheFormat) {
  TfrmMain& w = Start();
  for (int f = 0; f < 6; ++f) {
    w.cbFormat->setCurrentIndex(f);
    w.cbFormatChange();
    EXPECT_EQ(w.lbQuality->isHidden(), f != 0 && f != 2) << f;
    EXPECT_EQ(w.sedQuality->isHidden(), w.lbQuality->isHidden());
  }
}

// The steps build on each other: index 1 disables folder and mask and forces "%F"; index 0
// re-enables the folder and sets "%F (Copy)"; index 2 sets "%F" but leaves the mask editable.
TEST_F(Controls, ActionChangesMaskAndDestination) {
  TfrmMain& w = Start();
  w.cbAction->setCurrentIndex(1);
  w.cbActionChange();
  EXPECT_FALSE(w.cbFolder->isEnabled());
  EXPECT_FALSE(w.cbFilenameMask->isEnabled());
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F");
  w.cbAction->setCurrentIndex(0);
  w.cbActionChange();
  EXPECT_TRUE(w.cbFolder->isEnabled());
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F (Copy)");
  w.cbAction->setCurrentIndex(2);
  w.cbActionChange();
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F");
  EXPECT_TRUE(w.cbFilenameMask->isEnabled());
}

// "?" typed into the mask's line edit is dropped, ui_.beeps becomes 1, and a balloon lists the
// refused characters for 5000 ms with no close button. Each of the eight direct
// cbFilenameMaskKeyPress calls returns true and also beeps, giving 1 + 8 = 9; typing backslash,
// underscore and "a" adds no beep and all three reach the text.
TEST_F(Controls, MaskRefusesCharactersANameCannotHold) {
  TfrmMain& w = Start();
  TfrmMain::SetComboText(w.cbFilenameMask, "%F");
  QLineEdit* edit = w.cbFilenameMask->lineEdit();
  // end(false) puts the cursor after "%F" with nothing selected, so typed text appends instead of
  // replacing.
  edit->end(false);
  Type(edit, "?");
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F");
  EXPECT_EQ(ui_.beeps, 1);
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Text(), "The filename may not contain any of the following characters:\n" +
                                     QString(15, u' ') + "/ : ; * ? \" < > |");
  EXPECT_EQ(w.Balloon()->Timeout(), 5000);
  EXPECT_FALSE(w.Balloon()->HasCloseButton());
  for (QChar c : QStringLiteral("\"*/:;<>|")) EXPECT_TRUE(w.cbFilenameMaskKeyPress(c)) << QString(c).toStdString();
  Type(edit, "\\_a");
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F\\_a");
  EXPECT_EQ(ui_.beeps, 9);
}

// btMaskHelpClick toggles a help balloon: the first click shows it with a header, a close button
// and timeout 0, the second hides it. F1 in the mask box shows it again and leaving the box hides
// it. Three files are listed so the %N line reads the range 1-3.
TEST_F(Controls, MaskHelp) {
  TfrmMain& w = Start();
  w.Images().FileList = {"/a.jpg", "/b.jpg", "/c.jpg"};
  w.btMaskHelpClick();
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Header(), "Build output filename using these tags");
  EXPECT_TRUE(w.Balloon()->HasCloseButton());
  EXPECT_EQ(w.Balloon()->Timeout(), 0);
  EXPECT_TRUE(w.Balloon()->Text().startsWith("\r\n%F\tOriginal filename\r\n%P\tSelected profile\r\n"));
  EXPECT_TRUE(w.Balloon()->Text().contains("\r\n%N\tConsecutive number (1-3)\r\n\tNumber of N's"));
  EXPECT_TRUE(w.Balloon()->Text().endsWith("\r\n%YYYY\tCurrent year (4 digits)"));
  w.btMaskHelpClick();
  EXPECT_FALSE(w.Balloon()->IsShown());
  w.cbFilenameMaskKeyDown(Qt::Key_F1);
  EXPECT_TRUE(w.Balloon()->IsShown());
  w.cbFilenameMaskExit();
  EXPECT_FALSE(w.Balloon()->IsShown());
}

// Ticking either of grayscale or sepia unticks the other, in both directions.
TEST_F(Controls, GrayscaleAndSepiaExcludeEachOther) {
  TfrmMain& w = Start();
  w.ckGrayscale->setChecked(true);
  w.ckSepia->setChecked(true);
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  w.ckGrayscale->setChecked(true);
  EXPECT_FALSE(w.ckSepia->isChecked());
}

// The pad colour selector is hidden until resize mode 3 and hidden again at mode 2. Colours are
// held as 0xBBGGRR: palette entry 16 is red, 0x0000FF, and QColor(0x12, 0x34, 0x56) is stored as
// 0x563412. Only "Other..." opens the colour dialog; when the fake returns no colour, the previous
// one stays.
TEST_F(Controls, PadColour) {
  TfrmMain& w = Start();
  EXPECT_TRUE(w.clPadColor->isHidden());
  w.cbResizeMode->setCurrentIndex(3);
  w.cbResizeModeChange();
  EXPECT_FALSE(w.clPadColor->isHidden());
  w.clPadColor->Pick(16);  // a palette colour: red
  EXPECT_EQ(w.clPadColor->Color(), 0x0000FFu);
  EXPECT_EQ(ui_.colorDialogs, 0);
  ui_.color = QColor(0x12, 0x34, 0x56);
  w.clPadColor->Pick(w.clPadColor->OtherIndex());
  EXPECT_EQ(ui_.colorDialogs, 1);
  EXPECT_EQ(w.clPadColor->Color(), 0x563412u);
  ui_.color.reset();
  w.clPadColor->Pick(w.clPadColor->OtherIndex());
  EXPECT_EQ(w.clPadColor->Color(), 0x563412u);
  EXPECT_EQ(w.clPadColor->itemText(w.clPadColor->OtherIndex()), "Other...");
  w.cbResizeMode->setCurrentIndex(2);
  w.cbResizeModeChange();
  EXPECT_TRUE(w.clPadColor->isHidden());
}

// Dropping down the resize-mode box shows a balloon describing each policy, and closing it up
// hides the balloon.
TEST_F(Controls, ResizePolicyDescriptions) {
  TfrmMain& w = Start();
  w.cbResizeModeDropDown();
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Header(), "Resize policy:");
  EXPECT_TRUE(w.Balloon()->Text().startsWith(
      "Destination resolution\r\n Specified resolution will be applied to all images.\r\n\r\nEnlarge"));
  w.cbResizeModeCloseUp();
  EXPECT_FALSE(w.Balloon()->IsShown());
}

// Entry 2 of cbFolder is "[Browse...]". Selecting it asks ui_ for a folder (browses counts the
// requests), and the test runs Timer1Timer before each check, after which the box shows the
// outcome. A chosen folder comes back with a trailing slash.
TEST_F(Controls, BrowseEntry) {
  QDir().mkpath(Path("chosen"));
  TfrmMain& w = Start();
  ASSERT_EQ(w.cbFolder->itemText(2), "[Browse...]");
  // Cancelled on first use: the box ends up empty.
  w.cbFolder->setCurrentIndex(2);
  w.cbFolderSelect(2);
  EXPECT_EQ(ui_.browses, 1);
  w.Timer1Timer();
  EXPECT_EQ(w.cbFolder->currentText(), "");
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), -1);

  ui_.folder = Path("chosen");
  w.cbFolder->setCurrentIndex(2);
  w.cbFolderSelect(2);
  w.Timer1Timer();
  EXPECT_EQ(w.cbFolder->currentText(), Path("chosen/"));

  // Cancelled later: the browser's previous path comes back.
  ui_.folder.reset();
  w.cbFolder->setCurrentIndex(2);
  w.cbFolderSelect(2);
  w.Timer1Timer();
  EXPECT_EQ(w.cbFolder->currentText(), Path("chosen/"));

  // The Browse button starts at the folder the box names.
  w.btBrowseClick();
  // btBrowseClick records where the browser opens in ui_.lastBrowseStart; here it is the box's
  // folder, slash included.
  EXPECT_EQ(ui_.lastBrowseStart, Path("chosen/"));
}

// The folder browser opens where the destination points: the pictures'
// own folder for "<Same Folder as Original>", the desktop for "<Desktop>",
// and with nothing typed the folder chosen last or else the pictures'.
TEST_F(Controls, BrowserOpensWhereTheDestinationPoints) {
  QDir().mkpath(Path("chosen"));
  TfrmMain& w = Start();
  w.Images().FileList = {Path("pics/a.jpg"), Path("other/b.jpg")};
  // The pictures' folder in these cases is pics, the folder of the first listed file, not other.
  // Each case sets the destination, clicks Browse and compares the recorded start folder.
  struct Case {
    const char* destination;
    std::function<void()> show;
    QString start;
  } const cases[] = {
      {"same folder", [&] { w.cbFolder->setCurrentIndex(0); }, Path("pics")},
      {"desktop", [&] { w.cbFolder->setCurrentIndex(1); }, TfrmMain::DesktopFolder()},
      {"nothing yet", [&] { TfrmMain::SetComboText(w.cbFolder, ""); }, Path("pics")},
      {"a name that is no folder", [&] { TfrmMain::SetComboText(w.cbFolder, "nowhere"); }, Path("pics")},
  };
  for (const Case& c : cases) {
    c.show();
    w.btBrowseClick();
    EXPECT_EQ(ui_.lastBrowseStart, c.start) << c.destination;
  }
  // A browse that returns "chosen" makes it the start for an empty box afterwards, while the
  // same-folder entry still starts at pics.
  ui_.folder = Path("chosen");
  w.btBrowseClick();
  ui_.folder.reset();
  TfrmMain::SetComboText(w.cbFolder, "");
  w.btBrowseClick();
  EXPECT_EQ(ui_.lastBrowseStart, Path("chosen"));
  w.cbFolder->setCurrentIndex(0);
  w.btBrowseClick();
  EXPECT_EQ(ui_.lastBrowseStart, Path("pics"));
}

// Ticking the watermark in image mode with no file shows the warning icon, and the watermark
// button stays disabled until SetWatermarkDialog supplies a callback. Once the callback sets text
// mode with "hi", the warning hides. Clearing the text and re-ticking brings it back, and
// unticking hides it and disables the button.
TEST_F(Controls, WatermarkWarningAndDialogButtons) {
  TfrmMain& w = Start();
  w.ckWatermark->setChecked(true);
  EXPECT_FALSE(w.imWmWarning->isHidden());  // image mode, no file
  EXPECT_FALSE(w.btWatermark->isEnabled());  // no dialog yet
  int shown = 0;
  w.SetWatermarkDialog([&](TWatermarkInfo& wm) {
    ++shown;
    wm.Mode = wmText;
    wm.Text = "hi";
    return true;
  });
  EXPECT_TRUE(w.btWatermark->isEnabled());
  w.btWatermarkClick();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(w.imWmWarning->isHidden());
  w.WatermarkInfo().Text.clear();
  w.ckWatermark->setChecked(false);
  w.ckWatermark->setChecked(true);
  EXPECT_FALSE(w.imWmWarning->isHidden());
  w.ckWatermark->setChecked(false);
  EXPECT_TRUE(w.imWmWarning->isHidden());
  EXPECT_FALSE(w.btWatermark->isEnabled());

  // The settings button stays disabled. The border button becomes enabled once any border dialog
  // is set, even one that returns false.
  EXPECT_FALSE(w.btSettings->isEnabled());
  w.ckAddBorder->setChecked(true);
  EXPECT_FALSE(w.btBorder->isEnabled());
  w.SetBorderDialog([](TBorderInfo&) { return false; });
  EXPECT_TRUE(w.btBorder->isEnabled());
}

// lbMoreClick toggles the option pages, writes MoreOptions under kSettingsKey and swaps the
// caption between "&More..." and "&Less...". processEvents lets the layout resize before the
// height is compared with the folded height.
TEST_F(Controls, FoldingTheOptionPages) {
  TfrmMain& w = Start();
  w.show();
  ASSERT_FALSE(w.OptionsExpanded());
  const int folded = w.height();
  w.lbMoreClick();
  EXPECT_TRUE(w.OptionsExpanded());
  EXPECT_TRUE(RegReadBool(kSettingsKey, "MoreOptions", false));
  // The fold's caption carries its mnemonic: Alt+L folds, Alt+M unfolds.
  EXPECT_EQ(w.lbMore->text(), "&Less...");
  EXPECT_FALSE(w.pcOptions->isHidden());
  QApplication::processEvents();
  EXPECT_GT(w.height(), folded);
  w.lbMoreClick();
  EXPECT_FALSE(RegReadBool(kSettingsKey, "MoreOptions", true));
  EXPECT_EQ(w.lbMore->text(), "&More...");
  // The next start shows them as left.
  w.lbMoreClick();
  EXPECT_TRUE(Start().OptionsExpanded());
}

TEST_F(Controls, CaptionAndLinks) {
  TfrmMain& w = Start();
  w.Images().FileList = {"/a.jpg"};
  w.UpdateCaption();
  EXPECT_EQ(w.windowTitle(), "QEL Pictavo - 1 image");
  w.Images().FileList << "/b.jpg";
  w.UpdateCaption();
  EXPECT_EQ(w.windowTitle(), "QEL Pictavo - 2 images");
  w.pnlBannerClick();
  ASSERT_EQ(ui_.urls.size(), 1);
  EXPECT_TRUE(IsWebLink(ui_.urls[0]));
  EXPECT_FALSE(IsWebLink("file:///etc/passwd"));
  EXPECT_FALSE(IsWebLink("javascript:alert(1)"));
  EXPECT_TRUE(ui_.messages.empty());

  // Without a browser each link says so.
  ui_.browser = false;
  w.pnlBannerClick();
  w.lbPcInfoClick();
  ASSERT_EQ(ui_.urls.size(), 3);
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"No program was found to open \"" + ui_.urls[1] + "\".",
                                             "No program was found to open \"" + ui_.urls[2] + "\"."}));
}

// OK emits StartBatchRequested, which the fixture counts in starts_; Cancel hides the window.
TEST_F(Controls, OkAndCancel) {
  TfrmMain& w = Start();
  w.show();
  w.btOk->click();
  EXPECT_EQ(starts_, 1);
  w.btCancel->click();
  EXPECT_FALSE(w.isVisible());
}

// As in any dialog: Enter presses OK from the controls that leave it to the
// window, a focused button takes Enter itself, and Escape presses Cancel.
TEST_F(Controls, EnterPressesOkEscapePressesCancel) {
  // Each case uses a new window because Escape and Cancel close it. An editable combo box gets the
  // key on its line edit, where typing lands. Key_Enter is sent with KeypadModifier. starts_ runs
  // across cases, so only the difference is compared; Enter on btCancel presses Cancel and starts
  // nothing.
  struct Case {
    const char* control;
    int key;
    int starts;
    bool closed;
  } const cases[] = {
      {"edWidth", Qt::Key_Return, 1, false},      {"edHeight", Qt::Key_Enter, 1, false},
      {"cbFilenameMask", Qt::Key_Return, 1, false}, {"cbFolder", Qt::Key_Return, 1, false},
      {"cbProfile", Qt::Key_Return, 1, false},     {"cbFormat", Qt::Key_Return, 1, false},
      {"sedQuality", Qt::Key_Return, 1, false},    {"ckGrayscale", Qt::Key_Return, 1, false},
      {"ckDefaultSettings", Qt::Key_Return, 1, false}, {"btOk", Qt::Key_Return, 1, false},
      {"btCancel", Qt::Key_Return, 0, true},       {"edWidth", Qt::Key_Escape, 0, true},
      {"cbFormat", Qt::Key_Escape, 0, true},       {"ckSepia", Qt::Key_Escape, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.key));
    TfrmMain& w = Start();
    w.show();
    int closed = 0;
    QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
    auto* target = w.findChild<QWidget*>(QString::fromLatin1(c.control));
    ASSERT_NE(target, nullptr);
    if (auto* box = qobject_cast<QComboBox*>(target); box && box->isEditable()) target = box->lineEdit();
    const int before = starts_;
    QKeyEvent press(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(starts_ - before, c.starts);
    EXPECT_EQ(closed, c.closed ? 1 : 0);
    EXPECT_EQ(w.isVisible(), !c.closed);
  }
}

}  // namespace
