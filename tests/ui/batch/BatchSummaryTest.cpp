// The texts of a finished batch and the folder "Open destination folder" shows.
#include "support/TextStorage.h"
#include "support/fileutils/system_utils.h"
#include "tests/support/SystemLocale.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/batch/BatchSummary.h"
#include "ui/main/MainTexts.h"

#include <QLocale>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    // The words the main window sets after a switch to English; the
    // program's start-up words are others.
    SetByteSizeUnits({"byte", "KB", "MB", "GB", "TB"});
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  TTextStorage ts_{nullptr, MainTsTexts()};
};

TEST_F(Summary, Lines) {
  struct Case {
    int processed, skipped, errors;
    int64_t in, out;
    double seconds;
    const char* summary;
    const char* space;  // the space line; "" for none
  } const cases[] = {
      {1, 0, 0, 2048, 1024, 0.2, "1 image processed in 00:00:01.", "Space saved: 1 KB (-50.00%)"},
      {0, 0, 0, 0, 0, 0, "0 images processed in 00:00:01.", ""},
      {3, 0, 0, 3000, 6000, 65, "3 images processed in 00:01:05.", "Space gained: 2.93 KB (+100.00%)"},
      // All skipped: nothing was written, so no space line.
      {0, 3, 0, 900, 0, 2, "0 images processed (3 skipped) in 00:00:02.", ""},
      {1, 2, 1, 10, 10, 1, "1 image processed (2 skipped) in 00:00:01.", ""},
      // Less than a hundredth of a per cent still shows as 0.01.
      {2, 1, 0, 1000000, 999999, 3725, "2 images processed (1 skipped) in 01:02:05.",
       "Space saved: 1 byte (-0.01%)"},
      {5, 0, 2, 400, 401, 1, "5 images processed in 00:00:01.", "Space gained: 1 byte (+0.25%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    TBatchCounts counts;
    counts.Processed = c.processed;
    counts.Skipped = c.skipped;
    counts.Errors = c.errors;
    counts.InputBytes = c.in;
    counts.OutputBytes = c.out;
    const TBatchSummary s = BuildBatchSummary(counts, c.seconds * kSecond, ts_);
    EXPECT_EQ(s.SummaryLine, c.summary);
    const QString space = c.space;
    EXPECT_EQ(s.SpaceLine, space);
    QString status = c.summary;
    if (c.errors) {
      EXPECT_EQ(s.ErrorsLine, "There were errors, check details for more information.");
      status += "\r\nThere were errors, check details for more information.";
    } else {
      EXPECT_EQ(s.ErrorsLine, "");
    }
    if (!space.isEmpty()) status += "\r\n" + space;
    EXPECT_EQ(s.StatusText, status);
  }
}

// A batch that was stopped says so under its count, before the other
// lines, and is marked for its own picture.
TEST_F(Summary, StoppedBatch) {
  TBatchCounts counts;
  counts.Processed = 2;
  counts.Skipped = 1;
  counts.Errors = 1;
  counts.InputBytes = 2000;
  counts.OutputBytes = 1000;
  counts.Stopped = true;
  const TBatchSummary s = BuildBatchSummary(counts, 4 * kSecond, ts_);
  EXPECT_TRUE(s.Stopped);
  EXPECT_EQ(s.StoppedLine, "The batch was stopped before all images were processed.");
  EXPECT_EQ(s.StatusText.split("\r\n"),
            QStringList({"2 images processed (1 skipped) in 00:00:04.",
                         "The batch was stopped before all images were processed.",
                         "There were errors, check details for more information.",
                         "Space saved: 1000 byte (-50.00%)"}));
  counts.Stopped = false;
  EXPECT_EQ(BuildBatchSummary(counts, 4 * kSecond, ts_).StoppedLine, "");
}

TEST_F(Summary, TranslatedThroughTheStore) {
  QStringList items = MainTsTexts();
  const qsizetype line = items.indexOf("%d images processed in %s.");
  ASSERT_GE(line, 0);
  items[line] = "%d Bilder in %s verarbeitet.";
  ts_.SetItems(items);
  TBatchCounts counts;
  counts.Processed = 4;
  EXPECT_EQ(BuildBatchSummary(counts, 0, ts_).SummaryLine, "4 Bilder in 00:00:01 verarbeitet.");
  // A broken translation shows its own text rather than garbage.
  items[line] = "%s %s %s";
  ts_.SetItems(items);
  EXPECT_EQ(BuildBatchSummary(counts, 0, ts_).SummaryLine, "%s %s %s");
}

// Under a German system (the C library's locale, which Qt sets from it at
// start) the percentage is still the true one; its decimal point is that of
// the language in use, the system's number format changes nothing.
TEST_F(Summary, PercentageUnderAGermanSystemLocale) {
  const TSystemLocale german(kGermanSystemLocale);
  if (!german.Active()) GTEST_SKIP() << "the locale " << kGermanSystemLocale << " is not installed";
  struct Case {
    QLocale language;
    int64_t in, out;
    const char* space;
  } const cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), 100000, 56770, "Space saved: 42,2 KB (-43,23%)"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 100000, 56770, "Space saved: 42.2 KB (-43.23%)"},
      {QLocale(QLocale::German, QLocale::Germany), 1000000, 999999, "Space saved: 1 byte (-0,01%)"},
      {QLocale(QLocale::German, QLocale::Germany), 3000, 6000, "Space gained: 2,93 KB (+100,00%)"},
      {QLocale::c(), 1299195648, 1311600000, "Space gained: 11.8 MB (+0.95%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    QLocale::setDefault(c.language);
    TBatchCounts counts;
    counts.Processed = 80;
    counts.InputBytes = c.in;
    counts.OutputBytes = c.out;
    const TBatchSummary s = BuildBatchSummary(counts, 25 * kSecond, ts_);
    EXPECT_EQ(s.SpaceLine, QString::fromUtf8(c.space));
    EXPECT_TRUE(s.StatusText.endsWith(s.SpaceLine));
  }
}

TEST_F(Summary, FolderToOpen) {
  struct Case {
    QStringList outputs;
    const char* destination;
    const char* folder;
  } const cases[] = {
      {{}, "/dest", ""},
      {{"/pics/a/x.jpg"}, "/dest", "/pics/a"},
      {{"/dest/x.jpg", "/dest/y.jpg"}, "/dest", "/dest"},
      {{"/pics/a/x.jpg", "/pics/b/y.jpg"}, "", "/pics/a"},
      // A destination below each source's folder names no one folder.
      {{"/pics/a/small/x.jpg", "/pics/b/small/y.jpg"}, "./small", "/pics/a/small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(FolderToOpen(c.outputs, c.destination), c.folder);
  }
}

TEST_F(Summary, TimeTaken) {
  EXPECT_EQ(TimeTakenText(0), "00:00:01");
  EXPECT_EQ(TimeTakenText(-1), "00:00:01");  // an estimator that never ran
  EXPECT_EQ(TimeTakenText(59.4 * kSecond), "00:00:59");
  EXPECT_EQ(TimeTakenText(3600 * kSecond), "01:00:00");
}

}  // namespace
