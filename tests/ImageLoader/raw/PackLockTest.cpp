// Two running copies of the program decode through the image pack one
// after the other, never at the same time.
#include "tests/ImageLoader/raw/RawFixtures.h"
#include "tests/platform/lock_turns.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>

using namespace rawtest;

namespace {

TEST(PackLock, TwoProcessesDecodeOneAfterTheOther) {
  QTemporaryDir dir;
  DngFixture fixture;
  const QString raw = dir.filePath("shared.dng");
  ASSERT_TRUE(WriteDng(raw, fixture));
  const QString log = dir.filePath("decodes.log");
  QProcess first, second;
  for (QProcess* p : {&first, &second}) {
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral(PTV_RAW_DECODE_HELPER), {log, raw, QStringLiteral("3"), QStringLiteral("2")});
  }
  for (QProcess* p : {&first, &second}) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  const locktest::Turns turns = locktest::ReadTurns(QFile::encodeName(log).toStdString());
  ASSERT_EQ(turns.Lines.size(), 12u);
  // Every decode ends before the next begins, whichever process runs it.
  EXPECT_TRUE(locktest::TurnsApart(turns));
  std::set<std::string> pids;
  for (const std::string& line : turns.Lines) pids.insert(line.substr(2));
  EXPECT_EQ(pids.size(), 2u);
  EXPECT_EQ(turns.Done, 2);
  // The copies met at the lock: a decode went on only once the other copy
  // waited for it.
  EXPECT_GE(turns.Met, 1);
}

}  // namespace
