// The memory budget a batch takes, as its log says it: the settings' own,
// or a share of what the machine has free when the batch starts.
#include "tests/engine/worker_fixture.h"

#include "support/TextStorage.h"

#include <QRegularExpression>

namespace {

TEST_F(WorkerTest, TheLogSaysTheMemoryBudgetTheBatchTakes) {
  const QStringList sources = {MakeJpeg("a.jpg", 300, 200)};
  TBatchSettings s = Base(sources);
  // A budget set in the settings is logged as given, with the setting named as its source.
  s.MemoryBudgetMiB = 700;
  TLogHead head;
  head.append({QStringLiteral("--- Processing ---"), false, false, false});
  BatchResult r = Run(s, head);
  EXPECT_EQ(r.processed, 1);
  EXPECT_TRUE(Logged(QStringLiteral("Memory for the pictures in flight: 700 MiB (the setting MemoryBudget)")))
      << LogTexts().join(u'\n').toStdString();

  // Zero leaves the budget to the batch, which derives it from the memory free when the batch
  // starts.
  s.MemoryBudgetMiB = 0;
  // Clearing the output folder lets the second run write a.jpg afresh instead of meeting the first
  // run's output.
  QDir(Path("out")).removeRecursively();
  r = Run(s, head);
  EXPECT_EQ(r.processed, 1);
  const QRegularExpression line(
      QStringLiteral("^Memory for the pictures in flight: (\\d+) MiB \\(a quarter of the (\\d+) MiB free, within "
                     "512 to 2048 MiB\\)$"));
  const QRegularExpression group(
      QStringLiteral("^Memory for the pictures in flight: \\d+ MiB \\(three quarters of the \\d+ MiB its control "
                     "group leaves\\)$"));
  // Under a control group the line takes another form, whose figure cannot be checked against the
  // free memory, so the check has nothing to test here.
  if (!LogTexts().filter(group).isEmpty()) GTEST_SKIP() << "a control group bounds the budget here";
  const QStringList said = LogTexts().filter(line);
  ASSERT_EQ(said.size(), 1) << LogTexts().join(u'\n').toStdString();
  const QRegularExpressionMatch m = line.match(said.front());
  const int budget = m.captured(1).toInt();
  const int room = m.captured(2).toInt();
  // With 6000 MiB free a quarter is 1500, kept as is; 1000 MiB gives 250, raised to 512; 16000 MiB
  // gives 4000, cut to 2048.
  EXPECT_EQ(budget, std::clamp(room / 4, 512, 2048));
  // Before any picture.
  EXPECT_LT(IndexOf(said.front()), IndexOf(QStringLiteral("Saved as \"%1\"").arg(Path("out/a.jpg"))));
}

// The line speaks the language in use, as the rest of the log does.
TEST_F(WorkerTest, TheMemoryBudgetsLineIsToldThroughTheTextStore) {
  const QStringList sources = {MakeJpeg("a.jpg", 300, 200)};
  // The store is built on the English pattern and then given the German one; %d in it takes the
  // budget.
  TTextStorage texts(nullptr, {QStringLiteral("Memory for the pictures in flight: %d MiB (the setting MemoryBudget)")});
  texts.SetItems({QStringLiteral("Speicher für die gleichzeitig bearbeiteten Bilder: %d MiB (die Einstellung MemoryBudget)")});
  TBatchSettings s = Base(sources);
  s.MemoryBudgetMiB = 700;
  TLogHead head;
  head.append({QStringLiteral("--- Processing ---"), false, false, false});
  // The store is handed to the worker before the run, so the budget's line is formatted from it.
  Run(s, head, [&](TPicResizer& w) { w.SetTextStorage(&texts); });
  EXPECT_TRUE(Logged(QStringLiteral("Speicher für die gleichzeitig bearbeiteten Bilder: 700 MiB (die Einstellung MemoryBudget)")))
      << LogTexts().join(u'\n').toStdString();
}

}  // namespace
