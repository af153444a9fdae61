// Batches driven by settings that a careless user or an attacker could
// bring: outputs that would land outside their folder, two writers racing
// for one name, sources that cannot be removed, destinations that cannot be
// written, temporary files left by a process that died.
#include "tests/engine/worker_fixture.h"

#include "platform/files.h"
#include "platform/temp_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/qt_print.h"

namespace {

// Every file below `folder`, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDir root(folder);
  const std::function<void(const QString&)> walk = [&](const QString& rel) {
    QDir d(root.filePath(rel));
    for (const QFileInfo& fi :
         d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString r = rel.isEmpty() ? fi.fileName() : rel + u'/' + fi.fileName();
      if (fi.isDir() && !fi.isSymLink()) walk(r);
      else files << r;
    }
  };
  walk(QString());
  files.sort();
  return files;
}

TEST_F(WorkerTest, OutputsNeverLandOutsideTheirFolder) {
  QDir().mkpath(Path("deep/er/pics"));
  QDir().mkpath(Path("deep/er/out"));
  const QString a = MakeJpeg("deep/er/pics/a.jpg", 80, 60);
  // A source whose name before its extension is empty: "%F" makes ".jpg".
  const QString hidden = MakeJpeg("deep/er/pics/.jpg", 80, 60);
  const QStringList before = FilesBelow(dir_.path());

  // Masks that the checks at OK refuse, here given to the worker straight.
  struct Case {
    const char* mask;
    QStringList sources;
  } const cases[] = {
      {"../../x_%f.%ext", {a}},
      {"/abs/x_%f.%ext", {a}},
      {"%f/.%ext", {a}},
      {"%f.%ext", {hidden}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    TBatchSettings s = Base(c.sources);
    s.Destination = Path("deep/er/out");
    s.FilenameMask = QString::fromUtf8(c.mask);
    const BatchResult r = Run(s);
    EXPECT_EQ(r.processed, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(FilesBelow(dir_.path()), before);
    const QStringList errors = LogTexts(EVT_ERROR);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("would lie outside the folder")) << errors[0].toStdString();
  }

  // A recreated folder structure through a link inside the destination that
  // leads out of it: checked on the resolved path.
  QDir().mkpath(Path("elsewhere"));
  QDir().mkpath(Path("tree/2024"));
  const QString b = MakeJpeg("tree/2024/b.jpg", 80, 60);
  QDir().mkpath(Path("dest"));
  ASSERT_TRUE(QFile::link(Path("elsewhere"), Path("dest/2024")));
  TBatchSettings s = Base({b});
  s.Destination = Path("dest");
  s.RecreateFolderStruct = true;
  s.RootFolder = Path("tree");
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.errors, 1);
  EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());

  // The same structure without the link is written as before.
  QFile::remove(Path("dest/2024"));
  const BatchResult ok = Run(s);
  EXPECT_EQ(ok.processed, 1);
  EXPECT_EQ(ok.errors, 0);
  EXPECT_TRUE(QFile::exists(Path("dest/2024/b.jpg")));
}

}  // namespace

