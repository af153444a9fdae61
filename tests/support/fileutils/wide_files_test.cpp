/*
 * Checks the file helpers on POSIX paths: existence tests that follow symbolic links, and
 * directory creation one level at a time or as a whole chain. It also covers opening with mode
 * flags that are validated before any system call, and creating, copying, finding by pattern and
 * deleting. Each test works in its own temporary folder, which SetUp fills with a four-byte
 * file.jpg and an empty folder. File handles are int descriptors closed through plat::CloseFile,
 * and search handles from WideFindFirst go back through WideFindClose.
 */
#include "support/fileutils/wide_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <cerrno>
#include <unistd.h>

namespace {

class WideFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QFile f(P("file.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    ASSERT_TRUE(QDir().mkdir(P("folder")));
  }
  // Builds a path inside the temporary folder.
  QString P(const QString& n) const { return dir_.path() + '/' + n; }
  QTemporaryDir dir_;
};

TEST_F(WideFilesTest, ExistenceTestsTellFilesFromFolders) {
  // The links' targets are relative, so they resolve inside the temporary folder, next to the
  // links.
  ASSERT_EQ(::symlink("folder", P("dirlink").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink("file.jpg", P("filelink").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink("nowhere", P("dangling").toUtf8().constData()), 0);
  struct Case {
    const char* name;
    bool file;
    bool folder;
  };
  // Links count as what they point to, and a dangling link as nothing. A trailing slash keeps a
  // file from being found, and wildcards are not expanded.
  const Case cases[] = {{"file.jpg", true, false}, {"folder", false, true},   {"folder/", false, true},
                        {"missing", false, false}, {"dirlink", false, true},  {"filelink", true, false},
                        {"dangling", false, false}, {"file.jpg/", false, false}, {"*.jpg", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(WideFileExists(P(c.name)), c.file) << c.name;
    EXPECT_EQ(WideDirectoryExists(P(c.name)), c.folder) << c.name;
  }
  EXPECT_TRUE(WideDirectoryExists("/"));
  // An empty path is neither a folder nor a file.
  EXPECT_FALSE(WideDirectoryExists(""));
  EXPECT_FALSE(WideFileExists(""));
}

TEST_F(WideFilesTest, ForceDirectoriesCreatesTheWholeChain) {
  EXPECT_TRUE(WideForceDirectories(P("a/b/c")));
  EXPECT_TRUE(WideDirectoryExists(P("a/b/c")));
  EXPECT_TRUE(WideForceDirectories(P("a/b/c/")));
  // An empty path counts as success, with nothing to create.
  EXPECT_TRUE(WideForceDirectories(""));
  // A file in the chain cannot become a folder, so the chain fails.
  EXPECT_FALSE(WideForceDirectories(P("file.jpg/x")));
  EXPECT_FALSE(WideCreateDirectory(P("x/y")));  // one level only
  EXPECT_TRUE(WideCreateDirectory(P("x")));
}

TEST_F(WideFilesTest, OpenModesAreCheckedBeforeAnySystemCall) {
  struct Case {
    const char* name;
    uint16_t mode;
    bool opens;
  };
  const Case cases[] = {
      {"file.jpg", fmOpenRead | fmShareDenyWrite, true},
      {"file.jpg", fmOpenReadWrite | fmShareDenyNone, true},
      {"file.jpg", fmOpenWrite | fmShareExclusive, true},
      {"file.jpg", 3, false},                    // access 3
      {"file.jpg", fmOpenRead | 0x50, false},    // sharing above deny-none
      {"", fmOpenRead, false},
      {"missing.jpg", fmOpenRead, false},        // opens existing files only
      {"folder", fmOpenRead, false},
  };
  for (const Case& c : cases) {
    // An empty name stays empty and does not become the folder's path plus "/".
    const QString name = *c.name ? P(c.name) : QString();
    const int fd = WideFileOpen(name, c.mode);
    EXPECT_EQ(fd != plat::kInvalidFile, c.opens) << c.name << " mode " << c.mode;
    plat::CloseFile(fd);
  }
  errno = 0;
  // An invalid access value fails with errno set to EINVAL.
  EXPECT_EQ(WideFileOpen(P("file.jpg"), 3), plat::kInvalidFile);
  EXPECT_EQ(errno, EINVAL);
  // None of the open attempts created the missing file.
  EXPECT_FALSE(QFile::exists(P("missing.jpg")));
}

TEST_F(WideFilesTest, CreateCopyFindAndDelete) {
  const int fd = WideCreateFile(P("new.jpg"), plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways);
  ASSERT_NE(fd, plat::kInvalidFile);
  plat::CloseFile(fd);
  EXPECT_EQ(WideCreateFile("", plat::FileAccess::Read, plat::FileDisposition::OpenAlways), plat::kInvalidFile);

  // With the third argument true, copying fails when the target exists.
  EXPECT_TRUE(WideCopyFile(P("file.jpg"), P("copy.jpg"), true));
  EXPECT_FALSE(WideCopyFile(P("file.jpg"), P("copy.jpg"), true));

  plat::FindData d;
  // The upper-case extension in the pattern still finds the lower-case names, and the folder is
  // not listed.
  plat::FindHandle h = WideFindFirst(P("*.JPG"), d);
  ASSERT_NE(h, nullptr);
  QStringList names{d.name};
  while (WideFindNext(h, d)) names << d.name;
  WideFindClose(h);
  // The expected list is in alphabetical order, and the search must deliver the names in that
  // order.
  EXPECT_EQ(names, (QStringList{"copy.jpg", "file.jpg", "new.jpg"}));

  EXPECT_TRUE(WideDeleteFile(P("copy.jpg")));
  EXPECT_FALSE(WideDeleteFile(P("copy.jpg")));
  // A folder is not a file, so it cannot be deleted this way.
  EXPECT_FALSE(WideDeleteFile(P("folder")));
  EXPECT_TRUE(WideApiAvailable);
}

}  // namespace
