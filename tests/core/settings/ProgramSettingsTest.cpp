// The program's own settings: each row is read and written under its own
// key, a missing value or a number out of its range reads as the row's
// default, and no row is missing a range or a default.
#include "core/settings/ProgramSettings.h"
#include "platform/registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

class ProgramSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    plat::Registry::SetRootFolderForTests(dir_.filePath("registry"));
  }
  void TearDown() override { plat::Registry::SetRootFolderForTests(QString()); }

  QTemporaryDir dir_;
};

QVariant Read(const TProgramSettingInfo& row) {
  switch (row.Kind) {
    case TOptionKind::Flag: return ReadProgramFlag(row.Id);
    case TOptionKind::Text: return ReadProgramText(row.Id);
    case TOptionKind::Color: return int(ReadProgramColor(row.Id));
    default: return ReadProgramNumber(row.Id);
  }
}

TEST_F(ProgramSettings, EveryRowReadsItsDefaultThenWhatWasWrittenUnderItsKey) {
  int n = 0;
  for (const TProgramSettingInfo& row : ProgramSettingTable()) {
    SCOPED_TRACE(row.RegName);
    EXPECT_EQ(row.Id, n++);
    if (row.Kind == TOptionKind::Number) {
      EXPECT_LT(row.Min, row.Max);
      EXPECT_GE(row.Default, row.Min);
      EXPECT_LE(row.Default, row.Max);
    }
    EXPECT_EQ(Read(row), ProgramSettingDefault(row.Id));
    // Something other than the default, within the range.
    QVariant other;
    switch (row.Kind) {
      case TOptionKind::Flag: other = row.Default == 0; break;
      case TOptionKind::Text: other = QStringLiteral("/elsewhere"); break;
      case TOptionKind::Number: other = row.Default == row.Min ? row.Max : row.Min; break;
      default: other = row.Default ^ 1;
    }
    WriteProgramSetting(row.Id, other);
    EXPECT_EQ(Read(row), other);
    EXPECT_TRUE(plat::Registry::ValueExists(plat::RegRoot::CurrentUser, ProgramSettingKey(row.Id),
                                            QString::fromLatin1(row.RegName)));
  }
  EXPECT_EQ(n, int(psCount));
}

TEST_F(ProgramSettings, ANumberOutOfItsRangeReadsAsTheDefault) {
  for (const TProgramSettingInfo& row : ProgramSettingTable()) {
    if (row.Kind != TOptionKind::Number) continue;
    SCOPED_TRACE(row.RegName);
    for (const int stored : {row.Min - 1, row.Max + 1}) {
      ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, ProgramSettingKey(row.Id),
                                             QString::fromLatin1(row.RegName), uint32_t(stored)));
      EXPECT_EQ(ReadProgramNumber(row.Id), row.Default) << stored;
    }
  }
}

}  // namespace
