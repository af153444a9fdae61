#pragma once
// The vocabulary of the event log and its files: severities and their
// logged names, severity sets, session-log modes, one log entry with its
// file line, the five sort orders and the session banners.
#include "support/DateTime.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>

enum TSeverity : std::uint8_t {
  EVT_INFO = 0,
  EVT_WARNING = 1,
  EVT_ERROR = 2,
  EVT_CRITICAL = 3,
  EVT_FILE = 4,
  EVT_READ = 5,
  EVT_WRITE = 6,
  EVT_UNKNOWN = 7,
  EVT_DEBUG = 8,
};

// A set of severities: bit n stands for severity n. A severity above 15 is in
// no set, not even AllSeverities.
using TSeveritySet = std::uint16_t;
inline constexpr TSeveritySet AllSeverities = 0x01FF;
// Every severity but EVT_DEBUG: the crash log's fixed filter, and what the
// progress window's views and session log show.
inline constexpr TSeveritySet NoDebugSeverities = 0x00FF;

constexpr bool InSeveritySet(TSeveritySet set, unsigned severity) {
  return severity <= 15 && (set & (1u << severity)) != 0;
}
constexpr TSeveritySet SeverityBit(TSeverity s) {
  return static_cast<unsigned>(s) <= 15 ? static_cast<TSeveritySet>(1u << s) : TSeveritySet{0};
}

// How the session log is written.
enum TLogFileMode : std::uint8_t {
  LFM_NORMAL = 0,         // the file is replaced
  LFM_DECORELOGFILE = 1,  // a new file whose name carries the date and time
  LFM_INCREMENTAL = 2,    // the session goes in front of the file's old lines
};

// "info", "warning", "error", "critical"; "misc" for every other value.
QString SeverityName(TSeverity s);

// The first and the last entry of every log.
inline constexpr char16_t kSessionStartedBanner[] =
    u"******************** Report session started ********************";
inline constexpr char16_t kSessionClosedBanner[] =
    u"******************** Report session closed *********************";

// A banner of 64 characters: 20 stars, the words between blanks, and stars
// to the end (at least one). The session banners above are
// SessionBanner("Report session started") and SessionBanner("Report
// session closed"); a translated wording keeps their form.
QString SessionBanner(const QString& words);

// One entry of the log. Time is set when the log adds the entry on its own
// thread; Sequence is the number of entries the log held before it, and
// orders entries of equal time.
struct TLoggedEvent {
  QString Text;
  TDateTime Time = 0;
  TSeverity Severity = EVT_INFO;
  std::int32_t Sequence = 0;

  QString SeverityName() const { return ::SeverityName(Severity); }

  // The entry as a line of a log file: date and time (DateTimeToStr in the
  // given locale), TAB, severity name, TAB, the text as it is (a text with
  // tabs or line breaks keeps them).
  QString FileLine(const QLocale& loc = QLocale()) const;
};

// Comparers: negative when a sorts before b, 0 when equal, positive after.
// Times compare as their difference truncated to whole milliseconds, so two
// entries less than a millisecond apart are ordered by Sequence alone.
int CompareEventsNewestFirst(const TLoggedEvent& a, const TLoggedEvent& b);    // order 0
int CompareEventsOldestFirst(const TLoggedEvent& a, const TLoggedEvent& b);    // order 1
int CompareEventsBySeverity(const TLoggedEvent& a, const TLoggedEvent& b);     // order 2
int CompareEventsBySeverityDesc(const TLoggedEvent& a, const TLoggedEvent& b); // order 3
// Order 4: texts as UTF-8, folding only A-Z/a-z; then Sequence, lower first.
int CompareEventsByText(const TLoggedEvent& a, const TLoggedEvent& b);

// Sorts by order 0..4; any other order leaves the list as it is. Stable in
// effect, since Sequence is unique within one log.
void SortEvents(QList<TLoggedEvent>& events, int order);
