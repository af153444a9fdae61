// Two running copies of the program decode through the image pack one
// after the other, never at the same time.
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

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
    p->start(QStringLiteral(PTV_RAW_DECODE_HELPER), {log, raw, QStringLiteral("3")});
  }
  for (QProcess* p : {&first, &second}) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  const QList<QByteArray> lines = ReadBytes(log).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 12);
  QSet<QByteArray> pids;
  for (qsizetype i = 0; i < lines.size(); i += 2) {
    // Every decode ends before the next begins, whichever process runs it.
    ASSERT_TRUE(lines[i].startsWith("B ")) << lines[i].toStdString();
    ASSERT_EQ(lines[i + 1], "E " + lines[i].mid(2)) << i;
    pids.insert(lines[i].mid(2));
  }
  EXPECT_EQ(pids.size(), 2);
}

}  // namespace
