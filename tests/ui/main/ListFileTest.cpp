#include "core/common/unicode_text.h"
#include "ui/main/ImageList.h"

#include "tests/ui/main/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

namespace {

TEST(UnicodeText, EveryLineBreakSplits) {
  const QString text = QStringLiteral("a\r\nb\rc\nd") + QChar(0x0B) + "e" + QChar(0x0C) + "f" + QChar(0x2028) + "g" +
                       QChar(0x2029) + "h\r\n";
  EXPECT_EQ(SplitUnicodeLines(text), QStringList({"a", "b", "c", "d", "e", "f", "g", "h"}));
}

TEST(UnicodeText, EmptyLinesInsideStayOneBreakAtTheEndAddsNone) {
  EXPECT_EQ(SplitUnicodeLines("a\n\nb\n"), QStringList({"a", "", "b"}));
  EXPECT_EQ(SplitUnicodeLines("a\r\r\n"), QStringList({"a", ""}));
  EXPECT_EQ(SplitUnicodeLines(""), QStringList());
  EXPECT_EQ(SplitUnicodeLines("\n"), QStringList({""}));
  EXPECT_EQ(SplitUnicodeLines(" a "), QStringList({" a "}));
}

struct DecodeCase {
  const char* encoding;
};

class DecodeEncodings : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEncodings, MarkDecidesAndIsDropped) {
  const QString text = QStringLiteral("/Bilder/Ärger ✓ 写真.jpg\r\n;c");
  EXPECT_EQ(DecodeUnicodeText(Encode(text, GetParam().encoding)), text);
}

INSTANTIATE_TEST_SUITE_P(All, DecodeEncodings,
                         ::testing::Values(DecodeCase{"utf16le"}, DecodeCase{"utf16be"}, DecodeCase{"utf8bom"},
                                           DecodeCase{"utf8"}),
                         [](const auto& info) { return std::string(info.param.encoding); });

TEST(UnicodeText, NulEndsTheText) {
  EXPECT_EQ(DecodeUnicodeText(QByteArray("/a.jpg\n/b.jpg\0/c.jpg", 20)), "/a.jpg\n/b.jpg");
  QByteArray utf16 = Encode("/a.jpg", "utf16le");
  utf16.append(QByteArray(4, '\0'));
  utf16.append(Encode("/x", "utf16le").mid(2));
  EXPECT_EQ(DecodeUnicodeText(utf16), "/a.jpg");
}

TEST(UnicodeText, OddTrailingByteOfUtf16IsIgnored) {
  QByteArray b = Encode("ab", "utf16le");
  b.append('x');
  EXPECT_EQ(DecodeUnicodeText(b), "ab");
}

class ListFile : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Touch(Path("pics/a.jpg"));
    Touch(Path("pics/b.png"));
    Touch(Path("pics/notes.txt"));
    Touch(Path("pics/sub/c.gif"));
    Touch(Path("pics/sub/deeper/d.tif"));
    Touch(Path("single/e.JPG"));
    images_.SetNotFoundHandler([this](const QString& t) { notFound_ << t; });
  }
  TImageList images_;
  QStringList notFound_;
};

TEST_F(ListFile, ReadsEveryEncodingWithFilesFoldersCommentsAndBlankLines) {
  const QString body = QStringLiteral(";written by hand\r\n\r\n") + Path("single/e.JPG") + "\r\n" + Path("pics") +
                       "\r\n;" + Path("single") + "\r\n";
  for (const char* enc : {"utf16le", "utf16be", "utf8bom", "utf8"}) {
    SCOPED_TRACE(enc);
    WriteFile(Path("list.fl"), Encode(body, enc));
    images_.Clear();
    ASSERT_TRUE(images_.LoadFileList(Path("list.fl")));
    // Listed folders are scanned with all their sub-folders.
    EXPECT_EQ(images_.FileList, QStringList({Path("single/e.JPG"), Path("pics/a.jpg"), Path("pics/b.png"),
                                              Path("pics/sub/c.gif"), Path("pics/sub/deeper/d.tif")}));
  }
  EXPECT_TRUE(notFound_.isEmpty());
}

TEST_F(ListFile, ExtensionListFormatWithLineSeparators) {
  // What the file-manager integration writes: UTF-16LE, each path followed
  // by U+2028.
  const QString body = Path("pics/a.jpg") + QChar(0x2028) + Path("single") + QChar(0x2028);
  WriteFile(Path("Images.fl"), Encode(body, "utf16le"));
  ASSERT_TRUE(images_.LoadFileList(Path("Images.fl")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg"), Path("single/e.JPG")}));
}

TEST_F(ListFile, RelativeLinesAreTakenAgainstTheCurrentFolder) {
  WriteFile(Path("list.txt"), "pics/a.jpg\nsingle\n");
  images_.SetBaseFolder(Root());
  ASSERT_TRUE(images_.LoadFileList("list.txt"));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg"), Path("single/e.JPG")}));

  // The process's current folder when none is set.
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Path("pics")));
  TImageList fromCwd;
  WriteFile(Path("pics/rel.fl"), "b.png\n./sub/c.gif\n");
  EXPECT_TRUE(fromCwd.LoadFileList("rel.fl"));
  QDir::setCurrent(old);
  EXPECT_EQ(fromCwd.FileList, QStringList({Path("pics/b.png"), Path("pics/sub/c.gif")}));
}

