/*
 * Turns log entries into text (the session banner, the severity names, the tab-separated file
 * line) and puts them in order. Each of the five comparers breaks a tie on Sequence. SortEvents
 * picks a comparer by its order number and runs a stable sort on the sign it returns.
 */
#include "support/LogEvent.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

QString SessionBanner(const QString& words) {
  constexpr qsizetype kWidth = 64;
  constexpr qsizetype kLead = 20;
  // Worked example: "Report session started" has 22 characters, so 20 stars, a blank, the words
  // and a blank make 44, and 64 - 44 = 20 stars follow. Words of 42 characters or more still get
  // one closing star, so the banner then runs past 64.
  QString banner = QString(kLead, u'*') + u' ' + words + u' ';
  return banner + QString(std::max<qsizetype>(kWidth - banner.size(), 1), u'*');
}

QString SeverityName(TSeverity s) {
  switch (s) {
    case EVT_INFO: return QStringLiteral("info");
    case EVT_WARNING: return QStringLiteral("warning");
    case EVT_ERROR: return QStringLiteral("error");
    case EVT_CRITICAL: return QStringLiteral("critical");
    default: return QStringLiteral("misc");
  }
}

QString TLoggedEvent::FileLine(const QLocale& loc) const {
  return DateTimeToStr(Time, loc) + QLatin1Char('\t') + SeverityName() + QLatin1Char('\t') + Text;
}

namespace {

int Sign64(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

long long TimeDiffMs(const TLoggedEvent& a, const TLoggedEvent& b) {
  // Time counts days, so the difference times kMsPerDay is milliseconds, truncated toward zero.
  // Entries 0.4 ms apart give 0 and are ordered by Sequence.
  const double ms = std::trunc((a.Time - b.Time) * kMsPerDay);
  // A NaN or infinite difference counts as equal, so it never reaches the integer conversion.
  if (!std::isfinite(ms)) return 0;
  // Clamping just inside the long long range keeps the cast defined when the day difference is
  // huge.
  return static_cast<long long>(std::clamp(ms, -9.0e18, 9.0e18));
}

int SeqDiff(const TLoggedEvent& a, const TLoggedEvent& b) {
  // Widening before subtracting keeps extreme Sequence values from overflowing int32; only the
  // sign is returned.
  return Sign64(static_cast<long long>(a.Sequence) - b.Sequence);
}

// Only a-z become upper case. The bytes of multi-byte UTF-8 characters pass unchanged, so
// non-ASCII letters compare by their raw bytes.
unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

int CompareEventsNewestFirst(const TLoggedEvent& a, const TLoggedEvent& b) {
  // The arguments are swapped here, so when b is later than a the sign is positive and the newer
  // entry goes first. Ties put the higher Sequence first.
  const long long d = TimeDiffMs(b, a);
  return d != 0 ? Sign64(d) : SeqDiff(b, a);
}

int CompareEventsOldestFirst(const TLoggedEvent& a, const TLoggedEvent& b) {
  const long long d = TimeDiffMs(a, b);
  return d != 0 ? Sign64(d) : SeqDiff(a, b);
}

int CompareEventsBySeverity(const TLoggedEvent& a, const TLoggedEvent& b) {
  // Returns the raw severity difference, not just its sign; SortEvents only tests whether it is
  // below zero.
  const int d = static_cast<int>(a.Severity) - static_cast<int>(b.Severity);
  return d != 0 ? d : SeqDiff(a, b);
}

int CompareEventsBySeverityDesc(const TLoggedEvent& a, const TLoggedEvent& b) {
  const int d = static_cast<int>(b.Severity) - static_cast<int>(a.Severity);
  return d != 0 ? d : SeqDiff(b, a);
}

int CompareEventsByText(const TLoggedEvent& a, const TLoggedEvent& b) {
  const QByteArray x = a.Text.toUtf8();
  const QByteArray y = b.Text.toUtf8();
  const qsizetype n = std::min(x.size(), y.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int d = FoldAscii(static_cast<unsigned char>(x[i])) - FoldAscii(static_cast<unsigned char>(y[i]));
    if (d != 0) return d;
  }
  // Example: "abc" and "ABCD" match over three bytes once folded, so the shorter text sorts first.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return SeqDiff(a, b);
}

void SortEvents(QList<TLoggedEvent>& events, int order) {
  using Cmp = int (*)(const TLoggedEvent&, const TLoggedEvent&);
  static const Cmp kComparers[] = {CompareEventsNewestFirst, CompareEventsOldestFirst, CompareEventsBySeverity,
                                   CompareEventsBySeverityDesc, CompareEventsByText};
  // The bounds match the five table slots, so an order outside 0..4 never indexes past kComparers.
  if (order < 0 || order > 4) return;
  const Cmp cmp = kComparers[order];
  // std::stable_sort needs a strict weak ordering, so only a negative comparer result counts as
  // "before".
  std::stable_sort(events.begin(), events.end(),
                   [cmp](const TLoggedEvent& a, const TLoggedEvent& b) { return cmp(a, b) < 0; });
}
