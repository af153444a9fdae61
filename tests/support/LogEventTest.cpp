/*
 * Checks severity names and bit sets, the tab-separated line an event writes to a file, and each
 * order SortEvents can produce. Ev builds an event from four fields, and Texts lists the texts in
 * order so a whole result compares in one check.
 */
#include "support/LogEvent.h"

#include <gtest/gtest.h>

namespace {

TLoggedEvent Ev(const char* text, TDateTime time, TSeverity s, int seq) {
  TLoggedEvent e;
  e.Text = QString::fromUtf8(text);
  e.Time = time;
  e.Severity = s;
  e.Sequence = seq;
  return e;
}

QStringList Texts(const QList<TLoggedEvent>& l) {
  QStringList out;
  for (const auto& e : l) out << e.Text;
  return out;
}

TEST(LogEvent, SeverityNames) {
  const char* names[] = {"info", "warning", "error", "critical", "misc", "misc", "misc", "misc", "misc"};
  // Severities 0 to 3 have their own names, and every later value up to EVT_DEBUG, as well as 200,
  // is named misc.
  for (int s = 0; s <= EVT_DEBUG; ++s) EXPECT_EQ(SeverityName(static_cast<TSeverity>(s)), QString::fromUtf8(names[s]));
  EXPECT_EQ(SeverityName(static_cast<TSeverity>(200)), QStringLiteral("misc"));
}

TEST(LogEvent, SeveritySets) {
  EXPECT_TRUE(InSeveritySet(AllSeverities, EVT_DEBUG));
  EXPECT_FALSE(InSeveritySet(NoDebugSeverities, EVT_DEBUG));
  EXPECT_TRUE(InSeveritySet(NoDebugSeverities, EVT_UNKNOWN));
  // A raw value above 15 is in no set, not even a full 16-bit one.
  EXPECT_FALSE(InSeveritySet(0xFFFF, 16));
  EXPECT_FALSE(InSeveritySet(0xFFFF, 200));
  // SeverityBit gives no bit for 16, which is why no mask can hold it.
  EXPECT_EQ(SeverityBit(static_cast<TSeverity>(16)), 0);
}

TEST(LogEvent, FileLineKeepsTheTextAsItIs) {
  const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
  const TDateTime t = ToDateTime(QDateTime(QDate(2026, 12, 12), QTime(21, 15, 38)));
  // The date comes in the locale's short form, then the time, severity name and text, with tabs
  // and line breaks inside the text left as they are.
  EXPECT_EQ(Ev("a\tb\r\nc", t, EVT_WARNING, 0).FileLine(uk), QStringLiteral("12/12/2026 21:15:38\twarning\ta\tb\r\nc"));
  EXPECT_EQ(Ev("x", t, EVT_DEBUG, 0).FileLine(uk), QStringLiteral("12/12/2026 21:15:38\tmisc\tx"));
}

TEST(LogEvent, TimesWithinAMillisecondSortBySequence) {
  const TDateTime t = 46000.5;
  // TDateTime counts days, so dividing milliseconds by kMsPerDay gives a day fraction.
  const TDateTime almost = t + 0.9 / kMsPerDay;  // under a millisecond later
  QList<TLoggedEvent> l = {Ev("first", t, EVT_INFO, 0), Ev("second", almost, EVT_INFO, 1),
                           Ev("later", t + 2 / kMsPerDay, EVT_INFO, 2)};
  SortEvents(l, 0);
  // Mode 0 is newest first and mode 1 oldest first; times under a millisecond apart tie and follow
  // Sequence in the same direction.
  EXPECT_EQ(Texts(l), (QStringList{"later", "second", "first"}));
  SortEvents(l, 1);
  EXPECT_EQ(Texts(l), (QStringList{"first", "second", "later"}));
}

TEST(LogEvent, SeverityOrdersKeepAddingOrderWithinASeverity) {
  QList<TLoggedEvent> l = {Ev("i0", 1, EVT_INFO, 0), Ev("e1", 1, EVT_ERROR, 1), Ev("i2", 1, EVT_INFO, 2),
                           Ev("w3", 1, EVT_WARNING, 3), Ev("e4", 1, EVT_ERROR, 4)};
  SortEvents(l, 2);
  // Mode 2 sorts by rising severity with Sequence breaking ties, and mode 3 reverses the whole
  // order, ties included.
  EXPECT_EQ(Texts(l), (QStringList{"i0", "i2", "w3", "e1", "e4"}));
  SortEvents(l, 3);
  EXPECT_EQ(Texts(l), (QStringList{"e4", "e1", "w3", "i2", "i0"}));
}

TEST(LogEvent, TextOrderFoldsOnlyAsciiLetters) {
  QList<TLoggedEvent> l = {Ev("beta", 1, EVT_INFO, 0), Ev("\xC3\xA9t\xC3\xA9", 1, EVT_INFO, 1),
                           Ev("ALPHA", 1, EVT_INFO, 2), Ev("alpha", 1, EVT_INFO, 3), Ev("Zulu", 1, EVT_INFO, 4)};
  SortEvents(l, 4);
  // Mode 4 folds only ASCII case, so ALPHA and alpha tie and keep Sequence order, and the accented
  // word sorts after every ASCII one.
  EXPECT_EQ(Texts(l), (QStringList{"ALPHA", "alpha", "beta", "Zulu", QString::fromUtf8("\xC3\xA9t\xC3\xA9")}));
  const QStringList before = Texts(l);
  SortEvents(l, 5);
  // Modes 5 and -1 leave the list unchanged.
  SortEvents(l, -1);
  EXPECT_EQ(Texts(l), before);
}

}  // namespace
