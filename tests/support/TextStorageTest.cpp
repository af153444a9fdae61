#include "support/TextStorage.h"

#include <gtest/gtest.h>

namespace {

QStringList English() {
  return {QStringLiteral("Cancel"), QStringLiteral("%s - %d images"), QStringLiteral("Saved as \"%s\""),
          QStringLiteral("Open")};
}

TEST(TextStorage, LooksUpWithoutRegardToCaseAndFallsBackToTheArgument) {
  TTextStorage ts(QStringLiteral("Ts"), nullptr, English());
  EXPECT_EQ(ts.objectName(), QStringLiteral("Ts"));
  EXPECT_EQ(ts.GetText(QStringLiteral("CANCEL")), QStringLiteral("Cancel"));  // the design line, not the argument
  EXPECT_EQ(ts.GetText(QStringLiteral("%S - %D IMAGES")), QStringLiteral("%s - %d images"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Not there")), QStringLiteral("Not there"));
  EXPECT_EQ(ts.GetText(QString()), QString());
  EXPECT_EQ(ts.GetText(QStringLiteral("ÄBC")), QStringLiteral("ÄBC"));
}

TEST(TextStorage, FirstOfTwoLinesDifferingInCaseWins) {
  TTextStorage ts(nullptr, {QStringLiteral("ok"), QStringLiteral("OK")});
  ts.ApplyPackLines({QStringLiteral("first"), QStringLiteral("second")});
  EXPECT_EQ(ts.GetText(QStringLiteral("OK")), QStringLiteral("first"));
}

TEST(TextStorage, PackTranslatesLineByLineAndKeepsTheRest) {
  TTextStorage ts(nullptr, English());
  ts.ApplyPackLines({QStringLiteral("Abbrechen"), QStringLiteral("%s - %d Bilder")});  // shorter pack
  EXPECT_EQ(ts.GetText(QStringLiteral("cancel")), QStringLiteral("Abbrechen"));
  EXPECT_EQ(ts.GetText(QStringLiteral("%s - %d images")), QStringLiteral("%s - %d Bilder"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Open"));

  // A longer pack changes no line count; its surplus lines are ignored.
  ts.ApplyPackLines({QStringLiteral("Annuler"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Ouvrir"),
                     QStringLiteral("extra")});
  EXPECT_EQ(ts.Items().size(), 4);
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Ouvrir"));

  // A pack that does not reach a line leaves the previous language's wording.
  ts.ApplyPackLines({QStringLiteral("Cancelar")});
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Ouvrir"));
}

TEST(TextStorage, ItemsOfAnotherLengthNeverReadOutOfRange) {
  TTextStorage ts(nullptr, English());
  ts.SetItems({QStringLiteral("Abbrechen")});
  EXPECT_EQ(ts.GetText(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Open"));
}

}  // namespace
