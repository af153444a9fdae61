#include "core/common/unicode_text.h"
#include "platform/names.h"
#include "ui/main/ImageList.h"

#include "tests/ui/main/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Zeros that pad the end are dropped; one inside stays, so the reader sees
// the line it spoils instead of losing everything after it.
TEST(UnicodeText, NulInsideStaysAndDamagesPaddingIsDropped) {
  bool damaged = false;
  EXPECT_EQ(DecodeUnicodeText(QByteArray("/a.jpg\n/b.jpg\0/c.jpg", 20), &damaged),
            QStringLiteral("/a.jpg\n/b.jpg") + QChar(u'\0') + "/c.jpg");
  EXPECT_TRUE(damaged);
  QByteArray utf16 = Encode("/a.jpg", "utf16le");
  utf16.append(QByteArray(4, '\0'));
  EXPECT_EQ(DecodeUnicodeText(utf16, &damaged), "/a.jpg");
  EXPECT_FALSE(damaged);
}

// UTF-16 written without a mark (iconv -t UTF-16LE does so) read as 8-bit
// text would end at its first NUL: the list "/abs/a.jpg" became "/".
TEST(UnicodeText, Utf16WithoutMarkIsRecognised) {
  struct Case {
    QString text;
    const char* encoding;
    TTextEncoding expected;
  } const cases[] = {
      {"/abs/a.jpg\n", "utf16le", TTextEncoding::Utf16Le},
      {"/abs/a.jpg\n", "utf16be", TTextEncoding::Utf16Be},
      // Units with a zero low byte (U+4E00) among few Latin ones.
      {QStringLiteral("/照片/一一.jpg\n/写真/一.png"), "utf16le", TTextEncoding::Utf16Le},
      {QStringLiteral("/照片/一一.jpg\n/写真/一.png"), "utf16be", TTextEncoding::Utf16Be},
      {"/abs/a.jpg\n", "utf8", TTextEncoding::Utf8},
      {QStringLiteral("/Bilder/Ärger.jpg"), "utf8", TTextEncoding::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    QByteArray bytes = Encode(c.text, c.encoding);
    if (QByteArray(c.encoding).startsWith("utf16")) bytes = bytes.mid(2);  // no mark
    bytes.append(QByteArray(6, '\0'));  // padding says nothing
    EXPECT_EQ(DetectTextEncoding(bytes.constData(), bytes.size()), c.expected);
    bool damaged = true;
    EXPECT_EQ(DecodeUnicodeText(bytes, &damaged), c.text);
    EXPECT_FALSE(damaged);
  }
  // Four-byte units are no UTF-16: NULs on both positions.
  const QByteArray utf32("/\0\0\0a\0\0\0", 8);
  EXPECT_EQ(DetectTextEncoding(utf32.constData(), utf32.size()), TTextEncoding::Utf8);
}

// The file is read in chunks; lines and breaks cut by a chunk's end (CR LF,
// the three bytes of U+2028, a UTF-16 unit) must read as the whole text does.
TEST(UnicodeText, ReadingInChunksGivesTheLinesOfTheWholeText) {
  QTemporaryDir dir;
  const QString file = dir.filePath("list.txt");
  for (const char* enc : {"utf8", "utf8bom", "utf16le", "utf16be"}) {
   for (const QString& brk : {QStringLiteral("\r\n"), QString(QChar(0x2028))}) {
    for (int shift : {-3, -2, -1, 0, 1, 2}) {
      SCOPED_TRACE(std::string(enc) + " " + std::to_string(shift) + " " + std::to_string(brk.size()));
      const bool wide = QByteArray(enc).startsWith("utf16");
      const qsizetype mark = QByteArray(enc) == "utf8" ? 0 : QByteArray(enc) == "utf8bom" ? 3 : 2;
      // A first line that ends near the chunk size of 64 KiB.
      const qsizetype units = (65536 - mark) / (wide ? 2 : 1) + shift;
      const QString text = QString(units, u'x') + brk + QStringLiteral("/ä/b.jpg\r") + QString(70000, u'y') +
                           QChar(0x2029) + QStringLiteral("\rlast");
      const QByteArray bytes = Encode(text, enc);
      WriteFile(file, bytes);
      QStringList lines;
      bool damaged = true;
      ASSERT_EQ(ReadUnicodeTextLines(file, kMaxTextFileBytes, &lines, &damaged), TTextRead::Read);
      QStringList expected = SplitUnicodeLines(DecodeUnicodeText(bytes));
      // A line beyond the longest kept is cut, and the text is damaged.
      ASSERT_EQ(lines.size(), 5);
      EXPECT_EQ(lines[2], QString(kMaxTextLineUnits, u'y'));
      EXPECT_TRUE(damaged);
      for (QString& line : expected) line.truncate(kMaxTextLineUnits);
      EXPECT_TRUE(lines == expected);
    }
   }
  }
}

TEST(UnicodeText, FileOverTheBoundIsRefusedUnread) {
  QTemporaryDir dir;
  const QString file = dir.filePath("big.txt");
  WriteFile(file, "/a.jpg\n/b.jpg\n");
  QStringList lines;
  EXPECT_EQ(ReadUnicodeTextLines(file, 14, &lines), TTextRead::Read);
  EXPECT_EQ(lines, QStringList({"/a.jpg", "/b.jpg"}));
  EXPECT_EQ(ReadUnicodeTextLines(file, 13, &lines), TTextRead::TooLarge);
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_EQ(ReadUnicodeTextLines(dir.filePath("none.txt"), 13, &lines), TTextRead::CannotRead);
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
    images_.SetListProblemHandler([this](const QString&, TImageList::TListProblem p, int line, qint64 count) {
      using P = TImageList::TListProblem;
      const char* what = p == P::TooLarge ? "too large" : p == P::Unreadable ? "unreadable"
                         : p == P::DamagedLine ? "damaged" : p == P::LongLine ? "long"
                         : p == P::BadAddress ? "address"
                         : p == P::MissingNames ? "missing" : "root";
      problems_ << QStringLiteral("%1 line %2").arg(QLatin1String(what)).arg(line) +
                       (count ? QStringLiteral(" count %1").arg(count) : QString());
    });
  }
  TImageList images_;
  QStringList notFound_;
  QStringList problems_;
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

TEST_F(ListFile, LineHoldingANulIsRefusedNeverCut) {
  QByteArray bytes = (Path("pics/a.jpg") + "\n").toUtf8();
  // Cut at its NUL, the second line would name the folder "pics" and take
  // every picture below it.
  bytes.append((Path("pics") + "/").toUtf8());
  bytes.append('\0');
  bytes.append("b.png\n");
  bytes.append((Path("single") + "\n").toUtf8());
  WriteFile(Path("list.txt"), bytes);
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg"), Path("single/e.JPG")}));
  EXPECT_EQ(problems_, QStringList({"damaged line 2"}));
}

// What `iconv -t UTF-16LE` writes: no mark. Read as 8-bit text its first NUL
// left the single line "/", and the whole disk was scanned.
TEST_F(ListFile, Utf16ListWithoutMarkNamesItsOwnPictures) {
  for (const char* enc : {"utf16le", "utf16be"}) {
    SCOPED_TRACE(enc);
    WriteFile(Path("l.fl"), Encode(Path("pics/a.jpg") + "\n" + Path("single") + "\n", enc).mid(2));
    images_.Clear();
    ASSERT_TRUE(images_.LoadFileList(Path("l.fl")));
    EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg"), Path("single/e.JPG")}));
  }
  EXPECT_TRUE(problems_.isEmpty());
  EXPECT_TRUE(notFound_.isEmpty());
}

TEST_F(ListFile, RootFolderIsNeverScanned) {
  const QString lines[] = {"/", "//", "/..", "/./", "file:///", Path("to-root")};
  ASSERT_TRUE(QFile::link("/", Path("to-root")));
  QByteArray bytes;
  for (const QString& l : lines) bytes += (l + "\n").toUtf8();
  bytes += (Path("pics/a.jpg") + "\n").toUtf8();
  WriteFile(Path("list.txt"), bytes);
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
  EXPECT_EQ(problems_, QStringList({"root line 1", "root line 2", "root line 3", "root line 4", "root line 5",
                                    "root line 6"}));
}

TEST_F(ListFile, ListOverTheBoundIsNotRead) {
  WriteFile(Path("big.fl"), (Path("pics/a.jpg") + "\n").toUtf8());
  // Sparse: the bound is tested without writing what it bounds.
  ASSERT_TRUE(QFile::resize(Path("big.fl"), kMaxListFileBytes + 1));
  ASSERT_TRUE(images_.LoadFileList(Path("big.fl")));
  EXPECT_TRUE(images_.FileList.isEmpty());
  EXPECT_EQ(problems_, QStringList({"too large line 0"}));
}

// A list is judged by the path its lines name, after decoding: a NUL
// encoded in a file URI cuts the path as surely as a raw one, and a line
// too long to be held is refused whole, not cut to a folder far above the
// one it names.
TEST_F(ListFile, LinesAreJudgedByThePathTheyName) {
  QString dots;
  for (int i = 0; i < 40000; ++i) dots += "./";
  struct Case {
    const char* what;
    QString line;
    QStringList problems;
  } const cases[] = {
      {"encoded NUL before a folder", "file:///%00" + Path("pics"), {"damaged line 1"}},
      {"encoded NUL after the root", "file:///%00/tmp", {"damaged line 1"}},
      {"encoded NUL in a name", QUrl::fromLocalFile(Path("pics")).toString() + "%00/a.jpg", {"damaged line 1"}},
      {"line over the longest kept", Path("") + dots + "pics/a.jpg", {"long line 1"}},
      {"file URI over the longest kept", "file://" + Path("") + dots + "pics/a.jpg", {"long line 1"}},
      // A broken escape holds no NUL: it is no address at all.
      {"a lone percent sign", "file://" + Path("pics/%"), {"address line 1"}},
      {"an escape that is no hexadecimal", "file://" + Path("pics/%zz.jpg"), {"address line 1"}},
      {"another computer", "file://elsewhere" + Path("pics/a.jpg"), {"address line 1"}},
      // Cut at its '#', the address would name the folder.
      {"a fragment", "file://" + Path("pics/#a.jpg"), {"address line 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("list.fl"), Encode(c.line + QChar(0x2028) + Path("single") + QChar(0x2028), "utf16le"));
    images_.Clear();
    problems_.clear();
    ASSERT_TRUE(images_.LoadFileList(Path("list.fl")));
    EXPECT_EQ(images_.FileList, QStringList({Path("single/e.JPG")}));
    EXPECT_EQ(problems_, c.problems);
  }
  EXPECT_TRUE(notFound_.isEmpty());
}

// "file://localhost/path" is as valid a file URI as "file:///path".
TEST_F(ListFile, FileUriWithLocalhostNamesALocalFile) {
  WriteFile(Path("list.txt"), ("file://localhost" + Path("pics/a.jpg") + "\nfile://LOCALHOST" + Path("single") +
                               "\n").toUtf8());
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg"), Path("single/e.JPG")}));
  EXPECT_TRUE(problems_.isEmpty());
  EXPECT_TRUE(notFound_.isEmpty());
  EXPECT_EQ(images_.Dropped(), 0);
}

// Millions of lines naming "/" were told one by one (84 s, 1.8 GB on the
// error output): every kind of refused line is named for the first few and
// then counted in one line, as names that are not there are. Each is a
// picture asked for and left out.
TEST_F(ListFile, RefusedLinesPastTheFirstFewAreCountedByKind) {
  QByteArray bytes;
  for (int i = 0; i < 25; ++i) bytes += "/\n";
  for (int i = 0; i < 12; ++i) bytes += "file:///%zz\n";
  for (int i = 0; i < 11; ++i) bytes += QByteArray("/x\0y\n", 5);
  for (int i = 0; i < 3; ++i) bytes += (Path("gone.jpg") + "\n").toUtf8();
  bytes += (Path("pics/a.jpg") + "\n").toUtf8();
  WriteFile(Path("list.txt"), bytes);
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
  QStringList expected;
  for (int i = 1; i <= 10; ++i) expected << QStringLiteral("root line %1").arg(i);
  for (int i = 26; i <= 35; ++i) expected << QStringLiteral("address line %1").arg(i);
  for (int i = 38; i <= 47; ++i) expected << QStringLiteral("damaged line %1").arg(i);
  expected << "damaged line 0 count 11" << "address line 0 count 12" << "root line 0 count 25";
  EXPECT_EQ(problems_, expected);
  EXPECT_EQ(notFound_.size(), 3);
  EXPECT_EQ(images_.Dropped(), 25 + 12 + 11 + 3);
  images_.Clear();
  EXPECT_EQ(images_.Dropped(), 0);
}

// Names are bytes: a file URI carries a name that is no UTF-8 byte for byte.
TEST_F(ListFile, FileUriCarriesANameThatIsNoUtf8) {
  const QString odd = Path("pics/") + plat::NameFromSystem(QByteArray("caf\xe9.jpg"));
  const int fd = ::open(plat::SystemName(odd).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const QString line = "file://" + QString::fromLatin1(plat::SystemName(Path("pics/")).toPercentEncoding("/")) +
                       "caf%E9.jpg";
  WriteFile(Path("list.fl"), Encode(line + QChar(0x2028), "utf16le"));
  ASSERT_TRUE(images_.LoadFileList(Path("list.fl")));
  EXPECT_EQ(images_.FileList, QStringList({odd}));
}

// A list of a moved collection names thousands of pictures that are gone:
// the first few are named, the rest counted in one line.
TEST_F(ListFile, MissingNamesPastTheFirstFewAreCounted) {
  QByteArray bytes;
  for (int i = 0; i < 2000; ++i) bytes += (Path("gone/p%1.jpg").arg(i) + "\n").toUtf8();
  bytes += (Path("pics/a.jpg") + "\n-w\n").toUtf8();
  WriteFile(Path("list.txt"), bytes);
  ASSERT_TRUE(images_.LoadFileList(Path("list.txt")));
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
  ASSERT_EQ(notFound_.size(), kListLinesTold);
  EXPECT_EQ(notFound_.first(), Path("gone/p0.jpg"));
  EXPECT_EQ(problems_, QStringList({"missing line 0 count 2000"}));
}

// What a list costs is what its pictures need: 31 MiB of empty lines (32
// million of them) once held 2 GB. Measured by the process's peak resident
// size, reset before the read.
TEST_F(ListFile, ListOfMillionsOfEmptyLinesHoldsNoMemory) {
  QFile clear("/proc/self/clear_refs");
  if (!clear.open(QIODevice::WriteOnly)) GTEST_SKIP() << "the peak resident size cannot be reset here";
  {
    QFile f(Path("empty.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, '\n');
    for (int i = 0; i < 31; ++i) ASSERT_EQ(f.write(block), block.size());
    ASSERT_TRUE(f.write((Path("pics/a.jpg") + "\n").toUtf8()) > 0);
  }
  const auto peakKiB = [] {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
    for (const QByteArray& l : status.readAll().split('\n'))
      if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').first().toLongLong();
    return qint64(-1);
  };
  const auto currentKiB = [] {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
    for (const QByteArray& l : status.readAll().split('\n'))
      if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toLongLong();
    return qint64(-1);
  };
  ASSERT_EQ(clear.write("5"), 1);
  clear.close();
  const qint64 before = currentKiB();
  ASSERT_TRUE(images_.LoadFileList(Path("empty.txt")));
  const qint64 grown = peakKiB() - before;
  EXPECT_EQ(images_.FileList, QStringList({Path("pics/a.jpg")}));
  // One QString per line would be some 750 MB; the read itself needs a chunk.
  EXPECT_LT(grown, 64 * 1024) << "KiB";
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
