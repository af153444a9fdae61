/*
 * Checks the text store that maps design-language lines to translated ones. A store is built from
 * its design lines, and their order fixes the index at which each pack line lands. GetText finds a
 * line without regard to case and gives its current wording, or gives back its argument when no
 * line matches. ApplyPackLines replaces wordings by index, refuses lines whose format arguments
 * differ from the design line, and returns the refused indexes. A process-wide hook, installed
 * through a static call, hears of texts a store lacks unless that store was told to expect misses.
 */
#include "support/TextStorage.h"

#include <gtest/gtest.h>

namespace {

// The four design lines shared by the tests; their order is the index a pack's lines are matched
// against, so "Open" is index 3.
QStringList English() {
  return {QStringLiteral("Cancel"), QStringLiteral("%s - %d images"), QStringLiteral("Saved as \"%s\""),
          QStringLiteral("Open")};
}

TEST(TextStorage, LooksUpWithoutRegardToCaseAndFallsBackToTheArgument) {
  TTextStorage ts(QStringLiteral("Ts"), nullptr, English());
  EXPECT_EQ(ts.objectName(), QStringLiteral("Ts"));
  EXPECT_EQ(ts.GetText(QStringLiteral("CANCEL")), QStringLiteral("Cancel"));  // the design line, not the argument
  // Case is ignored in the format specifiers too, so "%S" and "%D" match "%s" and "%d".
  EXPECT_EQ(ts.GetText(QStringLiteral("%S - %D IMAGES")), QStringLiteral("%s - %d images"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Not there")), QStringLiteral("Not there"));
  // An empty text finds nothing and comes back empty.
  EXPECT_EQ(ts.GetText(QString()), QString());
  // "ÄBC" matches no line, so the argument comes back unchanged, non-ASCII letters included.
  EXPECT_EQ(ts.GetText(QStringLiteral("ÄBC")), QStringLiteral("ÄBC"));
}

TEST(TextStorage, FirstOfTwoLinesDifferingInCaseWins) {
  // "OK" matches the second line exactly, yet the lookup takes the first line that matches without
  // regard to case, so index 0's wording "first" wins.
  TTextStorage ts(nullptr, {QStringLiteral("ok"), QStringLiteral("OK")});
  ts.ApplyPackLines({QStringLiteral("first"), QStringLiteral("second")});
  EXPECT_EQ(ts.GetText(QStringLiteral("OK")), QStringLiteral("first"));
}

TEST(TextStorage, PackTranslatesLineByLineAndKeepsTheRest) {
  TTextStorage ts(nullptr, English());
  // Only indexes 0 and 1 get German; indexes 2 and 3 keep their English wording.
  ts.ApplyPackLines({QStringLiteral("Abbrechen"), QStringLiteral("%s - %d Bilder")});  // shorter pack
  EXPECT_EQ(ts.GetText(QStringLiteral("cancel")), QStringLiteral("Abbrechen"));
  EXPECT_EQ(ts.GetText(QStringLiteral("%s - %d images")), QStringLiteral("%s - %d Bilder"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Open"));

  // A longer pack changes no line count; its surplus lines are ignored.
  ts.ApplyPackLines({QStringLiteral("Annuler"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Ouvrir"),
                     QStringLiteral("extra")});
  // The count stays at the four design lines, because "extra" at index 4 has no line to land on.
  EXPECT_EQ(ts.Items().size(), 4);
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Ouvrir"));

  // A pack that does not reach a line leaves the previous language's wording.
  ts.ApplyPackLines({QStringLiteral("Cancelar")});
  // The one-line pack changes only index 0, to "Cancelar"; index 3 keeps the French "Ouvrir" from
  // the pack before.
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Ouvrir"));
}

TEST(TextStorage, ItemsOfAnotherLengthNeverReadOutOfRange) {
  TTextStorage ts(nullptr, English());
  // One item against four design lines: index 0 reads "Abbrechen", and index 3 lies beyond the
  // items, so "Open" falls back to the argument.
  ts.SetItems({QStringLiteral("Abbrechen")});
  EXPECT_EQ(ts.GetText(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Open")), QStringLiteral("Open"));
}

}  // namespace

namespace {

TEST(TextStorage, AFormatTranslationMustTakeTheSameArguments) {
  // Callers format what the store gives; a translation that lacks or
  // mismatches an argument would show raw or wrong text.
  TTextStorage ts(nullptr, {QStringLiteral("%s - %d images"), QStringLiteral("Saved as \"%s\""),
                            QStringLiteral("Space saved: %s (-%f%%)"), QStringLiteral("Close"),
                            QStringLiteral("Resizing \"%s\" from %dx%d to %dx%d")});
  // Indexes 0 and 1 are refused. Index 2 keeps the same arguments, index 3's design line has none,
  // and index 4 uses indexed specifiers that cover all five arguments.
  const QList<int> refused =
      ts.ApplyPackLines({QStringLiteral("%s - Bilder"),              // lacks %d
                         QStringLiteral("Gespeichert als %d"),       // %d for %s
                         QStringLiteral("Platz gespart: %s (-%f%%)"),
                         QStringLiteral("100% fertig"),              // a text without arguments may hold '%'
                         QStringLiteral("%0:s: %3:dx%4:d statt %1:dx%2:d")});  // reordered by index
  EXPECT_EQ(refused, (QList<int>{0, 1}));
  // A refused line keeps the design wording.
  EXPECT_EQ(ts.GetText(QStringLiteral("%s - %d images")), QStringLiteral("%s - %d images"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Saved as \"%s\"")), QStringLiteral("Saved as \"%s\""));
  EXPECT_EQ(ts.GetText(QStringLiteral("Space saved: %s (-%f%%)")), QStringLiteral("Platz gespart: %s (-%f%%)"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Close")), QStringLiteral("100% fertig"));
  EXPECT_EQ(ts.GetText(QStringLiteral("Resizing \"%s\" from %dx%d to %dx%d")),
            QStringLiteral("%0:s: %3:dx%4:d statt %1:dx%2:d"));

  // A refused line shows English even after an earlier language set it.
  ts.ApplyPackLines({QStringLiteral("%s - %d Bilder")});
  ts.ApplyPackLines({QStringLiteral("%d %d")});
  EXPECT_EQ(ts.GetText(QStringLiteral("%s - %d images")), QStringLiteral("%s - %d images"));
}

// Records each report as the store's object name, a colon and the text, in a static list that the
// test reads back.
struct MissingText {
  static inline QStringList asked;
  static void Hook(const TTextStorage& store, const QString& text) { asked << store.objectName() + u':' + text; }
};

TEST(TextStorage, TextsNoStoreHoldsAreReported) {
  TTextStorage ts(QStringLiteral("Ts"), nullptr, English());
  TTextStorage links(QStringLiteral("TsLinks"), nullptr, {QStringLiteral("https://a.example/")});
  links.SetMissingTextsExpected(true);
  // The list is static, so it is emptied before the hook goes in.
  MissingText::asked.clear();
  TTextStorage::SetMissingTextHook(&MissingText::Hook);
  ts.GetText(QStringLiteral("cancel"));
  ts.GetText(QStringLiteral("Cancle"));
  links.GetText(QStringLiteral("https://b.example/"));
  // Removing the hook keeps later calls, here and in other tests, from reporting.
  TTextStorage::SetMissingTextHook(nullptr);
  ts.GetText(QStringLiteral("Unheard of"));
  // Only "Cancle" is reported. "cancel" matches "Cancel" without regard to case, the links store
  // expects misses, and "Unheard of" was asked after the hook was removed.
  EXPECT_EQ(MissingText::asked, QStringList{QStringLiteral("Ts:Cancle")});
}

}  // namespace
