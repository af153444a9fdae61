// Batches driven by settings that a careless user or an attacker could
// bring: outputs that would land outside their folder, two writers racing
// for one name, sources that cannot be removed, destinations that cannot be
// written, temporary files left by a process that died.
#include "tests/engine/worker_fixture.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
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
