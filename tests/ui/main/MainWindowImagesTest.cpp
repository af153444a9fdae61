/*
 * Checks how the window gathers its starting images from a path argument, a list file or the open
 * dialog, using a small tree made in SetUp. CollectStartImages returns false when the run should
 * end, and FinishImageList sets the root folder and caption from the list.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Creates p with a.jpg, b.png and sub/c.gif, and q with d.jpg, so scanning p finds 2 files, or 3
// with subfolders.
class StartImages : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Touch(Path("p/a.jpg"));
    Touch(Path("p/b.png"));
    Touch(Path("p/sub/c.gif"));
    Touch(Path("q/d.jpg"));
  }
};

TEST_F(StartImages, FolderAsFirstArgumentIsTheRoot) {
  // "-subfolders" switches subfolders on only with the exact value "1" or "true", given after "="
  // or as the next argument; "TRUE" does not. A stored IncludeSubfolders of true still applies
  // over "-subfolders=0".
  struct Case {
    QStringList extra;
    bool registry;
    int count;
  } const cases[] = {
      {{}, false, 2},
      {{"-subfolders=1"}, false, 3},
      {{"-subfolders", "true"}, false, 3},
      {{"-subfolders=TRUE"}, false, 2},  // exactly "1" or "true"
      {{}, true, 3},
      {{"-subfolders=0"}, true, 3},  // 0 does not switch the registry off
  };
  for (const Case& c : cases) {
    RegWriteBool(kSettingsKey, "IncludeSubfolders", c.registry);
    TfrmMain& w = Start(QStringList{Path("p/")} + c.extra);
    ASSERT_TRUE(w.CollectStartImages());
    EXPECT_EQ(w.FileList().size(), c.count) << c.extra.join(' ').toStdString() << c.registry;
    EXPECT_EQ(w.RootFolder(), Path("p"));
    w.FinishImageList();
    EXPECT_EQ(w.RootFolder(), Path("p"));
  }
}

// Only q/d.jpg is taken; the later p/a.jpg is ignored, and the root becomes q.
TEST_F(StartImages, OnlyTheFirstAcceptedArgumentCounts) {
  TfrmMain& w = Start({"-w", "800", "nothing.jpg", Path("q/d.jpg"), Path("p/a.jpg")});
  ASSERT_TRUE(w.CollectStartImages());
  EXPECT_EQ(w.FileList(), QStringList({Path("q/d.jpg")}));
  // A path that names nothing drew the warning; the option and its value,
  // which are never looked up as paths, did not.
  EXPECT_EQ(ui_.MessageTexts(), QStringList({"File or folder \"nothing.jpg\" not found."}));
  EXPECT_EQ(ui_.messages[0].title, "QEL Pictavo");
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Warning);
  w.FinishImageList();
  EXPECT_EQ(w.RootFolder(), Path("q"));
  EXPECT_EQ(w.windowTitle(), "QEL Pictavo - 1 image");
}

TEST_F(StartImages, OptionsOnlyEndSilently) {
  TfrmMain& w = Start({"-w=800", "-run"});
  EXPECT_FALSE(w.CollectStartImages());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.openRequests.empty());
}

// The list file is UTF-16LE with U+2028 after each entry; the folder entry q expands to d.jpg.
// Entries from p and q leave Root() as the root. A missing list warns and ends the run, while a
// list holding only a comment line yields an empty list and no dialog.
TEST_F(StartImages, ListFileOption) {
  WriteFile(Path("Images.fl"), Encode(Path("p/a.jpg") + QChar(0x2028) + Path("q") + QChar(0x2028), "utf16le"));
  TfrmMain& w = Start({"-fl", Path("Images.fl")});
  ASSERT_TRUE(w.CollectStartImages());
  EXPECT_EQ(w.FileList(), QStringList({Path("p/a.jpg"), Path("q/d.jpg")}));
  w.FinishImageList();
  EXPECT_EQ(w.RootFolder(), Root());

  TfrmMain& missing = Start({"-fl=" + Path("none.fl")});
  EXPECT_FALSE(missing.CollectStartImages());
  EXPECT_EQ(ui_.MessageTexts().last(), "Filelist not found \"" + Path("none.fl") + "\"");

  // A list with nothing usable gives an empty list, and no open dialog.
  WriteFile(Path("empty.fl"), "; nothing\n");
  TfrmMain& empty = Start({"-fl=" + Path("empty.fl")});
  EXPECT_TRUE(empty.CollectStartImages());
  EXPECT_TRUE(empty.FileList().isEmpty());
  EXPECT_TRUE(ui_.openRequests.empty());
}

// With no arguments, ui_ is asked to open files; when it returns none, CollectStartImages is
// false. The dialog starts in the pictures folder if it exists, otherwise with no folder, and on
// later runs at the stored LastPath.
TEST_F(StartImages, OpenDialogWithoutArguments) {
  // Cancelled: the program ends.
  TfrmMain& cancelled = Start();
  EXPECT_FALSE(cancelled.CollectStartImages());
  ASSERT_EQ(ui_.openRequests.size(), 1u);
  // Every format's entry, then "All supported image files", which is chosen.
  EXPECT_EQ(ui_.openRequests[0].filters.size(), 11);
  EXPECT_EQ(ui_.openRequests[0].selectedFilter, 10);
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_EQ(ui_.openRequests[0].folder, QDir(pictures).exists() ? pictures : QString());

  // Chosen files go in unfiltered, in the dialog's order; LastPath follows.
  ui_.files = {Path("q/d.jpg"), Path("p/notes.jpe")};
  TfrmMain& w = Start();
  ASSERT_TRUE(w.CollectStartImages());
  EXPECT_EQ(w.FileList(), ui_.files);
  EXPECT_FALSE(w.Images().LastFileFirstInFolder);
  EXPECT_EQ(RegReadString(kSettingsKey, "LastPath", ""), Path("q"));
  TfrmMain& next = Start();
  next.CollectStartImages();
  EXPECT_EQ(ui_.openRequests.back().folder, Path("q"));
}

// Choosing only the folder p scans it without subfolders and makes it the root.
TEST_F(StartImages, ASingleChosenFolderBecomesTheRoot) {
  ui_.files = {Path("p")};
  TfrmMain& w = Start();
  ASSERT_TRUE(w.CollectStartImages());
  EXPECT_EQ(w.RootFolder(), Path("p"));
  EXPECT_EQ(w.FileList(), QStringList({Path("p/a.jpg"), Path("p/b.png")}));
}

// Hidden and SuperHidden set to 1 under kExplorerAdvancedKey do not drop .secret.jpg from the
// scan.
TEST_F(StartImages, HiddenFilesFollowOurOwnSettings) {
  Touch(Path("p/.secret.jpg"));
  RegWriteInteger(kExplorerAdvancedKey, "Hidden", 1);
  RegWriteInteger(kExplorerAdvancedKey, "SuperHidden", 1);
  TfrmMain& w = Start({Path("p")});
  ASSERT_TRUE(w.CollectStartImages());
  EXPECT_TRUE(w.FileList().contains(Path("p/.secret.jpg")));
}

}  // namespace
