/*
 * Checks the file-name helpers: base names, which destination texts count as relative, LastPos and
 * filter entries, the program folder and file sizes, and MakeUniqueName against real files.
 * UniqueNameTest's SetUp fills a temporary folder with taken names and one folder before each
 * test, so the numbering cases always see the same occupied set.
 */
#include "core/common/file_names.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <unistd.h>

namespace {

TEST(FileNames, BaseNames) {
  struct Case {
    const char* path;
    const char* base;
  };
  // Only the last extension is dropped. A name that starts with a dot, and a path ending in a
  // slash, give an empty base.
  for (const Case& c : {Case{"/a/photo.jpg", "photo"}, Case{"/a/photo.tar.gz", "photo.tar"}, Case{"photo", "photo"},
                        Case{"/a.b/photo", "photo"}, Case{"/a/.hidden", ""}, Case{"/a/", ""}})
    EXPECT_EQ(ExtractFileBaseName(c.path), QString(c.base)) << c.path;
}

TEST(FileNames, RelativeDestinations) {
  struct Case {
    const char* text;
    bool relative;
  };
  // Only "./" followed by something counts. Bare names, the parent folder, root paths and
  // backslash forms do not.
  const Case cases[] = {{"./out", true},   {"./a/b", true},  {"./", false},  {"/out", false},
                        {"out", false},    {"../out", false}, {".\\out", false}, {"\\out", false},
                        {"//server", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsRelativeDestination(c.text), c.relative) << c.text;
}

TEST(FileNames, LastPosAndFilterEntries) {
  // The position is 1-based, and 0 means no match or an empty needle. The last "(" in "a (1) (2)"
  // is at index 6, so 7; "ab" in "abcab" is at index 3, so 4.
  EXPECT_EQ(LastPos("(", "a (1) (2)"), 7);
  EXPECT_EQ(LastPos("ab", "abcab"), 4);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
  // The description keeps %1 as written and gets the patterns appended in parentheses.
  EXPECT_EQ(MakeFilterEntry("JPEG %1 files", "*.jpg;*.jpeg"), "JPEG %1 files (*.jpg;*.jpeg)|*.jpg;*.jpeg");
}

TEST(FileNames, ProgramFolderAndFileSizes) {
  EXPECT_TRUE(GetProgramFolder().endsWith('/'));
  // The test executable itself must sit in the folder reported.
  EXPECT_TRUE(QFile::exists(GetProgramFolder() + "ptv_common_test"));
  QTemporaryDir dir;
  QFile f(dir.path() + "/five");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("12345");
  f.close();
  EXPECT_EQ(GetFileSize64(dir.path() + "/five"), 5);
  // A missing file, a folder and an empty path all give 0 rather than an error.
  EXPECT_EQ(GetFileSize64(dir.path() + "/missing"), 0);
  EXPECT_EQ(GetFileSize64(dir.path()), 0);
  EXPECT_EQ(GetFileSize64(""), 0);
}

class UniqueNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // "name" has no extension, for the case that numbers a bare name.
    for (const char* f : {"photo.jpg", "photo (2).jpg", "taken (4).jpg", "taken (5).jpg", "name"}) Touch(f);
    // A folder carries a candidate name, to show that only files count as taken.
    ASSERT_TRUE(QDir().mkdir(P("folder (2).jpg")));
  }
  void Touch(const QString& name) {
    QFile f(P(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Joins a name to the temporary folder, so cases compare full paths.
  QString P(const QString& n) const { return dir_.path() + '/' + n; }
  QTemporaryDir dir_;
};

TEST_F(UniqueNameTest, NumbersContinueToTheFirstFreeFile) {
  struct Case {
    const char* name;
    const char* unique;
  };
  const Case cases[] = {
      {"photo.jpg", "photo (3).jpg"},             // (2) is taken
      {"new.jpg", "new (2).jpg"},
      {"other (3).jpg", "other (4).jpg"},         // continues from 3 though "other (2).jpg" is free
      {"taken (3).jpg", "taken (6).jpg"},         // 4 and 5 are taken
      {"photo (b).jpg", "photo (b) (2).jpg"},
      {"photo (3) edit.jpg", "photo (4).jpg"},    // what follows the parentheses is dropped
      {"photo(0).jpg", "photo(2).jpg"},           // at least 2
      {"photo (-1).jpg", "photo (-1) (2).jpg"},   // not a whole number
      {"(5).jpg", "(6).jpg"},
      {"folder.jpg", "folder (2).jpg"},           // a folder of that name does not count
      {"name", "name (2)"},
      {"a.b/name", "a.b/name (2)"},               // a dot in a folder name is no extension
  };
  for (const Case& c : cases) EXPECT_EQ(MakeUniqueName(P(c.name)), P(c.unique)) << c.name;
}

TEST_F(UniqueNameTest, APathWithoutFolderUsesTheCurrentFolder) {
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  // A name with no folder is checked against the current folder and returned without a folder.
  EXPECT_EQ(MakeUniqueName("photo.jpg"), "photo (3).jpg");
  // Restored so that later tests do not run inside a folder that is removed with dir_.
  ASSERT_TRUE(QDir::setCurrent(old));
  // A free name still gets " (2)".
  EXPECT_EQ(MakeUniqueName("/ptv-no-such-file-here.jpg"), "/ptv-no-such-file-here (2).jpg");
}

}  // namespace
