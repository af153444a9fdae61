/*
 * Checks TVersionInfo, which reads the version record of a named file and exposes its strings,
 * packed numbers, flags and language. Setting a file name loads the record at once. ClearInfo
 * drops what was loaded but keeps the name, and the next property read loads it again. A file
 * without a record, a missing file and a folder all leave nothing loaded, though an existing
 * file's size is still reported. PTV_PROBE_LIB and PTV_PROBE_LIB_NAME are macros naming the probe
 * library's path and file name, and PTV_BIN_DIR is read from the environment.
 */
#include "support/VersionInfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TEST(VersionInfo, ReadsEveryPropertyOfABuiltLibrary) {
  TVersionInfo v;
  // A fresh reader has no file name and nothing loaded.
  EXPECT_FALSE(v.InfoLoaded());
  EXPECT_EQ(v.FileName(), QString());
  v.SetFileName(QStringLiteral(PTV_PROBE_LIB));
  ASSERT_TRUE(v.InfoLoaded());
  EXPECT_EQ(v.CompanyName(), QStringLiteral("Qel"));
  EXPECT_EQ(v.ProductName(), QStringLiteral("Pictavo"));
  // The description holds quotes, a backslash, non-ASCII letters and a "$HOME", all of which must
  // come through as written and not expanded.
  EXPECT_EQ(v.FileDescription(), QString::fromUtf8("Probe \"library\" (test) \\ ÄÖ? $HOME"));
  EXPECT_EQ(v.FileVersion(), QStringLiteral("2.10.3.44"));
  EXPECT_EQ(v.ProductVersion(), QStringLiteral("2.10.3.44"));
  EXPECT_EQ(v.InternalName(), QStringLiteral("ptv_version_probe"));
  EXPECT_EQ(v.OriginalFilename(), QStringLiteral(PTV_PROBE_LIB_NAME));
  EXPECT_EQ(v.Comments(), QString());
  EXPECT_EQ(v.LegalTrademark(), QStringLiteral("Probe(TM)"));
  EXPECT_EQ(v.LegalCopyright(), QStringLiteral("Copyright (C) Qel"));
  // Each 32-bit number holds two version parts, the first in the high 16 bits: 2 and 10 give
  // 0x0002000A, and 3 and 44 give 0x0003002C.
  EXPECT_EQ(v.FileMajorVersion(), 0x0002000Au);
  EXPECT_EQ(v.FileMinorVersion(), 0x0003002Cu);
  EXPECT_EQ(v.ProductMajorVersion(), 0x0002000Au);
  EXPECT_EQ(v.ProductMinorVersion(), 0x0003002Cu);
  EXPECT_EQ(v.FileVersionInt(), VersionStrToInt(QStringLiteral("2.10.3.44")));
  EXPECT_DOUBLE_EQ(v.FileVersionFloat(), 2.10344);
  EXPECT_DOUBLE_EQ(v.ProductVersionFloat(), 2.10344);
  EXPECT_EQ(v.FileFlagsMask(), 0x3Fu);
#ifdef NDEBUG
  EXPECT_EQ(v.FileFlags(), 0u);
#else
  EXPECT_EQ(v.FileFlags(), 1u);  // a Debug build
#endif
  EXPECT_EQ(v.FileType(), 2u);
  EXPECT_EQ(v.FileSubtype(), 0u);
  EXPECT_EQ(v.FileDate(), 0.0);
  EXPECT_EQ(v.LanguageCount(), 1);
  EXPECT_EQ(v.TranslationValue(), 0x04B00409u);
  EXPECT_EQ(v.LanguageName(), QStringLiteral("English (United States)"));
  // The size comes from the file system, whatever the record says.
  EXPECT_EQ(v.FileSize(), QFileInfo(QStringLiteral(PTV_PROBE_LIB)).size());

  // ClearInfo keeps the file name, so the next read below loads the same file again.
  v.ClearInfo();
  EXPECT_FALSE(v.InfoLoaded());
  EXPECT_EQ(v.FileName(), QStringLiteral(PTV_PROBE_LIB));
  EXPECT_EQ(v.CompanyName(), QStringLiteral("Qel"));  // a read loads again
  EXPECT_TRUE(v.InfoLoaded());
}

// UseOwnModule points the reader at the running test program, which carries its own record with
// this version and description.
TEST(VersionInfo, UseOwnModuleReadsTheRunningProgram) {
  TVersionInfo v;
  v.UseOwnModule();
  ASSERT_TRUE(v.InfoLoaded()) << v.FileName().toStdString();
  EXPECT_EQ(v.FileVersion(), QStringLiteral("3.1.0.7"));
  EXPECT_EQ(v.FileDescription(), QStringLiteral("Version reader tests"));
  EXPECT_EQ(v.FileType(), 1u);
  // The record's original file name matches the running program's own file name.
  EXPECT_EQ(v.OriginalFilename(), QFileInfo(v.FileName()).fileName());
}

TEST(VersionInfo, FileWithoutARecordHasItsSizeOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.path() + "/plain.bin";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(1234, 'x'));
  f.close();

  TVersionInfo v;
  // The file holds 1234 bytes of 'x' and no record, so nothing loads; its size is still known, and
  // every version property reads empty or zero.
  v.SetFileName(path);
  EXPECT_FALSE(v.InfoLoaded());
  EXPECT_EQ(v.FileSize(), 1234);
  EXPECT_EQ(v.FileVersion(), QString());
  EXPECT_EQ(v.FileVersionInt(), 0u);
  EXPECT_EQ(v.FileVersionFloat(), 0.0);

  // A missing file has no size either.
  v.SetFileName(dir.path() + "/missing");
  EXPECT_FALSE(v.InfoLoaded());
  EXPECT_EQ(v.FileSize(), 0);
  v.SetFileName(dir.path());  // a folder
  EXPECT_FALSE(v.InfoLoaded());
}

// The deliverables carry their records once they are built.
TEST(VersionInfo, DeliverablesCarryTheProductVersion) {
  // A deliverable is checked only if it has been built; names not found are skipped, and the test
  // skips when none was found.
  const QString bin = qEnvironmentVariable("PTV_BIN_DIR");
  int seen = 0;
  for (const char* name : {"Resize", "libqelptv.so", "libPtvShell64.so", "PtvShell64"}) {
    const QString path = bin + "/" + name;
    if (!QFileInfo(path).isFile()) continue;
    ++seen;
    TVersionInfo v;
    v.SetFileName(path);
    ASSERT_TRUE(v.InfoLoaded()) << name;
    EXPECT_EQ(v.CompanyName(), QStringLiteral("Qel")) << name;
    EXPECT_EQ(v.ProductName(), QStringLiteral("Pictavo")) << name;
    // Each deliverable's record names the file it was built as.
    EXPECT_EQ(v.OriginalFilename(), QString::fromUtf8(name));
  }
  if (seen == 0) GTEST_SKIP() << "no deliverable built yet";
}

}  // namespace
