/*
 * Tests the platform file layer: opening with Windows-style dispositions and access modes, names
 * kept as UTF-8 with escaped bytes, temporary file names, wildcard searches and file records, copy
 * and move, folder chains, file times and a file size limit. gtest builds a new FilesTest for each
 * test, so each gets its own temporary folder; P makes paths inside it, and Write, Read, Stat and
 * Entries set up and inspect the results. FindTest fills that folder with a fixed set of files, a
 * folder and two symbolic links, which the search tests list. Many checks compare errno after a
 * failure, so errno is zeroed first to keep a stale value from matching.
 */
#include "platform/files.h"
#include "platform/file_replace.h"

#include "platform/names.h"
#include "platform/temp_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // The forced-copy switch is a free function's setting that outlives the fixture; resetting it
  // here keeps a test that turns it on, even one that fails early, from making later tests move by
  // copying.
  void TearDown() override { SetForceCopyOnMoveForTests(false); }

  // An empty name gives the folder path with a trailing '/', which the search test uses as a
  // pattern with no name part.
  QString P(const QString& name) const { return dir_.path() + '/' + name; }
  // ASSERT inside a helper returns only from the helper, so a failed open marks the test failed
  // while the caller goes on.
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    // "<missing>" lets expectations tell an absent file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static struct stat Stat(const QString& path) {
    // A failed stat leaves the zeroed struct, so expectations on it fail rather than read garbage.
    struct stat st {};
    ::stat(path.toUtf8().constData(), &st);
    return st;
  }
  // Hidden entries are listed so that a dot-named temporary file left behind would show up in a
  // test's expected list.
  QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }

  QTemporaryDir dir_;
};

// ---- opening ---------------------------------------------------------------------

TEST_F(FilesTest, DispositionsFollowTheWindowsRules) {
  struct Case {
    const char* label;
    FileDisposition disposition;
    bool exists;
    bool opens;
    int err;
    QByteArray contentAfter;  // "<missing>" when no file remains
  };
  const Case cases[] = {
      {"create new, missing", FileDisposition::CreateNew, false, true, 0, ""},
      {"create new, exists", FileDisposition::CreateNew, true, false, EEXIST, "old"},
      {"create always, missing", FileDisposition::CreateAlways, false, true, 0, ""},
      {"create always, exists", FileDisposition::CreateAlways, true, true, 0, ""},
      {"open existing, missing", FileDisposition::OpenExisting, false, false, ENOENT, "<missing>"},
      {"open existing, exists", FileDisposition::OpenExisting, true, true, 0, "old"},
      {"open always, missing", FileDisposition::OpenAlways, false, true, 0, ""},
      {"open always, exists", FileDisposition::OpenAlways, true, true, 0, "old"},
      {"truncate existing, missing", FileDisposition::TruncateExisting, false, false, ENOENT, "<missing>"},
      {"truncate existing, exists", FileDisposition::TruncateExisting, true, true, 0, ""},
  };
  // Each case gets its own file, f0 to f9, so one case's leftovers cannot change another.
  int n = 0;
  for (const Case& c : cases) {
    const QString path = P(QString("f%1").arg(n++));
    // Writing "old" first shows what a disposition does to existing data: CreateAlways and
    // TruncateExisting empty it, OpenExisting and OpenAlways keep it, and a refused CreateNew
    // leaves it.
    if (c.exists) Write(path, "old");
    errno = 0;
    const int fd = OpenFile(path, FileAccess::ReadWrite, c.disposition);
    EXPECT_EQ(fd != kInvalidFile, c.opens) << c.label;
    if (!c.opens) {
      EXPECT_EQ(errno, c.err) << c.label;
    }
    // CloseFile must report success even for kInvalidFile, because every case, failing ones
    // included, expects true here.
    EXPECT_TRUE(CloseFile(fd)) << c.label;
    EXPECT_EQ(Read(path), c.contentAfter) << c.label;
  }
}

TEST_F(FilesTest, AccessModesAreEnforcedAndHandlesAreCloseOnExec) {
  Write(P("a"), "abc");
  const int r = OpenFile(P("a"), FileAccess::Read, FileDisposition::OpenExisting);
  ASSERT_NE(r, kInvalidFile);
  EXPECT_LT(::write(r, "x", 1), 0);
  EXPECT_TRUE(::fcntl(r, F_GETFD) & FD_CLOEXEC);
  char buf[4] = {};
  EXPECT_EQ(::read(r, buf, 3), 3);
  CloseFile(r);

  const int w = OpenFile(P("a"), FileAccess::Write, FileDisposition::OpenExisting);
  ASSERT_NE(w, kInvalidFile);
  EXPECT_LT(::read(w, buf, 1), 0);
  CloseFile(w);

  errno = 0;
  // Truncating needs write access: a read-only TruncateExisting is refused with EINVAL and the
  // file keeps "abc".
  EXPECT_EQ(OpenFile(P("a"), FileAccess::Read, FileDisposition::TruncateExisting), kInvalidFile);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(Read(P("a")), "abc");
}

