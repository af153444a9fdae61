#include "ui/main/ImageList.h"

#include "ImageLoader/formats/PictureFormats.h"
#include "platform/files.h"
#include "support/TextStorage.h"
#include "tests/ui/main/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

TEST(ImageListNames, SupportedExtensions) {
  struct Case {
    const char* name;
    bool supported;
  } const cases[] = {
      {"a.jpg", true},      {"A.JPEG", true},     {"x.Cr2", true},       {"x.tga", true},  {"x.psd", true},
      {"x.mef", true},      {"x.jpe", true},      {"x.JFIF", true},      {"x.txt", false}, {"noext", false},
      {"/a.jpg/b", false},  {"/d.x/photo", false}, {".jpg", true},       {"a.jpg.", false}, {"a\\b.jpg", true},
      // Icons, JPEG 2000 and the camera RAW families the loaders read.
      {"x.ico", true},      {"x.CUR", true},      {"x.jp2", true},       {"x.j2k", true},  {"x.jpf", true},
      {"x.jpx", true},      {"x.rw2", true},      {"x.cr3", true},       {"x.orf", true},  {"x.arw", true},
      {"x.nef", true},      {"x.pef", true},      {"x.raf", true},       {"x.srw", true},  {"x.x3f", true},
      {"x.iiq", true},      {"x.3fr", true},      {"x.dcr", true},       {"x.kdc", true},  {"x.mrw", true},
      {"x.nrw", true},      {"x.rwl", true},      {"x.erf", true},
      // Claimed by a loader only to say why it is refused, or by none.
      {"x.emf", false},     {"x.wmf", false},     {"x.pcd", false},      {"x.sgi", false}, {"x.webp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSupportedImage(c.name), c.supported) << c.name;
}

TEST(ImageListNames, DeepestCommonFolder) {
  struct Case {
    QStringList files;
    QString root;
  } const cases[] = {
      {{}, ""},
      {{"/p/a.jpg"}, "/p"},
      {{"/p/x/a.jpg", "/p/y/z/b.jpg"}, "/p"},
      // The first entry's folder is not enough: the second lies above it.
      {{"/p/x/y/a.jpg", "/p/b.jpg"}, "/p"},
      {{"/p/x/a.jpg", "/p/x/b.jpg"}, "/p/x"},
      // Levels compare whole: "/p/ab" and "/p/a" share "/p" only.
      {{"/p/ab/a.jpg", "/p/a/b.jpg"}, "/p"},
      {{"/p/a.jpg", "/q/b.jpg"}, "/"},
      {{"/a.jpg"}, "/"},
      // Case matters on Linux.
      {{"/P/x/a.jpg", "/p/x/b.jpg"}, "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeepestCommonFolder(c.files), c.root) << c.files.join(',').toStdString();
}

TEST(ImageListNames, AbsolutePath) {
  EXPECT_EQ(AbsolutePath("a/b.jpg", "/base"), "/base/a/b.jpg");
  // A level that is not there is not cleaned away: the system would not.
  EXPECT_EQ(AbsolutePath("./a/../b.jpg", "/nonexistent-base"), "/nonexistent-base/./a/../b.jpg");
  EXPECT_EQ(AbsolutePath("/x//y/", "/base"), "/x/y");
  EXPECT_EQ(AbsolutePath("", "/base"), "");
  EXPECT_EQ(AbsolutePath("a.jpg"), QDir::currentPath() + "/a.jpg");
}

TEST(ImageListNames, OpenDialogFilters) {
  TTextStorage ts(nullptr, {"Camera raw image files", "All supported image files"});
  ts.SetItems({"Rohdaten", "Alle Bilder"});
  const QStringList f = OpenDialogFilters(ts);
  ASSERT_EQ(f.size(), 11);
  EXPECT_EQ(f[0], "Bitmap (*.bmp)");
  EXPECT_EQ(f[1], "JPEG (*.jpg *.jpeg *.jpe *.jfif)");
  EXPECT_EQ(f[5], "Truevision Targa (*.tga)");
  EXPECT_TRUE(f[7].startsWith("Rohdaten (*.crw *.cr2 *.nef *.mrw *.pef *.srf *.dng *.raf *.orf *.arw *.sr2 *.mef"));
  EXPECT_TRUE(f[7].endsWith("*.erf)"));
  EXPECT_EQ(f[8], "Icons and cursors (*.ico *.cur)");
  EXPECT_EQ(f[9], "JPEG 2000 (*.jp2 *.j2k *.j2c *.jpf *.jpx)");
  EXPECT_TRUE(f[10].startsWith("Alle Bilder (*.bmp *.jpg *.jpeg *.jpe *.jfif *.gif"));
  EXPECT_TRUE(f[10].endsWith("*.ico *.cur *.jp2 *.j2k *.j2c *.jpf *.jpx)"));
  EXPECT_EQ(f[3], "PNG (*.png *.apng)");
  // Every extension a folder scan takes is offered, and only those.
  QStringList offered = f[10].mid(f[10].indexOf('(') + 1).chopped(1).split(' ');
  for (QString& m : offered) m.remove(0, 1);
  EXPECT_EQ(offered, ScanExtensions());
}

class FolderScan : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Touch(Path("p/a.jpg"));
    Touch(Path("p/.hidden.jpg"));
    Touch(Path("p/z.txt"));
    Touch(Path("p/sub/b.png"));
    Touch(Path("p/.dotdir/c.jpg"));
    Touch(Path("p/sub/deep/d.bmp"));
    QDir().mkpath(Path("p/folder.jpg"));  // a folder with a picture's name
    images_.SetNotFoundHandler([this](const QString& t) { notFound_ << t; });
  }
  TImageList images_;
  QStringList notFound_;
};

TEST_F(FolderScan, RecursiveScanEntersSubFoldersButNotDotFolders) {
  images_.ScanFolder(Path("p"), "*.*", true);
  EXPECT_EQ(images_.FileList, QStringList({Path("p/a.jpg"), Path("p/sub/b.png"), Path("p/sub/deep/d.bmp")}));
  EXPECT_EQ(images_.FolderList, QStringList({Path("p/"), Path("p/sub/"), Path("p/sub/deep/")}));
  EXPECT_TRUE(images_.LastFileFirstInFolder);
}

TEST_F(FolderScan, FlatScanStaysInItsFolder) {
  images_.ScanFolder(Path("p/"), "", false);
  EXPECT_EQ(images_.FileList, QStringList({Path("p/a.jpg")}));
  Touch(Path("p/a2.jpg"));
  images_.ScanFolder(Path("p"), "a2.jpg", false);
  EXPECT_FALSE(images_.LastFileFirstInFolder);  // p/ already had a picture
}

// Every format the loaders read is listed by a scan and as a named file,
// whatever the name's letter case; what no loader decodes is not.
TEST_F(FolderScan, EveryReadFormatIsListedByScanAndByName) {
  const QStringList read = {"i.ico", "c.CUR", "p.jp2", "q.j2k", "r.jpf", "s.jpx", "t.rw2", "u.cr3", "v.ORF", "w.jpe"};
  for (const QString& n : read) Touch(Path("f/" + n));
  Touch(Path("f/m.emf"));
  images_.ScanFolder(Path("f"), "*.*", false);
  QStringList listed = images_.FileList;
  listed.sort();
  QStringList expected;
  for (const QString& n : read) expected << Path("f/" + n);
  expected.sort();
  EXPECT_EQ(listed, expected);

  for (const QString& n : read) {
    images_.Clear();
    EXPECT_TRUE(images_.AddPathArgument(Path("f/" + n), false)) << n.toStdString();
    EXPECT_EQ(images_.FileList, QStringList({Path("f/" + n)}));
  }
  images_.Clear();
  EXPECT_TRUE(images_.AddPathArgument(Path("f/m.emf"), false));
  EXPECT_TRUE(images_.FileList.isEmpty());
}

TEST_F(FolderScan, HiddenPicturesNeedBothSettings) {
  struct Case {
    bool hidden, superHidden, listed;
  } const cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    images_.Clear();
    images_.ShowHidden = c.hidden;
    images_.ShowSuperHidden = c.superHidden;
    images_.ScanFolder(Path("p"), "*.*", false);
    EXPECT_EQ(images_.FileList.contains(Path("p/.hidden.jpg")), c.listed) << c.hidden << c.superHidden;
    // Dot folders are never entered, hidden settings or not.
    images_.ScanFolder(Path("p"), "*.*", true);
    EXPECT_FALSE(images_.FileList.contains(Path("p/.dotdir/c.jpg")));
  }
}

TEST_F(FolderScan, SymbolicLinksToFoldersAreNotFollowed) {
  // A loop back to the top and a link to a folder elsewhere.
  ASSERT_EQ(symlink(Path("p").toUtf8().constData(), Path("p/sub/loop").toUtf8().constData()), 0);
  Touch(Path("other/e.jpg"));
  ASSERT_EQ(symlink(Path("other").toUtf8().constData(), Path("p/elsewhere").toUtf8().constData()), 0);
  // A link to a picture file is a picture.
  ASSERT_EQ(symlink(Path("other/e.jpg").toUtf8().constData(), Path("p/link.jpg").toUtf8().constData()), 0);
  images_.ScanFolder(Path("p"), "*.*", true);
  EXPECT_EQ(images_.FileList,
            QStringList({Path("p/a.jpg"), Path("p/link.jpg"), Path("p/sub/b.png"), Path("p/sub/deep/d.bmp")}));
}

// A sub-folder the user may not read is reported, and the scan goes on.
// Permissions do not bind root, so the scan then runs as "nobody" in a child.
TEST_F(FolderScan, UnreadableFoldersAreReported) {
  Touch(Path("locked/ok.jpg"));
  Touch(Path("locked/shut/x.jpg"));
  for (const QString& f : {Root(), Path("locked")}) ASSERT_EQ(::chmod(f.toUtf8().constData(), 0755), 0);
  ASSERT_EQ(::chmod(Path("locked/shut").toUtf8().constData(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    QStringList told;
    images_.SetUnreadableFolderHandler(
        [&told](const QString& folder, const QString& reason) { told << folder + " | " + reason; });
    images_.ScanFolder(Path("locked"), "*.*", true);
    const bool listed = images_.FileList == QStringList{Path("locked/ok.jpg")};
    const bool reported = told == QStringList{Path("locked/shut") + " | " + plat::ErrorText(EACCES)};
    ::_exit(listed ? (reported ? 0 : 2) : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(Path("locked/shut").toUtf8().constData(), 0700);
  ::chmod(Root().toUtf8().constData(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the list is wrong, 2: the folder was not reported, 3: no user to run as";
}

TEST_F(FolderScan, PathArguments) {
  // A folder: with or without its sub-folders as asked.
  EXPECT_TRUE(images_.AddPathArgument(Path("p/"), false));
  EXPECT_EQ(images_.FileList, QStringList({Path("p/a.jpg")}));
  images_.Clear();
  EXPECT_TRUE(images_.AddPathArgument(Path("p"), true));
  EXPECT_EQ(images_.FileList.size(), 3);

  // A pattern: its folder only, even when sub-folders are asked for.
  images_.Clear();
  EXPECT_TRUE(images_.AddPathArgument(Path("p/*.jpg"), true));
  EXPECT_EQ(images_.FileList, QStringList({Path("p/a.jpg")}));

  // A file that is no picture is accepted and adds nothing.
  images_.Clear();
  EXPECT_TRUE(images_.AddPathArgument(Path("p/z.txt"), true));
  EXPECT_TRUE(images_.FileList.isEmpty());
  EXPECT_TRUE(notFound_.isEmpty());
}

TEST_F(FolderScan, RelativeArgumentsUseTheCurrentFolderNotTheRoot) {
  images_.SetBaseFolder(Path("p"));
  EXPECT_TRUE(images_.AddPathArgument("a.jpg", false));
  EXPECT_TRUE(images_.AddPathArgument("sub", false));
  EXPECT_EQ(images_.FileList, QStringList({Path("p/a.jpg"), Path("p/sub/b.png")}));
}

// "." and ".." are the system's: ".." after a link leaves the folder the
// link leads to, and after a level that is not there it names nothing, as
// "ls" sees it. Cleaned as text, "L/.." would be the current folder, whose
// pictures a move would take.
TEST_F(FolderScan, DotLevelsAreResolvedAsTheSystemDoes) {
  Touch(Path("far/pics/f.jpg"));
  Touch(Path("far/g.jpg"));
  ASSERT_EQ(symlink(Path("far/pics").toUtf8().constData(), Path("p/L").toUtf8().constData()), 0);
  images_.SetBaseFolder(Path("p"));
  struct Case {
    const char* path;
    bool named;
    QStringList listed;
  } const cases[] = {
      {"L/..", true, {Path("far/g.jpg")}},
      {"L/../pics/./f.jpg", true, {Path("far/pics/f.jpg")}},
      {"L/../*.jpg", true, {Path("far/g.jpg")}},
      {"nonexist/..", false, {}},
      {"nonexist/../a.jpg", false, {}},
      {"a.jpg/..", false, {}},
      {"sub/./..", true, {Path("p/a.jpg")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    images_.Clear();
    notFound_.clear();
    EXPECT_EQ(images_.AddPathArgument(c.path, false), c.named);
    EXPECT_EQ(images_.FileList, c.listed);
    EXPECT_EQ(notFound_.size(), c.named ? 0 : 1);
  }
}

TEST_F(FolderScan, ArgumentsThatNameNothing) {
  // -w passes silently; its value draws the warning; an empty text names
  // nothing and draws none.
  EXPECT_FALSE(images_.AddPathArgument("-w", false));
  EXPECT_FALSE(images_.AddPathArgument("800", false));
  EXPECT_FALSE(images_.AddPathArgument("", false));
  EXPECT_FALSE(images_.AddPathArgument(Path("nothing/"), false));
  EXPECT_EQ(notFound_, QStringList({"800", Path("nothing")}));
}

// Folders and pictures deeper than the system's path limit cannot be
// reached by any later step: they are left out of the list, with a warning
// each, not in silence.
TEST_F(FolderScan, PathsOverTheSystemsLimitAreLeftOutWithAWarning) {
  const QString base = Path("deep");
  ASSERT_TRUE(QDir().mkpath(base));
  int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const QString level(200, u'd');
  QString path = base;
  QString longPicture, tooDeep;
  // Folders are made relative to their parent, so their own paths may grow
  // past the limit.
  while (path.toUtf8().size() < PATH_MAX + 300) {
    ASSERT_EQ(::mkdirat(fd, level.toUtf8().constData(), 0755), 0);
    const int next = ::openat(fd, level.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
    path += u'/' + level;
    // A picture whose folder is within the limit and whose own path is not.
    const QString picture = path + u'/' + QString(230, u'p') + QStringLiteral(".jpg");
    if (longPicture.isEmpty() && path.toUtf8().size() < PATH_MAX && picture.toUtf8().size() >= PATH_MAX) {
      longPicture = picture;
      const int f = ::openat(fd, (QString(230, u'p') + QStringLiteral(".jpg")).toUtf8().constData(),
                             O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(f, 0);
      ::close(f);
    }
    if (tooDeep.isEmpty() && (path + u'/').toUtf8().size() >= PATH_MAX) tooDeep = path;
  }
  const int f = ::openat(fd, "a.jpg", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  ::close(f);
  ::close(fd);
  ASSERT_FALSE(longPicture.isEmpty());
  // QDir cannot remove what lies beyond the limit; rm walks the tree by
  // relative names.
  struct Cleanup {
    QString base;
    ~Cleanup() { QProcess::execute("rm", {"-rf", base}); }
  } cleanup{base};

  QStringList told;
  images_.SetUnreadableFolderHandler([&told](const QString& p, const QString& reason) { told << p + " | " + reason; });
  images_.ScanFolder(base, "*.*", true);
  EXPECT_TRUE(images_.FileList.isEmpty());
  const QString reason = plat::ErrorText(ENAMETOOLONG);
  EXPECT_TRUE(told.contains(longPicture + " | " + reason)) << told.join('\n').toStdString();
  EXPECT_TRUE(told.contains(tooDeep + " | " + reason)) << told.join('\n').toStdString();
  EXPECT_EQ(told.size(), 2);
}

}  // namespace
