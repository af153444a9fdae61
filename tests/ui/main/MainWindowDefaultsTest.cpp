/*
 * Checks how the main window loads and stores its settings under kSettingsKey: first-run values on
 * an empty key, a full store and restore, which values load when DefaultSettings is false, the
 * recent folder and mask lists, and the prompt to save defaults. Tests write registry values
 * before Start(), so PrepareStart reads them, and read values back after calls such as
 * StoreDefaults or RememberRecentFolder. A second Start() in one test stands for the next run on
 * the same key.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include "core/gui/FontText.h"
#include "platform/registry.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

class SavedDefaults : public MainWindowTest {};

// Returns each item text of the box in order, so whole lists can be compared at once.
QStringList Entries(const QComboBox* box) {
  QStringList l;
  for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
  return l;
}

// On an empty key the profile is entry 0 and the width is the primary screen's. The mask box
// offers the four stock masks, equal to OptionStockTexts(opFilenameMask), and the folder is entry
// 0 with its text as the tooltip.
TEST_F(SavedDefaults, FirstRunOnAnEmptyKey) {
  TfrmMain& w = Start();
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbProfile), 0);
  EXPECT_EQ(w.edWidth->text(), QString::number(QGuiApplication::primaryScreen()->size().width()));
  EXPECT_EQ(Entries(w.cbFilenameMask), QStringList({"%F [%P]", "%F %M-%D-%YYYY", "Image_%N", "Image_%NNN"}));
  EXPECT_EQ(Entries(w.cbFilenameMask), OptionStockTexts(opFilenameMask));
  EXPECT_EQ(Entries(w.cbFolder), QStringList({"<Same Folder as Original>", "<Desktop>", "[Browse...]"}));
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), 0);
  EXPECT_EQ(w.cbFolder->toolTip(), "<Same Folder as Original>");
  EXPECT_FALSE(w.ckDefaultSettings->isChecked());
  EXPECT_FALSE(w.DefaultsLoaded());
  EXPECT_FALSE(w.OptionsExpanded());
  // The stock masks are offered, not stored.
  EXPECT_FALSE(plat::Registry::ValueExists(plat::RegRoot::CurrentUser, kSettingsKey, "RecentMask1"));
}

// The first window sets nearly every option plus the watermark and border info, then StoreDefaults
// writes them and DefaultSettings is set true. The block limits w to this first window. An empty
// height checks that an empty value survives the round trip.
TEST_F(SavedDefaults, StoreAndRestoreRoundTrip) {
  QDir().mkpath(Path("out"));
  {
    TfrmMain& w = Start();
    TfrmMain::SetComboText(w.cbFolder, Path("out"));
    w.edWidth->setText("640");
    w.edHeight->setText("");
    w.cbResUnit->setCurrentIndex(1);
    w.cbFiltering->setCurrentIndex(0);
    w.cbFormat->setCurrentIndex(3);
    w.sedQuality->setValue(55);
    w.ckKeepAspectRatio->setChecked(false);
    w.ckCopyExif->setChecked(false);
    w.ckWatermark->setChecked(true);
    w.cbAction->setCurrentIndex(2);
    TfrmMain::SetComboText(w.cbFilenameMask, "%N_%F");
    w.ckInvertColors->setChecked(true);
    w.ckSepia->setChecked(true);
    w.ckAddBorder->setChecked(true);
    w.ckAutoEnhance->setChecked(true);
    w.cbResizeMode->setCurrentIndex(3);
    w.clPadColor->SetColor(0x123456);
    w.ckKeepFileDate->setChecked(true);
    TWatermarkInfo& wm = w.WatermarkInfo();
    wm.Mode = wmText;
    wm.FileName = "/logo.png";
    wm.Text = "© me";
    wm.Font = QFont("DejaVu Sans");
    wm.Font.setPointSize(20);
    wm.Font.setBold(true);
    wm.FontColor = 0x0000FF;
    wm.Background = 0x00FF00;
    wm.ReduceFont = false;
    wm.Alpha = 77;
    wm.Position = wpBottomRight;
    wm.OffsetX = 3;
    wm.OffsetY = 4;
    w.BorderInfo().SetValues(1, 2, 3, 4, 0xABCDEF);
    w.ckDefaultSettings->setChecked(true);
    w.StoreDefaults();
    RegWriteBool(kSettingsKey, "DefaultSettings", true);
  }
  // Numbers and flags are stored as DWORD and sizes as strings, while the watermark position is
  // stored as a lowercase name rather than a number.
  EXPECT_EQ(plat::Registry::ValueType(plat::RegRoot::CurrentUser, kSettingsKey, "Quality"), plat::RegType::DWord);
  EXPECT_EQ(plat::Registry::ValueType(plat::RegRoot::CurrentUser, kSettingsKey, "Sepia"), plat::RegType::DWord);
  EXPECT_EQ(plat::Registry::ValueType(plat::RegRoot::CurrentUser, kSettingsKey, "SWidth"), plat::RegType::String);
  EXPECT_EQ(RegReadString(kSettingsKey, "WatermarkPosition", ""), "bottomright");

  TfrmMain& w = Start();
  EXPECT_TRUE(w.DefaultsLoaded());
  EXPECT_TRUE(w.ckDefaultSettings->isChecked());
  EXPECT_EQ(w.edWidth->text(), "640");
  EXPECT_EQ(w.edHeight->text(), "");
  EXPECT_EQ(w.cbResUnit->currentIndex(), 1);
  EXPECT_EQ(w.cbFiltering->currentIndex(), 0);
  EXPECT_EQ(w.cbFormat->currentIndex(), 3);
  EXPECT_EQ(w.sedQuality->value(), 55);
  EXPECT_TRUE(w.lbQuality->isHidden());
  EXPECT_FALSE(w.ckKeepAspectRatio->isChecked());
  EXPECT_FALSE(w.ckCopyExif->isChecked());
  EXPECT_TRUE(w.ckWatermark->isChecked());
  EXPECT_EQ(w.cbAction->currentIndex(), 2);
  EXPECT_EQ(w.cbFolder->currentText(), Path("out"));
  EXPECT_EQ(w.cbFolder->toolTip(), Path("out"));
  EXPECT_EQ(w.cbFilenameMask->currentText(), "%N_%F");
  EXPECT_TRUE(w.ckInvertColors->isChecked());
  EXPECT_TRUE(w.ckSepia->isChecked());
  // Sepia was stored ticked, so grayscale comes back unticked.
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  EXPECT_TRUE(w.ckAddBorder->isChecked());
  EXPECT_TRUE(w.ckAutoEnhance->isChecked());
  EXPECT_EQ(w.cbResizeMode->currentIndex(), 3);
  EXPECT_FALSE(w.clPadColor->isHidden());
  EXPECT_EQ(w.clPadColor->Color(), 0x123456u);
  EXPECT_TRUE(w.ckKeepFileDate->isChecked());
  const TWatermarkInfo& wm = w.WatermarkInfo();
  EXPECT_EQ(wm.Mode, wmText);
  EXPECT_EQ(wm.FileName, "/logo.png");
  EXPECT_EQ(wm.Text, "© me");
  EXPECT_EQ(wm.Font.family(), "DejaVu Sans");
  EXPECT_EQ(wm.Font.pointSize(), 20);
  EXPECT_TRUE(wm.Font.bold());
  EXPECT_EQ(wm.FontColor, 0x0000FFu);
  EXPECT_EQ(wm.Background, 0x00FF00u);
  EXPECT_FALSE(wm.ReduceFont);
  EXPECT_EQ(wm.Alpha, 77);
  EXPECT_EQ(wm.Position, wpBottomRight);
  EXPECT_EQ(wm.OffsetX, 3);
  EXPECT_EQ(wm.OffsetY, 4);
  EXPECT_EQ(w.BorderInfo().Left, 1);
  EXPECT_EQ(w.BorderInfo().Top, 2);
  EXPECT_EQ(w.BorderInfo().Right, 3);
  EXPECT_EQ(w.BorderInfo().Bottom, 4);
  EXPECT_EQ(w.BorderInfo().Color, 0xABCDEFu);
  // No border dialog was set on this window, so the border button is hidden or disabled.
  EXPECT_TRUE(w.btBorder->isHidden() || !w.btBorder->isEnabled());  // no border dialog yet
}

// With DefaultSettings false, the stored SWidth and Grayscale do not apply: the width reads "100"
// rather than "123" and grayscale stays off. Profile, the watermark offset, the border top and
// recent masks still load; "%F_mine" from RecentMask2 appears at item 1, and the folder stays at
// entry 0.
TEST_F(SavedDefaults, WithoutDefaultSettingsOnlyTheAlwaysValuesApply) {
  RegWriteBool(kSettingsKey, "DefaultSettings", false);
  RegWriteString(kSettingsKey, "SWidth", "123");
  RegWriteBool(kSettingsKey, "Grayscale", true);
  RegWriteInteger(kSettingsKey, "Profile", 1);
  RegWriteInteger(kSettingsKey, "WatermarkOffsetX", 9);
  RegWriteInteger(kSettingsKey, "BorderTop", 8);
  RegWriteString(kSettingsKey, "RecentMask2", "%F_mine");
  TfrmMain& w = Start();
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbProfile), 1);
  EXPECT_EQ(w.edWidth->text(), "100");
  EXPECT_FALSE(w.ckGrayscale->isChecked());
  EXPECT_EQ(w.WatermarkInfo().OffsetX, 9);
  EXPECT_EQ(w.BorderInfo().Top, 8);
  EXPECT_EQ(w.cbFilenameMask->itemText(1), "%F_mine");
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), 0);
}

// A run that stored a profile of no entry (sizes typed over the fixed
// entry) followed by one without saved defaults: the next start still
// offers a usable size, the first start's.
TEST_F(SavedDefaults, AStartAlwaysOffersAUsableSize) {
  // Profile -1 stored without defaults falls back to entry 0 and the primary screen's width and
  // height. CheckResolution returns false for these options, and ValidateResolution, used by OK,
  // returns true without any message.
  RegWriteBool(kSettingsKey, "DefaultSettings", false);
  RegWriteInteger(kSettingsKey, "Profile", -1);
  RegWriteString(kSettingsKey, "SWidth", "1024");
  TfrmMain& w = Start();
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbProfile), 0);
  EXPECT_EQ(w.edWidth->text(), QString::number(QGuiApplication::primaryScreen()->size().width()));
  EXPECT_EQ(w.edHeight->text(), QString::number(QGuiApplication::primaryScreen()->size().height()));
  EXPECT_FALSE(CheckResolution(w.Options()));
  // OK passes the resolution check.
  EXPECT_TRUE(w.ValidateResolution());
  EXPECT_TRUE(ui_.messages.empty());

  // With the saved defaults on, a profile of no entry is as it was stored.
  windows_.clear();
  // With DefaultSettings true, profile -1 is kept as ItemIndex -1 and the stored 1024 by 768
  // appear.
  RegWriteBool(kSettingsKey, "DefaultSettings", true);
  RegWriteString(kSettingsKey, "SHeight", "768");
  TfrmMain& d = Start();
  EXPECT_EQ(TfrmMain::ItemIndex(d.cbProfile), -1);
  EXPECT_EQ(d.edWidth->text(), "1024");
  EXPECT_EQ(d.edHeight->text(), "768");
}

TEST_F(SavedDefaults, FolderValue) {
  // "*" maps to entry 0 and "desktop" to entry 1 in any case; any other text is shown as stored,
  // with ItemIndex -1.
  struct Case {
    const char* stored;
    int entry;
  } const cases[] = {{"*", 0}, {"desktop", 1}, {"DESKTOP", 1}, {"/some/where", -1}};
  for (const Case& c : cases) {
    RegWriteBool(kSettingsKey, "DefaultSettings", true);
    RegWriteString(kSettingsKey, "Folder", c.stored);
    TfrmMain& w = Start();
    EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), c.entry) << c.stored;
    if (c.entry < 0) {
      EXPECT_EQ(w.cbFolder->currentText(), c.stored);
    }
  }
  // An unreadable watermark font text leaves the font at its defaults.
  RegWriteString(kSettingsKey, "WatermarkFont", "err");
  EXPECT_EQ(Start().WatermarkInfo().Font.family(), "Arial");
}

// By default only existing folders are offered: "gone" is left out of the box but kept in
// RecentFolders(), whose fourth slot is empty, and "./small" is offered. With
// MRUOnlyExistingFolders false, every stored folder is offered.
TEST_F(SavedDefaults, RecentFoldersOffered) {
  QDir().mkpath(Path("exists"));
  RegWriteString(kSettingsKey, "RecentFolder1", Path("exists"));
  RegWriteString(kSettingsKey, "RecentFolder2", Path("gone"));
  RegWriteString(kSettingsKey, "RecentFolder3", "./small");
  {
    TfrmMain& w = Start();
    EXPECT_EQ(Entries(w.cbFolder), QStringList({"<Same Folder as Original>", "<Desktop>", Path("exists"), "./small"}));
    EXPECT_EQ(w.RecentFolders(), QStringList({Path("exists"), Path("gone"), "./small", ""}));
  }
  RegWriteBool(kSettingsKey, "MRUOnlyExistingFolders", false);
  TfrmMain& w = Start();
  EXPECT_EQ(Entries(w.cbFolder),
            QStringList({"<Same Folder as Original>", "<Desktop>", Path("exists"), Path("gone"), "./small"}));
}

// "/b" is already stored, so remembering it leaves "/a" first. "/A" differs only in case, so it
// goes in front and the list shifts to /A, /a, /b, /c; "/d" drops out because only four slots are
// read. Picking entry 1 records nothing.
TEST_F(SavedDefaults, RememberRecentFolderShiftsAndComparesExactly) {
  RegWriteString(kSettingsKey, "RecentFolder1", "/a");
  RegWriteString(kSettingsKey, "RecentFolder2", "/b");
  RegWriteString(kSettingsKey, "RecentFolder3", "/c");
  RegWriteString(kSettingsKey, "RecentFolder4", "/d");
  TfrmMain& w = Start();
  TfrmMain::SetComboText(w.cbFolder, "/b");
  w.RememberRecentFolder();
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentFolder1", ""), "/a");
  // Differing only in case: a new recent folder.
  TfrmMain::SetComboText(w.cbFolder, "/A");
  w.RememberRecentFolder();
  QStringList stored;
  for (int n = 1; n <= 4; ++n) stored << RegReadString(kSettingsKey, QStringLiteral("RecentFolder%1").arg(n), "");
  EXPECT_EQ(stored, QStringList({"/A", "/a", "/b", "/c"}));
  // A picked entry is not recorded.
  w.cbFolder->setCurrentIndex(1);
  w.RememberRecentFolder();
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentFolder1", ""), "/A");
}

// A mask equal to a stock one when case is ignored is not recorded. A new mask goes to slot 1, the
// old first moves to slot 2, and slot 3 stays empty.
TEST_F(SavedDefaults, RememberRecentMask) {
  RegWriteString(kSettingsKey, "RecentMask1", "%F_one");
  TfrmMain& w = Start();
  TfrmMain::SetComboText(w.cbFilenameMask, "image_%n");  // an offered mask in other case
  w.RememberRecentMask();
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentMask1", ""), "%F_one");
  TfrmMain::SetComboText(w.cbFilenameMask, "%F_new");
  w.RememberRecentMask();
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentMask1", ""), "%F_new");
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentMask2", ""), "%F_one");
  EXPECT_EQ(RegReadString(kSettingsKey, "RecentMask3", ""), "");
}

// Create() plus PrepareStart without SetInitialised stands for a start still in progress, so a
// change there does not count as modified. After SetInitialised(true) it does count. With
// DefaultSettings false, no change counts.
TEST_F(SavedDefaults, SettingsChangedCountsOnlyAfterTheStartAndWithLoadedDefaults) {
  RegWriteBool(kSettingsKey, "DefaultSettings", true);
  TfrmMain& w = Create();
  w.PrepareStart();
  w.ckSepia->setChecked(true);  // before the start has finished
  EXPECT_FALSE(w.SettingsModified());
  w.SetInitialised(true);
  w.ckSepia->setChecked(false);
  EXPECT_TRUE(w.SettingsModified());

  RegWriteBool(kSettingsKey, "DefaultSettings", false);
  TfrmMain& v = Start();
  v.ckSepia->setChecked(true);
  EXPECT_FALSE(v.SettingsModified());
}

// Each case clears the key and writes DefaultSettings from modified, plus ReplaceDefaultSettings
// unless it is -1. It then ticks or unticks the box and changes invert colours after the start.
// Mode 1 stores without asking and 0 never stores; 2, or no value, asks through ui_.tasks. With
// "do not ask again", Save writes 1 and Don't save writes 0, while Cancel marks the start
// cancelled and the mode still reads 2. Unticked returns false and unmodified returns true,
// neither asking.
TEST_F(SavedDefaults, ConfirmSaveDefaults) {
  struct Case {
    const char* name;
    bool ticked;
    bool modified;
    int replaceMode;  // -1: not stored
    std::optional<TTaskAnswer> answer;
    bool result;
    bool asked;
    bool cancelled;
    int storedMode;  // afterwards
  };
  const TTaskAnswer save{TTaskAnswer::Accepted, false}, saveAlways{TTaskAnswer::Accepted, true},
      dontAlways{TTaskAnswer::Rejected, true}, cancelTicked{TTaskAnswer::Cancelled, true};
  const Case cases[] = {
      {"unticked", false, true, -1, {}, false, false, false, 2},
      {"unmodified", true, false, -1, {}, true, false, false, 2},
      {"storeWithoutAsking", true, true, 1, {}, true, false, false, 1},
      {"neverStore", true, true, 0, {}, false, false, false, 0},
      {"askSave", true, true, -1, save, true, true, false, 2},
      {"askSaveAlways", true, true, 2, saveAlways, true, true, false, 1},
      {"askDontSaveAlways", true, true, 2, dontAlways, false, true, false, 0},
      {"askCancelled", true, true, 2, cancelTicked, false, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Registry::DeleteKey(plat::RegRoot::CurrentUser, kSettingsKey);
    RegWriteBool(kSettingsKey, "DefaultSettings", c.modified);
    if (c.replaceMode >= 0) RegWriteInteger(kSettingsKey, "ReplaceDefaultSettings", c.replaceMode);
    TfrmMain& w = Start();
    w.ckDefaultSettings->setChecked(c.ticked);
    w.ckInvertColors->setChecked(true);  // a change after the start
    ui_.tasks.clear();
    if (c.answer) ui_.taskAnswers.push_back(*c.answer);
    EXPECT_EQ(w.ConfirmSaveDefaults(), c.result);
    EXPECT_EQ(!ui_.tasks.empty(), c.asked);
    EXPECT_EQ(w.StartCancelled(), c.cancelled);
    EXPECT_EQ(RegReadInteger(kSettingsKey, "ReplaceDefaultSettings", 2), c.storedMode);
    ui_.taskAnswers.clear();
  }
  // The question from the last asked case is checked for its title, button texts and verification
  // text.
  ASSERT_FALSE(ui_.tasks.empty());
  const TTaskQuestion& q = ui_.tasks.back();
  EXPECT_EQ(q.title, "Default Settings");
  EXPECT_EQ(q.acceptText, "Save");
  EXPECT_EQ(q.rejectText, "Don't save");
  EXPECT_EQ(q.verificationText, "Do not ask again");
}

}  // namespace