namespace {

// Another program writes the output's name between the overwrite check and
// the rename that puts the output in place: its file stays, and the policy
// decides again about the file now there, on every path that writes.
TEST_F(WorkerTest, AnOutputThatAppearsMeanwhileIsNeverReplaced) {
  const QByteArray theirs = "written by another program";
  struct Case {
    const char* name;
    TBatchAction action;
    bool unchanged;  // copied or moved as it is instead of written anew
  } const cases[] = {
      {"saved", baCreateCopies, false},
      {"copied", baCreateCopies, true},
      {"moved", baMove, true},
      {"moved after resizing", baMove, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Path("out")).removeRecursively();
    QDir().mkpath(Path("out"));
    const QString src = MakeJpeg("a.jpg", 300, 200, 0, false);
    TBatchSettings s = Base({src});
    s.Action = c.action;
    if (c.unchanged) {
      s.ResUnit = ruPercent;
      s.NewWidth = 100;
      s.NewHeight = 100;
      s.Quality = 100;
    } else {
      s.NewWidth = 150;
      s.NewHeight = 100;
    }
    int raced = 0;
    host_.afterCheck = [&](const QString& output) {
      if (raced++ > 0) return;
      QFile f(output);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(theirs);
    };
    host_.asked.clear();
    host_.answers = {102};  // skip: theirs stays
    BatchResult r = Run(s);
    EXPECT_EQ(Bytes(Path("out/a.jpg")), theirs);
    EXPECT_EQ(r.processed, 0);
    EXPECT_EQ(host_.asked, QStringList{Path("out/a.jpg")});
    EXPECT_TRUE(Logged(QStringLiteral("\"%1\" was created by another program while the output was written")
                           .arg(Path("out/a.jpg"))))
        << LogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(src));  // a skipped move keeps its source
    EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.jpg"});

    // Renamed: the output goes beside theirs.
    QFile::remove(Path("out/a.jpg"));
    raced = 0;
    host_.asked.clear();
    host_.answers = {103};
    r = Run(s);
    EXPECT_EQ(Bytes(Path("out/a.jpg")), theirs);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(Decode(Path("out/a (2).jpg")).Width(), c.unchanged ? 300 : 150);
    EXPECT_EQ(QFile::exists(src), c.action != baMove);
    QFile::remove(src);
  }
  host_.afterCheck = {};
}

}  // namespace

namespace {

// The id of a process that has ended.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A batch into a folder removes the hidden temporary files that a process
// which died while writing left there; those of running processes stay,
// and none of them is ever an output.
TEST_F(WorkerTest, TemporaryFilesOfADeadProcessAreRemovedNotCounted) {
  QDir().mkpath(Path("out"));
  const QString dead = Path(QStringLiteral("out/.a.jpg.ptv-%1-1a2b.tmp").arg(DeadProcess()));
  const QString deadCopy = Path(QStringLiteral("out/.b.jpg.ptv-%1-ff.tmp").arg(DeadProcess()));
  const QString alive = Path("out/.c.jpg.ptv-1-77.tmp");  // pid 1 always runs
  const QString notOurs = Path("out/.d.jpg.ptv-x-77.tmp");
  for (const QString& f : {dead, deadCopy, alive, notOurs}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a picture");
  }
  const QString src = MakeJpeg("a.jpg", 300, 200);
  const BatchResult r = Run(Base({src}));
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.outputs, QStringList{Path("out/a.jpg")});
  EXPECT_FALSE(QFile::exists(dead));
  EXPECT_FALSE(QFile::exists(deadCopy));
  EXPECT_TRUE(QFile::exists(alive));
  EXPECT_TRUE(QFile::exists(notOurs));
  EXPECT_TRUE(Logged(QStringLiteral("Removed \"%1\", left behind by a run that was interrupted").arg(dead)));
}

// A destination that takes no file is found before any picture is read,
// and reported once, not once per picture after decoding it.
TEST_F(WorkerTest, ADestinationThatTakesNoFileIsReportedOnceBeforeDecoding) {
  const QString sys = QStringLiteral("/sys");  // no file can be created there, not even by root
  if (plat::FolderTakesFiles(sys)) GTEST_SKIP() << "/sys takes files here";
  const QStringList sources = {MakeJpeg("a.jpg", 300, 200), MakeJpeg("b.jpg", 300, 200),
                               MakeJpeg("c.jpg", 300, 200)};
  TBatchSettings s = Base(sources);
  s.Destination = sys;
  host_.progress.clear();
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_EQ(r.errors, 1);
  EXPECT_TRUE(host_.progress.empty());  // nothing was loaded
  const QStringList errors = LogTexts(EVT_ERROR);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("No file can be written into \"/sys\": ")))
      << errors[0].toStdString();
}

}  // namespace