TEST_F(FilesTest, FoldersAndFifosAreRefusedWithoutBlocking) {
  ASSERT_TRUE(CreateFolder(P("d")));
  errno = 0;
  EXPECT_EQ(OpenFile(P("d"), FileAccess::Read, FileDisposition::OpenExisting), kInvalidFile);
  EXPECT_EQ(errno, EISDIR);
  // Opening a FIFO for reading could block until a writer appears; the test finishing at all shows
  // OpenFile and CopyFile refuse it without waiting.
  ASSERT_EQ(::mkfifo(P("fifo.jpg").toUtf8().constData(), 0600), 0);
  errno = 0;
  EXPECT_EQ(OpenFile(P("fifo.jpg"), FileAccess::Read, FileDisposition::OpenExisting), kInvalidFile);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(CopyFile(P("fifo.jpg"), P("copy.jpg"), false));
}

TEST_F(FilesTest, ErrorsKeepErrnoWithAReadableText) {
  errno = 0;
  EXPECT_EQ(OpenFile(P("missing"), FileAccess::Read, FileDisposition::OpenExisting), kInvalidFile);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(LastErrorText(), QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_FALSE(LastErrorText().isEmpty());
  EXPECT_FALSE(DeleteFile(P("missing")));
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(CreateFolder(P("d")));
  // DeleteFile removes files only; a folder is refused with EISDIR.
  EXPECT_FALSE(DeleteFile(P("d")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(CreateFolder(P("d")));
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(FilesTest, NamesTravelAsUtf8) {
  // Backslash, colon and question mark are allowed in POSIX names; the stat of the literal path
  // proves the name reached the disk as its UTF-8 bytes.
  const QString name = QString::fromUtf16(u"Grüße 写真 \\ : ?.jpg");
  const int fd = OpenFile(P(name), FileAccess::Write, FileDisposition::CreateNew);
  ASSERT_NE(fd, kInvalidFile);
  CloseFile(fd);
  EXPECT_EQ(Entries(), QStringList{name});
  struct stat st {};
  EXPECT_EQ(::stat((dir_.path() + "/Grüße 写真 \\ : ?.jpg").toUtf8().constData(), &st), 0);
}

// Bytes that are no UTF-8 come in as escapes and go out as the same bytes;
// valid text, surrogate pairs included, is never taken for an escape.
TEST(Names, EveryByteSequenceRoundTrips) {
  // Valid UTF-8, bytes that are not UTF-8, an encoded surrogate, an overlong form, a cut-off
  // sequence, a four-byte sequence and the empty name.
  const QByteArray cases[] = {
      "plain.jpg", "Gr\xc3\xbc\xc3\x9f" "e.jpg", "bad\xffname.jpg", "\xed\xa0\x80 surrogate bytes",
      "overlong \xc0\xaf", "cut \xe6\x97", "\xf0\x90\x82\x80 U+10080", "\x80\x81\xfe\xff", "",
  };
  for (const QByteArray& bytes : cases) {
    const QString name = NameFromSystem(bytes);
    EXPECT_EQ(SystemName(name), bytes) << bytes.toHex().toStdString();
    // An escape is expected exactly when Qt's decode and re-encode does not give back the same
    // bytes; for "" both sides are equal, so false.
    EXPECT_EQ(HoldsEscapedBytes(name), bytes != QString::fromUtf8(bytes).toUtf8()) << bytes.toHex().toStdString();
  }
  // U+10080 is D800 DC80: its low half is no escape.
  const QString pair = QString::fromUtf8("\xf0\x90\x82\x80");
  EXPECT_FALSE(HoldsEscapedBytes(pair));
  EXPECT_EQ(DisplayName(pair), pair);
  // DisplayName shows each escaped byte as U+FFFD, here the single 0xFF.
  EXPECT_EQ(DisplayName(NameFromSystem("bad\xffname")), QString::fromUtf16(u"bad\uFFFDname"));
}

TEST_F(FilesTest, NamesThatAreNoUtf8AreListedAndOpenedAsTheyAre) {
  // The file is made with a raw open so its name bypasses the layer's own conversion.
  const QByteArray raw = QFile::encodeName(dir_.path()) + "/bad\xffname.jpg";
  const int made = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(made, 0);
  ::close(made);
  FindData found;
  FindGuard find(FindFirst(P("*.jpg"), &found));
  ASSERT_NE(find.get(), nullptr);
  EXPECT_EQ(DisplayName(found.name), QString::fromUtf16(u"bad\uFFFDname.jpg"));
  // found.name carries the escape, and OpenFile and DeleteFile must turn it back into the raw 0xFF
  // to reach the file.
  const int fd = OpenFile(P(found.name), FileAccess::Read, FileDisposition::OpenExisting);
  EXPECT_NE(fd, kInvalidFile);
  CloseFile(fd);
  EXPECT_TRUE(DeleteFile(P(found.name)));
  EXPECT_TRUE(Entries().isEmpty());
}

// The names of temporary files say whose they are; nothing else passes for one.
TEST(TempNames, OwnerIsReadBackFromTheName) {
  const QByteArray made = TempNameFor("/out/photo.jpg");
  ASSERT_TRUE(made.startsWith("/out/.photo.jpg.ptv-")) << made.toStdString();
  // mid(5) drops "/out/", leaving the bare name whose embedded pid must be this process.
  EXPECT_EQ(TempFileOwner(made.mid(5)), ::getpid());
  // A long target name is cut so the temporary name stays within the limit.
  EXPECT_LE(TempNameFor("/out/" + QByteArray(255, 'x')).size() - 5, 255);
  // Only ".<target>.ptv-<decimal pid>-<hex>.tmp" yields an owner; for example
  // ".a.jpg.ptv-123-fg.tmp" gives 0 because "fg" is not hex, and a missing leading dot or an empty
  // field gives 0 too.
  struct Case {
    const char* name;
    pid_t owner;
  } const cases[] = {
      {".a.jpg.ptv-123-ff.tmp", 123}, {".x.ptv-7-0.tmp", 7},  {"a.jpg.ptv-123-ff.tmp", 0}, {".a.jpg.ptv-x-ff.tmp", 0},
      {".a.jpg.ptv-123-.tmp", 0},     {".a.jpg.ptv-123.tmp", 0}, {".a.jpg.ptv-123-fg.tmp", 0}, {".a.jpg.tmp", 0},
      {".a.ptv-0-1.tmp", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TempFileOwner(c.name), c.owner) << c.name;
}

// ---- searches --------------------------------------------------------------------

TEST(Wildcards, MaskRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // Masks ignore case, even for Ü and ü; "*.*" also matches a name without a dot and "photo.*"
  // matches "photo"; "?" takes exactly one character, so it cannot match an empty stem but does
  // match one four-byte UTF-8 character.
  const Case cases[] = {
      {"*", "anything", true},          {"*", ".hidden", true},         {"*.*", "noext", true},
      {"*.*", "a.b.c", true},           {"*.jpg", "a.jpg", true},       {"*.jpg", "IMG_0001.JPG", true},
      {"*.jpg", "a.jpeg", false},       {"*.jpg", "a.jpg.png", false},  {"?.jpg", "a.jpg", true},
      {"?.jpg", "ab.jpg", false},       {"?.jpg", ".jpg", false},       {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},       {"photo.*", "photo", true},     {"photo.*", "photo.jpg", true},
      {"photo.*", "photos", false},     {"*x", "x", true},              {"**", "", true},
      {"GRÜSSE?", "grüsse1", true},     {"?", "\xF0\x9F\x98\x80", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(QString::fromUtf8(c.mask), QString::fromUtf8(c.name)), c.match) << c.mask << " / " << c.name;
}

class FindTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    Write(P("a.jpg"), "12345");
    Write(P("B.JPG"), "1");
    Write(P("c.png"), "");
    Write(P(".hidden"), "");
    Write(P("noext"), "");
    ASSERT_TRUE(CreateFolder(P("sub")));
    ASSERT_EQ(::symlink("sub", P("link").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", P("dangling").toUtf8().constData()), 0);
  }
  // When FindNext reports the end, errno must be ENOENT; when FindFirst finds nothing, the caller
  // checks errno itself.
  QStringList Find(const QString& pattern, std::vector<FindData>* all = nullptr) {
    QStringList names;
    FindData fd;
    FindGuard h(FindFirst(pattern, &fd));
    if (!h.get()) return names;
    do {
      names << fd.name;
      if (all) all->push_back(fd);
    } while (FindNext(h.get(), &fd));
    EXPECT_EQ(errno, ENOENT);
    return names;
  }
};

TEST_F(FindTest, PatternsListTheMatchingEntriesInNameOrder) {
  // "." and ".." come first, then the rest in case-insensitive order: .hidden, a.jpg, B.JPG,
  // c.png, dangling, link, noext, sub, with '.' sorting before letters.
  const QStringList everything{".", "..", "a.jpg", "B.JPG", "c.png", "dangling", ".hidden", "link", "noext", "sub"};
  QStringList sortedRest = everything.mid(2);
  std::sort(sortedRest.begin(), sortedRest.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  const QStringList expectAll = QStringList{".", ".."} + sortedRest;
  EXPECT_EQ(Find(P("*")), expectAll);
  EXPECT_EQ(Find(P("*.*")), expectAll);
  EXPECT_EQ(Find(P("*.jpg")), (QStringList{"a.jpg", "B.JPG"}));
  EXPECT_EQ(Find(P("?.png")), QStringList{"c.png"});
  EXPECT_EQ(Find(P("a.jpg")), QStringList{"a.jpg"});   // an exact name
  EXPECT_EQ(Find(P("sub")), QStringList{"sub"});       // a folder itself
  errno = 0;
  // A pattern without wildcards is compared case-sensitively, although masks ignore case.
  EXPECT_EQ(Find(P("A.JPG")), QStringList{});          // exact names are case-sensitive
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(Find(P("*.gif")), QStringList{});
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(Find(P("nofolder/*")), QStringList{});
  EXPECT_EQ(errno, ENOENT);
  // A pattern with no name part after the '/' finds nothing.
  EXPECT_EQ(Find(P("")), QStringList{});  // a pattern ending in '/'
}

TEST_F(FindTest, RecordsCarryAttributesSizesAndTimes) {
  // FileTimeNs is nanoseconds since the Unix epoch, as the comparison with st_mtim shows; here
  // 1300000000 s plus 123456789 ns.
  ASSERT_TRUE(SetFileTimes(P("a.jpg"), std::nullopt, FileTimeNs(1300000000) * 1000000000 + 123456789));
  std::vector<FindData> all;
  Find(P("*"), &all);
  // A missing name records a failure and returns an empty record, so later checks fail instead of
  // crashing.
  auto get = [&](const QString& n) {
    for (const auto& d : all)
      if (d.name == n) return d;
    ADD_FAILURE() << "no entry " << n.toStdString();
    return FindData{};
  };
  const FindData a = get("a.jpg");
  EXPECT_EQ(a.attributes, uint32_t(kAttrNormal));
  EXPECT_EQ(a.size, 5);
  EXPECT_EQ(a.modified, FileTimeNs(1300000000) * 1000000000 + 123456789);
  EXPECT_NE(a.created, 0);

  EXPECT_EQ(get("sub").attributes, uint32_t(kAttrDirectory));
  EXPECT_EQ(get("sub").size, 0);
  // A leading dot marks an entry hidden, but "." itself is only a folder.
  EXPECT_EQ(get(".hidden").attributes, uint32_t(kAttrHidden));
  EXPECT_EQ(get(".").attributes, uint32_t(kAttrDirectory));  // not hidden
  // The link's target decides the folder flag while the link flag stays set; a dangling link is a
  // link but not a folder.
  EXPECT_EQ(get("link").attributes, uint32_t(kAttrDirectory | kAttrSymLink));
  EXPECT_TRUE(get("dangling").IsSymLink());
  EXPECT_FALSE(get("dangling").IsDirectory());

  if (::geteuid() != 0) {
    // Mode 0444 must make IsReadOnly true.
    ASSERT_EQ(::chmod(P("c.png").toUtf8().constData(), 0444), 0);
    FindData c;
    ASSERT_TRUE(QueryFile(P("c.png"), &c));
    EXPECT_TRUE(c.IsReadOnly());
  }
}

TEST_F(FindTest, TheRootFolderHasNoDotEntries) {
  const QStringList names = Find("/*");
  EXPECT_FALSE(names.contains("."));
  EXPECT_FALSE(names.contains(".."));
  // Seeing tmp or usr shows the root listing worked at all.
  EXPECT_TRUE(names.contains("tmp") || names.contains("usr"));
}

TEST_F(FindTest, QueryFileFollowsLinksAndReportsMissingPaths) {
  FindData d;
  ASSERT_TRUE(QueryFile(P("link"), &d));
  EXPECT_EQ(d.name, "link");
  EXPECT_TRUE(d.IsDirectory());
  EXPECT_TRUE(d.IsSymLink());
  // QueryFile follows links, so a dangling link counts as missing with ENOENT, although Find lists
  // it.
  for (const char* missing : {"none", "dangling"}) {
    errno = 0;
    EXPECT_FALSE(QueryFile(P(missing), &d)) << missing;
    EXPECT_EQ(errno, ENOENT) << missing;
  }
}

// ---- copy and move ------------------------------------------------------------------

TEST_F(FilesTest, CopyKeepsBytesModeAndTimesAndLeavesNoTemporaryFile) {
  // The odd size, 3 MiB plus 17, is not a multiple of any power-of-two buffer, and a byte varied
  // every 4093 positions exposes a shifted or repeated block.
  QByteArray data(3 * 1024 * 1024 + 17, 'x');
  for (int i = 0; i < data.size(); i += 4093) data[i] = char(i);
  Write(P("src.jpg"), data);
  ASSERT_EQ(::chmod(P("src.jpg").toUtf8().constData(), 0640), 0);
  const FileTimeNs mtime = FileTimeNs(1234567890) * 1000000000 + 987654321;
  ASSERT_TRUE(SetFileTimes(P("src.jpg"), mtime - 1000, mtime));

  ASSERT_TRUE(CopyFile(P("src.jpg"), P("dst.jpg"), true));
  EXPECT_EQ(Read(P("dst.jpg")), data);
  const struct stat st = Stat(P("dst.jpg"));
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FileTimeNs(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, mtime);
  // Only the two names remain, so the copy left no temporary file.
  EXPECT_EQ(Entries(), (QStringList{"dst.jpg", "src.jpg"}));
}

TEST_F(FilesTest, CopyHonoursFailIfExists) {
  Write(P("src"), "new");
  Write(P("dst"), "old");
  errno = 0;
  EXPECT_FALSE(CopyFile(P("src"), P("dst"), true));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read(P("dst")), "old");
  ASSERT_EQ(::symlink("nowhere", P("dangling").toUtf8().constData()), 0);
  // A dangling link at the destination counts as existing; nothing is written through it, as the
  // final entry list shows with no "nowhere".
  EXPECT_FALSE(CopyFile(P("src"), P("dangling"), true));

  EXPECT_TRUE(CopyFile(P("src"), P("dst"), false));
  EXPECT_EQ(Read(P("dst")), "new");

  errno = 0;
  // Source and destination are the same file, so writing the destination could empty the source;
  // EINVAL and the intact "new" are required.
  EXPECT_FALSE(CopyFile(P("src"), P("src"), false));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(Read(P("src")), "new");

  errno = 0;
  EXPECT_FALSE(CopyFile(P("missing"), P("x"), false));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(CopyFile(P("src"), P("nofolder/x"), false));
  EXPECT_EQ(errno, ENOENT);
  // Failed copies leave no temporary files behind.
  EXPECT_EQ(Entries(), (QStringList{"dangling", "dst", "src"}));
}

TEST_F(FilesTest, MoveRenamesAndRefusesToReplaceUnlessAsked) {
  Write(P("a"), "A");
  Write(P("b"), "B");
  errno = 0;
  EXPECT_FALSE(MoveFile(P("a"), P("b"), false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read(P("a")), "A");
  EXPECT_EQ(Read(P("b")), "B");
  EXPECT_TRUE(MoveFile(P("a"), P("b"), true));
  EXPECT_EQ(Read(P("b")), "A");
  EXPECT_FALSE(QFile::exists(P("a")));
  ASSERT_TRUE(CreateFolder(P("d")));
  // Renaming also moves folders.
  EXPECT_TRUE(MoveFile(P("d"), P("e"), false));
  EXPECT_TRUE(QDir(P("e")).exists());
}

TEST_F(FilesTest, MoveAcrossFileSystemsCopiesChecksAndDeletes) {
  SetForceCopyOnMoveForTests(true);
  Write(P("a.jpg"), QByteArray(100000, 'q'));
  const FileTimeNs mtime = FileTimeNs(1000000000) * 1000000000 + 5;
  ASSERT_TRUE(SetFileTimes(P("a.jpg"), std::nullopt, mtime));
  Write(P("b.jpg"), "B");

  errno = 0;
  // In copy mode an existing destination is still refused and the source stays.
  EXPECT_FALSE(MoveFile(P("a.jpg"), P("b.jpg"), false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(QFile::exists(P("a.jpg")));

  ASSERT_TRUE(MoveFile(P("a.jpg"), P("c.jpg"), false));
  EXPECT_FALSE(QFile::exists(P("a.jpg")));
  EXPECT_EQ(Read(P("c.jpg")), QByteArray(100000, 'q'));
  const struct stat st = Stat(P("c.jpg"));
  // The copied-then-deleted file keeps its modification time to the nanosecond.
  EXPECT_EQ(FileTimeNs(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, mtime);

  ASSERT_TRUE(CreateFolder(P("d")));
  errno = 0;
  // Folders cannot be moved by copying; EXDEV is reported and "d" stays.
  EXPECT_FALSE(MoveFile(P("d"), P("e"), false));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(Entries(), (QStringList{"b.jpg", "c.jpg", "d"}));
}

TEST_F(FilesTest, MoveToAnotherRealFileSystem) {
  struct stat shm {}, here {};
  // /dev/shm serves as a second file system only when it has another device number and is
  // writable.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().toUtf8().constData(), &here) != 0 ||
      shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  QTemporaryDir other("/dev/shm/ptv-files-test-XXXXXX");
  ASSERT_TRUE(other.isValid());
  Write(P("a"), "payload");
  ASSERT_TRUE(MoveFile(P("a"), other.path() + "/a", false));
  EXPECT_FALSE(QFile::exists(P("a")));
  EXPECT_EQ(Read(other.path() + "/a"), "payload");
}

// ---- folders and times --------------------------------------------------------------

TEST_F(FilesTest, FolderChainsAreCreatedWhole) {
  EXPECT_TRUE(CreateFolderChain(P("x/y/z")));
  EXPECT_TRUE(QDir(P("x/y/z")).exists());
  EXPECT_TRUE(CreateFolderChain(P("x/y/z/")));  // existing
  EXPECT_TRUE(CreateFolderChain(P("x//y2")));
  Write(P("file"), "");
  errno = 0;
  // A file in the middle of the chain stops it with ENOTDIR.
  EXPECT_FALSE(CreateFolderChain(P("file/sub")));
  EXPECT_EQ(errno, ENOTDIR);
  errno = 0;
  EXPECT_FALSE(CreateFolderChain(""));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, SetFileTimesChangesOnlyWhatIsGiven) {
  Write(P("t"), "");
  const FileTimeNs a = FileTimeNs(1100000000) * 1000000000, m = FileTimeNs(1200000000) * 1000000000;
  ASSERT_TRUE(SetFileTimes(P("t"), a, m));
  // std::nullopt leaves the access time alone, so it keeps the value set by the call above.
  ASSERT_TRUE(SetFileTimes(P("t"), std::nullopt, m + 7));
  const struct stat st = Stat(P("t"));
  EXPECT_EQ(st.st_atim.tv_sec, 1100000000);
  EXPECT_EQ(FileTimeNs(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, m + 7);
  // A missing file makes SetFileTimes fail.
  EXPECT_FALSE(SetFileTimes(P("missing"), a, m));
}

}  // namespace

namespace {

// Under a file size limit a write past it would end the process with
// SIGXFSZ (its default action), leaving the temporary file behind. Whole-file
// writes and copies hold the signal off: they fail with EFBIG, the old file
// stays and the process goes on. Run in a child, whose end tells.
TEST_F(FilesTest, AFileSizeLimitFailsAWriteInsteadOfEndingTheProcess) {
  const QString target = P("kept.txt");
  const QString source = P("big.bin");
  Write(target, "old");
  Write(source, QByteArray(64 * 1024, 'x'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Restoring the default action makes sure SIGXFSZ would end the child if a write passed the
    // limit.
    std::signal(SIGXFSZ, SIG_DFL);
    // 8192 bytes is well below the 64 KiB written, so both calls must hit the limit.
    rlimit small{8192, 8192};
    // Exit codes 10 to 12 tell the parent which step failed.
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(10);
    errno = 0;
    if (ReplaceFileContents(target, QByteArray(64 * 1024, 'y')) || errno != EFBIG) ::_exit(11);
    if (CopyFile(source, P("copy.bin"), false)) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A normal exit proves no SIGXFSZ ended the child.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(target), QByteArray("old"));
  // Neither copy.bin nor a temporary file remains after the failed calls.
  EXPECT_EQ(Entries(), (QStringList{"big.bin", "kept.txt"}));
}

}  // namespace