TEST_F(ListFile, LinesAreNotTrimmedAndMissingEntriesAreReported) {
  WriteFile(Path("list.txt"), (Path("pics/a.jpg") + " \n" + Path("nothing.jpg") + "\n-w\n").toUtf8());
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_TRUE(images_.FileList.isEmpty());
  // The option-looking line is passed over silently.
  EXPECT_EQ(notFound_, QStringList({Path("pics/a.jpg") + " ", Path("nothing.jpg")}));
}

TEST_F(ListFile, NulEndsTheList) {
  QByteArray bytes = (Path("pics/a.jpg") + "\n").toUtf8();
  bytes.append('\0');
  bytes.append((Path("pics/b.png") + "\n").toUtf8());
  WriteFile(Path("list.txt"), bytes);
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
}

TEST_F(ListFile, MissingFileAnswersFalseFolderIsNoListFile) {
  EXPECT_FALSE(images_.LoadFileList(Path("missing.fl")));
  EXPECT_FALSE(images_.LoadFileList(Path("pics")));
  EXPECT_TRUE(images_.FileList.isEmpty());
}

// A Linux file name may hold a line break, which would split its line; such
// a path is listed as a file URI and comes back whole.
TEST_F(ListFile, FileUriLineNamesAPathWithALineBreak) {
  const QString odd = Path("pics/two\nlines.jpg");
  Touch(odd);
  const QString body = QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded) + QChar(0x2028) + Path("pics/a.jpg") +
                       QChar(0x2028) + "file:///not%20there.jpg" + QChar(0x2028);
  WriteFile(Path("list.fl"), Encode(body, "utf16le"));
  ASSERT_TRUE(images_.LoadFileList(Path("list.fl")));
  EXPECT_EQ(images_.FileList, QStringList({odd, Path("pics/a.jpg")}));
  EXPECT_EQ(notFound_, QStringList({"/not there.jpg"}));
}

// '*' and '?' are name characters on Linux: a listed file that exists is
// that file, not a pattern that also takes its look-alikes.
TEST_F(ListFile, ExistingFileWithWildcardsInItsNameIsThatFileAlone) {
  Touch(Path("wild/what?.jpg"));
  Touch(Path("wild/whatX.jpg"));
  Touch(Path("wild/a*b.png"));
  Touch(Path("wild/aXYb.PNG"));
  WriteFile(Path("list.txt"), (Path("wild/what?.jpg") + "\n" + Path("wild/a*b.png") + "\n").toUtf8());
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("wild/what?.jpg"), Path("wild/a*b.png")}));
  // A pattern that names no file is still a pattern.
  images_.Clear();
  EXPECT_TRUE(images_.AddPathArgument(Path("wild/what*.jpg"), false));
  EXPECT_EQ(images_.FileList, QStringList({Path("wild/what?.jpg"), Path("wild/whatX.jpg")}));
}

// The list of one pick of the file-manager integration is removed once read;
// any other list file, however it is named or wherever it lies, stays.
TEST_F(ListFile, OnlyTheIntegrationsListIsRemovedOnceRead) {
  const QString data = Path("data/Qel");
  QDir().mkpath(data);
  ASSERT_TRUE(QFile::link(data + "/Images-target.fl", data + "/Images-Link01.fl"));
  struct Case {
    QString path;
    bool removed;
  } const cases[] = {
      {data + "/Images-aZ09xy.fl", true},
      {data + "/Images.fl", false},                  // the fixed name of old
      {data + "/Images-aZ09xy.txt", false},
      {data + "/Images-aZ0.fl", false},
      {data + "/sub/Images-aZ09xy.fl", false},       // not directly in the folder
      {Path("elsewhere/Images-aZ09xy.fl"), false},   // a user's own list
      {data + "/Images-Link01.fl", false},           // a link, not a file of ours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    if (!QFileInfo(c.path).isSymLink()) WriteFile(c.path, Encode(Path("pics/a.jpg") + QChar(0x2028), "utf16le"));
    else WriteFile(data + "/Images-target.fl", Encode(Path("pics/a.jpg") + QChar(0x2028), "utf16le"));
    images_.Clear();
    ASSERT_TRUE(images_.LoadFileList(c.path));
    EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
    EXPECT_EQ(QFileInfo::exists(c.path), !c.removed);
    EXPECT_EQ(IsShellListFile(c.path), false);  // gone, or never one
  }
  EXPECT_TRUE(QFileInfo::exists(data + "/Images-target.fl"));
}

TEST_F(ListFile, FifoIsNotWaitedFor) {
  // Nobody writes to it: opening it for reading would block the start-up.
  ASSERT_EQ(mkfifo(Path("pipe.fl").toUtf8().constData(), 0600), 0);
  images_.LoadFileList(Path("pipe.fl"));
  EXPECT_TRUE(images_.FileList.isEmpty());
}

}  // namespace
