/*
 * Drives the main window through the steps that come before a batch starts. ValidateResolution
 * checks the width and height text against the aspect-ratio box and reports refusals through the
 * fixture's recorded message list. CollectSettings turns widget, registry and settings-dialog
 * state into a TBatchSettings, and BuildLogHead turns those settings into the lines that head the
 * log. Each test first writes stored profiles or registry values, then calls Start(), and only
 * then sets widgets and compares results. ui_.messages gathers every message box shown, so a test
 * clears or counts it.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include <QApplication>
#include <QDir>

namespace {

class BatchStart : public MainWindowTest {};

TEST_F(BatchStart, ValidateResolution) {
  // A case gives the two field texts, the aspect-ratio tick, and the expected result. A passing
  // case also gives the parsed sizes, and a failing one names the message and the widget that
  // should get focus. For example, "" x 600 with the box ticked passes as 0 x 600, where the empty
  // field is the wildcard. Without the tick it fails with the wildcard message and focus on
  // edWidth. "0800" reads as 800, while "+8" and an eleven-digit width are refused.
  struct Case {
    const char* w;
    const char* h;
    bool keep;
    bool ok;
    int width, height;
    const char* message;  // "" none, "valid", "wildcard"
    const char* focus;    // the field to mend
  } const cases[] = {
      {"800", "600", false, true, 800, 600, "", ""},
      {"0800", "600", false, true, 800, 600, "", ""},
      {"0", "600", false, false, 0, 0, "valid", "edWidth"},
      {"00", "600", true, false, 0, 0, "valid", "edWidth"},
      {"", "600", true, true, 0, 600, "", ""},
      {"", "600", false, false, 0, 0, "wildcard", "edWidth"},
      {"800", "", true, true, 800, 0, "", ""},
      {"800", "", false, false, 0, 0, "wildcard", "edHeight"},
      {"", "", true, false, 0, 0, "valid", "edWidth"},
      {"", "", false, false, 0, 0, "valid", "edWidth"},
      {"800", "x", true, false, 0, 0, "valid", "edHeight"},
      {"+8", "600", true, false, 0, 0, "valid", "edWidth"},
      {"99999999999", "6", true, false, 0, 0, "valid", "edWidth"},
  };
  TfrmMain& w = Start();
  // The window is shown and made active so that moving focus into one of its fields can be
  // observed through QApplication::focusWidget.
  w.show();
  QApplication::setActiveWindow(&w);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.w) + " x " + c.h);
    ui_.messages.clear();
    w.edWidth->setText(c.w);
    w.edHeight->setText(c.h);
    w.ckKeepAspectRatio->setChecked(c.keep);
    // Focus goes to the window itself first, so the later focus check shows that the refusal moved
    // it to the named field.
    w.setFocus();
    EXPECT_EQ(w.ValidateResolution(), c.ok);
    if (c.ok) {
      EXPECT_EQ(w.ResWidth(), c.width);
      EXPECT_EQ(w.ResHeight(), c.height);
      EXPECT_TRUE(ui_.messages.empty());
      continue;
    }
    // A refusal must show exactly one warning; ASSERT stops this case before indexing an empty
    // list.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].title, "");  // the platform's default title
    EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Warning);
    if (std::string(c.message) == "valid")
      EXPECT_EQ(ui_.messages[0].text, "Please enter a valid resolution.");
    else
      EXPECT_EQ(ui_.messages[0].text,
                "Wildcard (one field empty) can only be used in combination with \"Keep aspect ratio of original\".");
    // Pending events are processed before focus is read, so any focus change still queued is in
    // place.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), c.focus);
  }
}

TEST_F(BatchStart, CollectSettings) {
  QDir().mkpath(Path("pics/a/b"));
  WriteProfiles("[Web: <small>]\nWidth=800\nHeight=600\n");
  TfrmMain& w = Start();
  w.Images().FileList = {Path("pics/a/b/1.jpg"), Path("pics/a/2.jpg"), Path("pics/3.jpg")};
  // Index 2 is the first stored profile, after the two entries that the Profiles test shows at 0
  // and 1. cbProfileChange is called directly so that the profile's 800 x 600 reaches the fields
  // that NewWidth and NewHeight are read from.
  w.cbProfile->setCurrentIndex(2);
  w.cbProfileChange();
  w.cbResUnit->setCurrentIndex(1);
  w.cbFiltering->setCurrentIndex(1);
  w.cbFormat->setCurrentIndex(2);
  w.sedQuality->setValue(77);
  w.ckGrayscale->setChecked(true);
  w.ckAddBorder->setChecked(true);
  w.BorderInfo().SetValues(1, 2, 3, 4, 5);
  w.cbResizeMode->setCurrentIndex(3);
  w.clPadColor->SetColor(0x102030);
  TfrmMain::SetComboText(w.cbFilenameMask, "%F_%N");
  w.cbAction->setCurrentIndex(2);
  RegWriteBool(kSettingsKey, "DebugInfo", true);
  // Both the folder-structure choice and the replacement colour come from the callbacks given to
  // SetSettingsDialogValues, not from widgets.
  bool recreate = true;
  w.SetSettingsDialogValues([&] { return recreate; }, [] { return TColor(0xFEFEFE); });

  TBatchSettings s = w.CollectSettings();
  EXPECT_EQ(s.FileList, w.FileList());
  // The deepest folder holding every picture, not the first one's folder.
  EXPECT_EQ(s.RootFolder, Path("pics"));
  EXPECT_TRUE(s.RecreateFolderStruct);
  EXPECT_EQ(s.NewWidth, 800);
  EXPECT_EQ(s.NewHeight, 600);
  EXPECT_EQ(s.ResUnit, ruPercent);
  // The profile name "Web: <small>" is stored as "Web_ small": the ':' becomes '_', and '<' and
  // '>' are dropped.
  EXPECT_EQ(s.ProfileName, "Web_ small");
  EXPECT_EQ(s.Filtering, fqMedium);
  EXPECT_EQ(s.OutputFormat, ofJpeg);
  EXPECT_EQ(s.Quality, 77);
  EXPECT_TRUE(s.Grayscale);
  EXPECT_TRUE(s.AddBorder);
  EXPECT_EQ(s.BorderInfo.Right, 3);
  EXPECT_EQ(s.ResizeMode, rpPadSmaller);
  EXPECT_EQ(s.PadColor, 0x102030u);
  EXPECT_EQ(s.ReplacementColor, 0xFEFEFEu);
  // The typed mask "%F_%N" gains ".%ext".
  EXPECT_EQ(s.FilenameMask, "%F_%N.%ext");
  EXPECT_EQ(s.Action, baMove);
  EXPECT_TRUE(s.DebugInfo);
  EXPECT_TRUE(s.SameFolder);
  EXPECT_EQ(s.Destination, "");

  // Index 1 is the desktop entry, so the destination becomes DesktopFolder() and SameFolder turns
  // off.
  w.cbFolder->setCurrentIndex(1);
  s = w.CollectSettings();
  EXPECT_FALSE(s.SameFolder);
  EXPECT_EQ(s.Destination, TfrmMain::DesktopFolder());

  // Typing the text of the same-folder entry counts the same as picking it.
  TfrmMain::SetComboText(w.cbFolder, "<same folder as original>");
  EXPECT_TRUE(w.CollectSettings().SameFolder);
  TfrmMain::SetComboText(w.cbFolder, Path("out"));
  s = w.CollectSettings();
  EXPECT_FALSE(s.SameFolder);
  EXPECT_EQ(s.Destination, Path("out"));

  // A root set by a folder argument is kept.
  w.SetRootFolder(Path("pics/a"));
  EXPECT_EQ(w.CollectSettings().RootFolder, Path("pics/a"));
}

TEST_F(BatchStart, SettingsDialogValuesDefaultToTheStoredOnes) {
  RegWriteBool(kSettingsKey, "RecreateFolderStruct", true);
  TfrmMain& w = Start();
  TBatchSettings s = w.CollectSettings();
  EXPECT_TRUE(s.RecreateFolderStruct);
  EXPECT_EQ(s.ReplacementColor, 0xFFFFFFu);
}

// Flattens a log head into one string per line, with "[X] " or "[ ] " before check lines, so the
// whole head compares as one list.
QStringList Texts(const TLogHead& head) {
  QStringList l;
  for (const TLogHeadLine& line : head)
    l << (line.IsCheck ? (line.Checked ? "[X] " : "[ ] ") : "") + line.Text;
  return l;
}

TEST_F(BatchStart, LogHead) {
  TfrmMain& w = Start();
  w.edWidth->setText("800");
  w.edHeight->setText("600");
  w.ckCopyExif->setChecked(false);
  w.ckAddBorder->setChecked(true);
  w.BorderInfo().SetValues(1, 2, 3, 4, 0);
  w.Images().FileList = {Path("p/x.jpg")};
  w.SetSettingsDialogValues([] { return true; }, {});
  TBatchSettings s = w.CollectSettings();
  TLogHead head = w.BuildLogHead(s);
  EXPECT_EQ(Texts(head), QStringList({
                             "Profile: ",
                             "Resolution: 800 x 600",
                             "Filtering: Best",
                             "Format: as Original",
                             "Quality: 90%",
                             "[X] Keep aspect ratio of original",
                             "[ ] Adjust resolution for portrait",
                             "[ ] Copy EXIF information (JPEG)",
                             "Resize policy: Destination resolution",
                             "Action: Create Copies",
                             "Destination: <Same Folder as Original>",
                             "File Root: " + Path("p"),
                             "[ ] Integrate watermark",
                             "[ ] Auto enhance",
                             "[ ] Convert to grayscale",
                             "[ ] Sepia effect",
                             "[X] Add border (canvas size): 1,2,3,4",
                             "--- Processing ---",
                         }));
  // Exactly one line is flagged as being followed by the watermark setup, and it is the "Integrate
  // watermark" line at index 12.
  int marked = 0;
  for (const TLogHeadLine& l : head) marked += l.WatermarkSetupFollows;
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(head[12].WatermarkSetupFollows);

  // Per cent, no quality line for PNG, no root without recreating folders,
  // a plain border line when unticked.
  w.cbResUnit->setCurrentIndex(1);
  // Index 4 is PNG, and cbFormatChange is called so that the format change takes effect before the
  // settings are collected.
  w.cbFormat->setCurrentIndex(4);
  w.cbFormatChange();
  w.ckAddBorder->setChecked(false);
  w.SetSettingsDialogValues([] { return false; }, {});
  const QStringList t = Texts(w.BuildLogHead(w.CollectSettings()));
  EXPECT_TRUE(t.contains("Resolution: 800% x 600%"));
  EXPECT_FALSE(t.filter("Quality").size());
  EXPECT_FALSE(t.filter("File Root").size());
  EXPECT_TRUE(t.contains("[ ] Add border (canvas size)"));
}

}  // namespace
