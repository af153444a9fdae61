/*
 * Tests how the main window lists, applies, saves and deletes resize profiles stored in the user's
 * profile file. Each test writes the file through the fixture's WriteProfiles and opens a window
 * with Start(). Profiles are picked through the Select helper. The tests then check the window's
 * controls, the messages the fixture records in ui_.messages, and the file read back with
 * TProfileIni. Answers to confirmation questions are queued in ui_.answers before the button
 * handler that asks them runs.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include "core/common/opacity.h"
#include "core/common/unicode_text.h"
#include "core/settings/ProfileIni.h"

#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Collects every item's text in order, so a test compares the whole list, fixed entries included.
QStringList Entries(const QComboBox* box) {
  QStringList l;
  for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
  return l;
}

class Profiles : public MainWindowTest {
 protected:
  void Select(TfrmMain& w, const QString& name) {
    w.cbProfile->setCurrentIndex(TfrmMain::FindEntry(w.cbProfile, name));
    w.cbProfileChange();
  }
};

// Sorting is natural and ignores case: "img2" comes before "img10", and "Alpha" before both.
// "[empty]" has no keys and is not listed. The two fixed entries always come first.
TEST_F(Profiles, ListedNaturallySortedAfterTheFixedEntries) {
  WriteProfiles("[img10]\nWidth=1\n[img2]\nWidth=2\n[Alpha]\nWidth=3\n[empty]\n");
  EXPECT_EQ(Entries(Start().cbProfile),
            QStringList({"<Desktop Resolution>", "<Original Resolution>", "Alpha", "img2", "img10"}));
  // The setting is read when a window starts, so the second Start() lists the profiles in file
  // order.
  RegWriteBool(kSettingsKey, "SortProfiles", false);
  EXPECT_EQ(Entries(Start().cbProfile),
            QStringList({"<Desktop Resolution>", "<Original Resolution>", "img10", "img2", "Alpha"}));
}

// A profile's sizes are applied as stored: the per-cent fields are not
// tied to each other by a keep-aspect box that the profile itself turns
// off a moment later.
TEST_F(Profiles, PerCentSizesAreAppliedAsStored) {
  // Width 150 and height 80 differ, so any tying of the fields while the profile loads would
  // overwrite one of them.
  WriteProfiles("[Stretch]\nResUnit=1\nWidth=150\nHeight=80\nKeepAspectRatio=0\n");
  TfrmMain& w = Start();
  // Keep-aspect and per cent are set beforehand, so the tie is active at the moment the profile is
  // applied.
  w.ckKeepAspectRatio->setChecked(true);
  w.cbResUnit->setCurrentIndex(1);
  Select(w, "Stretch");
  EXPECT_EQ(w.edWidth->text(), "150");
  EXPECT_EQ(w.edHeight->text(), "80");
  EXPECT_FALSE(w.ckKeepAspectRatio->isChecked());
  // Typing still ties the fields while keep-aspect and per cent hold.
  w.ckKeepAspectRatio->setChecked(true);
  // In per cent with keep-aspect on, both fields hold the same number: width 40 makes height 40.
  w.edWidth->setText("40");
  EXPECT_EQ(w.edHeight->text(), "40");
}

TEST_F(Profiles, ApplyingAProfileSetsEveryOption) {
  // Values arrive in several spellings. The "px" suffix is dropped from a size, the opacity is
  // given in per cent, the font is a '|'-separated list, and the colours are hex or decimal. "Pct"
  // and "Bare" exercise the fallbacks checked further down.
  WriteProfiles(
      "[Full]\nResUnit=0\nWidth=1024px\nHeight=768\nFiltering=1\nFormat=2\nQuality=66\nKeepAspectRatio=0\n"
      "AdjustPortrait=1\nCopyExif=0\nUseWatermark=1\nWatermarkMode=1\nWatermarkText=hello\n"
      "WatermarkFont=Arial|14|$000000FF|1\nWatermarkBackground=255\nWatermarkReduceFont=0\nWatermarkAlpha=50%\n"
      "WatermarkOffsetX=7\nWatermarkOffsetY=8\nWatermarkPosition=TopRight\nInvertColors=1\nGrayscale=1\n"
      "AddBorder=1\nBorderColor=0x00FF00\nBorderTop=1\nBorderLeft=2\nBorderRight=3\nBorderBottom=4\n"
      "FilenameMask=%F_web\nAutoEnhance=1\nResizeMode=3\nPadColor=16711680\nKeepFiledate=1\n"
      "[Bare]\nWidth=640\n[Pct]\nResUnit=0\nWidth=50%\nHeight=50%\n");
  TfrmMain& w = Start();
  Select(w, "Full");
  EXPECT_EQ(w.edWidth->text(), "1024");
  EXPECT_EQ(w.edHeight->text(), "768");
  EXPECT_EQ(w.cbResUnit->currentIndex(), 0);
  EXPECT_EQ(w.cbFiltering->currentIndex(), 1);
  EXPECT_EQ(w.cbFormat->currentIndex(), 2);
  EXPECT_EQ(w.sedQuality->value(), 66);
  EXPECT_FALSE(w.ckKeepAspectRatio->isChecked());
  EXPECT_TRUE(w.ckAdjustPortrait->isChecked());
  EXPECT_FALSE(w.ckCopyExif->isChecked());
  EXPECT_TRUE(w.ckWatermark->isChecked());
  EXPECT_EQ(w.WatermarkInfo().Mode, wmText);
  EXPECT_EQ(w.WatermarkInfo().Text, "hello");
  EXPECT_EQ(w.WatermarkInfo().Font.pointSize(), 14);
  EXPECT_EQ(w.WatermarkInfo().FontColor, 0x0000FFu);
  EXPECT_EQ(w.WatermarkInfo().Background, 255u);
  EXPECT_FALSE(w.WatermarkInfo().ReduceFont);
  EXPECT_EQ(w.WatermarkInfo().Alpha, AlphaFromPercent(50));
  EXPECT_EQ(w.WatermarkInfo().Position, wpTopRight);
  EXPECT_EQ(w.WatermarkInfo().OffsetX, 7);
  // With a watermark set from the profile, the watermark warning image is expected to stay hidden.
  EXPECT_TRUE(w.imWmWarning->isHidden());
  EXPECT_TRUE(w.ckInvertColors->isChecked());
  EXPECT_TRUE(w.ckGrayscale->isChecked());
  EXPECT_TRUE(w.ckAddBorder->isChecked());
  EXPECT_EQ(w.BorderInfo().Color, 0x00FF00u);
  EXPECT_EQ(w.BorderInfo().Bottom, 4);
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F_web");
  EXPECT_TRUE(w.ckAutoEnhance->isChecked());
  EXPECT_EQ(w.cbResizeMode->currentIndex(), 3);
  // The pad colour picker is visible under ResizeMode 3 and holds the stored decimal value
  // unchanged.
  EXPECT_FALSE(w.clPadColor->isHidden());
  EXPECT_EQ(w.clPadColor->Color(), 16711680u);
  EXPECT_TRUE(w.ckKeepFileDate->isChecked());
  // The applying flag is cleared once the profile has been applied.
  EXPECT_FALSE(w.ApplyingProfile());

  // Missing keys read their defaults; the watermark starts from its own.
  Select(w, "Bare");
  EXPECT_EQ(w.edWidth->text(), "640");
  EXPECT_EQ(w.cbResUnit->currentIndex(), 0);
  // Defaults for absent keys: quality 90, keep-aspect on, image watermark, opacity 255, font
  // reduction on, no background, and the mask "%F [%P]".
  EXPECT_EQ(w.sedQuality->value(), 90);
  EXPECT_TRUE(w.ckKeepAspectRatio->isChecked());
  EXPECT_FALSE(w.ckWatermark->isChecked());
  EXPECT_EQ(w.WatermarkInfo().Mode, wmImage);
  EXPECT_EQ(w.WatermarkInfo().Alpha, 255);
  EXPECT_TRUE(w.WatermarkInfo().ReduceFont);
  EXPECT_EQ(w.WatermarkInfo().Background, kNoBackground);
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F [%P]");
  EXPECT_TRUE(w.clPadColor->isHidden());

  // A size ending in '%' wins over ResUnit=0.
  Select(w, "Pct");
  // Width=50% sets the unit to per cent even though the profile says ResUnit=0, and the '%' is
  // stripped from both fields.
  EXPECT_EQ(w.cbResUnit->currentIndex(), 1);
  EXPECT_EQ(w.edWidth->text(), "50");
  EXPECT_EQ(w.edHeight->text(), "50");
}

// A bad opacity falls back to 255, yet the keys after it are still applied and the applying flag
// still ends cleared.
TEST_F(Profiles, OpacityThatIsNoNumberKeepsTheRestOfTheProfile) {
  WriteProfiles("[P]\nWatermarkAlpha=abc%\nWatermarkOffsetX=5\nKeepFiledate=1\n");
  TfrmMain& w = Start();
  Select(w, "P");
  EXPECT_EQ(w.WatermarkInfo().Alpha, 255);
  EXPECT_EQ(w.WatermarkInfo().OffsetX, 5);
  EXPECT_TRUE(w.ckKeepFileDate->isChecked());
  EXPECT_FALSE(w.ApplyingProfile());
}

TEST_F(Profiles, FixedEntries) {
  TfrmMain& w = Start();
  w.ckGrayscale->setChecked(true);
  // "<Original Resolution>" forces 100 x 100 per cent with keep-aspect on. It locks the width,
  // unit and keep-aspect controls, clears grayscale and sets the mask "%F".
  Select(w, "<Original Resolution>");
  EXPECT_EQ(w.edWidth->text(), "100");
  EXPECT_EQ(w.edHeight->text(), "100");
  EXPECT_FALSE(w.edWidth->isEnabled());
  EXPECT_FALSE(w.cbResUnit->isEnabled());
  EXPECT_EQ(w.cbResUnit->currentIndex(), 1);
  EXPECT_TRUE(w.ckKeepAspectRatio->isChecked());
  EXPECT_FALSE(w.ckKeepAspectRatio->isEnabled());
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F");

  // From per cent with keep-aspect back to the desktop: width and height
  // are the screen's, not one copied over the other.
  Select(w, "<Desktop Resolution>");
  // The expected sizes come from the primary screen, in pixels.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(w.edWidth->text(), QString::number(screen.width()));
  EXPECT_EQ(w.edHeight->text(), QString::number(screen.height()));
  EXPECT_EQ(w.cbResUnit->currentIndex(), 0);
  EXPECT_TRUE(w.edWidth->isEnabled());
  EXPECT_TRUE(w.ckKeepAspectRatio->isEnabled());
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%F [%P]");
}

TEST_F(Profiles, ButtonsStayOffUntilEditingIsSwitchedOn) {
  WriteProfiles("[Mine]\nWidth=1\n");
  TfrmMain& w = Start();
  // Editing is off by default, so a user profile still offers neither Save nor Delete.
  Select(w, "Mine");
  EXPECT_FALSE(w.btSaveProfile->isEnabled());
  EXPECT_FALSE(w.btDeleteProfile->isEnabled());
  w.SetProfileEditingEnabled(true);
  // Switching editing on does not update the buttons by itself; they are only re-evaluated when a
  // profile is selected again.
  Select(w, "Mine");
  EXPECT_TRUE(w.btSaveProfile->isEnabled());
  EXPECT_TRUE(w.btDeleteProfile->isEnabled());
  Select(w, "<Desktop Resolution>");
  EXPECT_FALSE(w.btSaveProfile->isEnabled());
}

TEST_F(Profiles, SaveNewThenOverwriteAskingFirst) {
  WriteProfiles("[Zeta]\nWidth=1\nHeight=1\nCustom=keep\n");
  TfrmMain& w = Start();
  w.SetProfileEditingEnabled(true);
  // A name that is not in the list, so the save takes the new-profile path and asks nothing.
  TfrmMain::SetComboText(w.cbProfile, "Alpha");
  w.edWidth->setText("800");
  w.edHeight->setText("600");
  w.cbFormat->setCurrentIndex(4);
  w.ckSepia->setChecked(true);
  w.WatermarkInfo().Alpha = 128;
  w.btSaveProfileClick();
  EXPECT_TRUE(ui_.messages.empty());
  // A new name goes to the end, sorted list or not.
  EXPECT_EQ(Entries(w.cbProfile).last(), "Alpha");
  // Save turns off again right after a successful save.
  EXPECT_FALSE(w.btSaveProfile->isEnabled());

  QFile f(UserProfileFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // The saved file starts with the UTF-16LE byte order mark.
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(UserProfileFile()));
  // The new section is appended after the existing "Zeta", not sorted into place.
  EXPECT_EQ(ini.SectionNames(), QStringList({"Zeta", "Alpha"}));
  // An opacity of 128 is written in per cent as "50%".
  EXPECT_EQ(ini.ReadString("Alpha", "WatermarkAlpha", ""), "50%");
  EXPECT_EQ(ini.ReadString("Alpha", "Format", ""), "4");
  const QList<TProfileIni::KeyValue> keys = ini.SectionValues("Alpha");
  // Every option is written: 34 keys, starting with Width and ending with KeepFiledate.
  ASSERT_EQ(keys.size(), 34);
  EXPECT_EQ(keys.first().first, "Width");
  EXPECT_EQ(keys.last().first, "KeepFiledate");

  // Saved, then applied again: the same options.
  w.cbFormat->setCurrentIndex(0);
  w.ckSepia->setChecked(false);
  Select(w, "Alpha");
  EXPECT_EQ(w.cbFormat->currentIndex(), 4);
  EXPECT_TRUE(w.ckSepia->isChecked());
  EXPECT_EQ(w.edWidth->text(), "800");

  // Saving over an existing profile asks; No writes nothing.
  Select(w, "Zeta");
  w.edWidth->setText("320");
  w.edHeight->setText("200");
  // The lower-case name matches "Zeta" without regard to case, which triggers the overwrite
  // question.
  TfrmMain::SetComboText(w.cbProfile, "zeta");
  ui_.answers = {mbNo};
  w.btSaveProfileClick();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "This profile does already exist. Do you want to overwrite it?");
  EXPECT_EQ(ui_.messages[0].title, "QEL Pictavo");
  // The file is reloaded to show that answering No left Width at its old value of 1.
  ASSERT_TRUE(ini.LoadFromFile(UserProfileFile()));
  EXPECT_EQ(ini.ReadString("Zeta", "Width", ""), "1");

  // Yes replaces the keys and keeps the section's other keys; an existing
  // name typed again is not listed twice.
  ui_.answers = {mbYes};
  w.btSaveProfileClick();
  ASSERT_TRUE(ini.LoadFromFile(UserProfileFile()));
  EXPECT_EQ(ini.ReadString("Zeta", "Width", ""), "320");
  // "Custom" is not a key the window writes, and overwriting keeps it.
  EXPECT_EQ(ini.ReadString("Zeta", "Custom", ""), "keep");
  EXPECT_EQ(Entries(w.cbProfile).filter(QRegularExpression("^zeta$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
}

TEST_F(Profiles, SaveRefusesAnInvalidResolution) {
  TfrmMain& w = Start();
  TfrmMain::SetComboText(w.cbProfile, "New");
  // A width of 0 fails validation: a message is shown and no profile file is created.
  w.edWidth->setText("0");
  w.btSaveProfileClick();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Please enter a valid resolution.");
  EXPECT_FALSE(QFile::exists(UserProfileFile()));
}

// Deleting keeps the options the profile showed: the size fields hold what
// a batch or a new profile can use, and with no name left in the box
// neither Save nor Delete is offered.
TEST_F(Profiles, Delete) {
  WriteProfiles("[Web]\nWidth=800\nHeight=600\n[Mail]\nWidth=640\n");
  TfrmMain& w = Start();
  w.SetProfileEditingEnabled(true);
  Select(w, "Web");
  ASSERT_TRUE(w.btSaveProfile->isEnabled());
  ui_.answers = {mbNo};
  w.btDeleteProfileClick();
  EXPECT_EQ(ui_.messages.back().text, "Are you sure to delete the profile \"Web\"?");
  // Four entries means two fixed entries plus both profiles, so answering No deleted nothing.
  EXPECT_EQ(w.cbProfile->count(), 4);

  ui_.answers = {mbYes};
  w.btDeleteProfileClick();
  EXPECT_EQ(Entries(w.cbProfile), QStringList({"<Desktop Resolution>", "<Original Resolution>", "Mail"}));
  EXPECT_EQ(w.cbProfile->currentText(), "");
  EXPECT_EQ(w.edWidth->text(), "800");
  EXPECT_EQ(w.edHeight->text(), "600");
  // The size fields keep the deleted profile's 800 x 600 and still count as a valid resolution.
  EXPECT_TRUE(w.ValidateResolution());
  EXPECT_FALSE(w.btSaveProfile->isEnabled());
  EXPECT_FALSE(w.btDeleteProfile->isEnabled());
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(UserProfileFile()));
  EXPECT_EQ(ini.SectionNames(), QStringList({"Mail"}));


  // A fixed entry is never deleted.
  Select(w, "<Desktop Resolution>");
  ui_.answers = {mbYes};
  // Any question asked would add a message, so an unchanged count shows that deleting a fixed
  // entry asks nothing.
  const size_t asked = ui_.messages.size();
  w.btDeleteProfileClick();
  EXPECT_EQ(ui_.messages.size(), asked);
  EXPECT_EQ(w.cbProfile->count(), 3);
}

// After a delete the sizes kept are a profile's sizes: a name typed next
// saves them.
TEST_F(Profiles, ANameTypedAfterADeleteSavesTheSizesKept) {
  WriteProfiles("[Web]\nWidth=800\nHeight=600\n");
  TfrmMain& w = Start();
  w.SetProfileEditingEnabled(true);
  Select(w, "Web");
  ui_.answers = {mbYes};
  w.btDeleteProfileClick();
  // Typing a name and running the change handler turns Save back on; the kept 800 x 600 is what
  // then gets saved.
  TfrmMain::SetComboText(w.cbProfile, "Web again");
  w.cbProfileChange();
  EXPECT_TRUE(w.btSaveProfile->isEnabled());
  w.btSaveProfileClick();
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(UserProfileFile()));
  EXPECT_EQ(ini.ReadString("Web again", "Width", ""), "800");
  EXPECT_EQ(ini.ReadString("Web again", "Height", ""), "600");
  EXPECT_FALSE(w.btSaveProfile->isEnabled());
}

}  // namespace
