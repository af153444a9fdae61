/*
 * Converts between QDateTime and the day-count TDateTime and turns TDateTime values into text.
 * ToDateTime and FromDateTime move between the two forms. ShortDateText and LongTimeText read the
 * locale's patterns through a per-thread cache, and DateTimeToStr and FormatDelphiDateTime build
 * on them. FormatDelphiDateTime walks its format once, left to right, turning each run of one
 * letter into a date or time field. It remembers the last field letter, so an "m" after "h" means
 * minutes.
 */
#include "support/DateTime.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Day zero of TDateTime: 1900-01-01 00:00 is 2.0.
const QDate kEpoch(1899, 12, 30);

// rightJustified does not truncate by default, so a number wider than `width` stays whole: year
// 12345 at width 4 prints "12345".
QString Pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// The first separator character of a locale pattern, e.g. '/' of "dd/MM/yyyy".
QString SeparatorOf(const QString& pattern, QChar fallback) {
  // Each apostrophe toggles `quoted`, so literal text inside quotes is skipped. A pattern with no
  // separator outside quotes, such as "d MMMM yyyy", yields the fallback.
  bool quoted = false;
  for (QChar c : pattern) {
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      continue;
    }
    if (!quoted && !c.isLetter() && !c.isSpace()) return QString(c);
  }
  return QString(fallback);
}

// The locale's short date and long time patterns, worked out once per
// locale and thread: every log line needs them.
struct Patterns {
  QLocale locale;
  QString shortDate;
  QString longTime;
};

const Patterns& PatternsOf(const QLocale& loc) {
  // The cache starts with an empty shortDate, so the first call on a thread always fills it. Later
  // calls refill it only for another locale, and its contents change when that happens.
  thread_local Patterns cache{QLocale::c(), QString(), QString()};
  if (cache.shortDate.isEmpty() || !(cache.locale == loc)) {
    cache.locale = loc;
    cache.shortDate = loc.dateFormat(QLocale::ShortFormat);
    // Qt's long time names the time zone ("HH:mm:ss t", "H:mm:ss (t)"); the
    // log's time has none.
    QString f = loc.timeFormat(QLocale::LongFormat);
    // Removes the zone letters together with a leading blank and one bracket on either side:
    // "HH:mm:ss t" becomes "HH:mm:ss" and "H:mm:ss (t)" becomes "H:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*[(\\[]?t+[)\\]]?"));
    f.remove(zone);
    cache.longTime = f.trimmed();
  }
  return cache;
}

}  // namespace

TDateTime ToDateTime(const QDateTime& local) {
  // Converts to local time first, so a UTC or offset input gives the local wall clock. Example:
  // 1900-01-01 18:00 is 2 + 64800000 / 86400000 = 2.75.
  const QDateTime l = local.toLocalTime();
  return static_cast<double>(kEpoch.daysTo(l.date())) + l.time().msecsSinceStartOfDay() / kMsPerDay;
}

TDateTime NowDateTime() { return ToDateTime(QDateTime::currentDateTime()); }

QDateTime FromDateTime(TDateTime t) {
  // Beyond +-10 million days (27,000 years) no date makes sense; the bound
  // also keeps the conversions below defined.
  if (!std::isfinite(t) || std::fabs(t) > 1e7) return QDateTime(kEpoch, QTime(0, 0));
  // trunc rounds toward zero and the fraction is taken by magnitude, so -1.25 gives day -1
  // (1899-12-29) at 06:00, running forwards.
  double whole = std::trunc(t);
  long long ms = std::llround(std::fabs(t - whole) * kMsPerDay);
  // llround can reach a whole day (a fraction of 0.9999999999), which QTime cannot hold. That case
  // becomes midnight, with the day moved one further from zero.
  if (ms >= static_cast<long long>(kMsPerDay)) {
    ms = 0;
    whole += t < 0 ? -1 : 1;
  }
  return QDateTime(kEpoch.addDays(static_cast<qint64>(whole)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QString ShortDateText(const QDate& d, const QLocale& loc) { return loc.toString(d, PatternsOf(loc).shortDate); }

QString LongTimeText(const QTime& t, const QLocale& loc) { return loc.toString(t, PatternsOf(loc).longTime); }

QString DateTimeToStr(TDateTime t, const QLocale& loc) {
  const QDateTime dt = FromDateTime(t);
  QString s = ShortDateText(dt.date(), loc);
  // Only an exact midnight drops the time: 2.0 prints the date alone, and 2.75 adds a blank and
  // 18:00:00 in the long time form.
  if (dt.time().msecsSinceStartOfDay() != 0) s += QLatin1Char(' ') + LongTimeText(dt.time(), loc);
  return s;
}

QString FormatDelphiDateTime(const QString& format, TDateTime t, const QLocale& loc) {
  const QDateTime dt = FromDateTime(t);
  const QDate date = dt.date();
  const QTime time = dt.time();
  const QString lower = format.toLower();
  // Decided over the whole format before the loop, so an "h" that comes before "am/pm" already
  // uses the 12-hour clock. Example: 13:05 with "h:nn am/pm" gives "1:05 pm", given a ':' time
  // separator.
  const bool twelveHour = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
                          lower.contains(QLatin1String("ampm"));
  QString out;
  QChar lastToken;  // the last date-time letter, for "h...m" minutes
  const qsizetype n = format.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = format.at(i);
    const QChar lc = c.toLower();
    // The quote characters themselves are dropped. An unterminated quote copies the rest of the
    // format.
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      qsizetype end = format.indexOf(c, i + 1);
      if (end < 0) end = n;
      out += QStringView(format).mid(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // An 'a' that starts none of the three forms falls through to the run switch, and the default
    // case copies it.
    if (lc == QLatin1Char('a')) {
      const QStringView rest = QStringView(format).mid(i);
      const bool pm = time.hour() >= 12;
      if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
        const QString word = pm ? QStringLiteral("pm") : QStringLiteral("am");
        // Only the first letter sets the case: "AM/PM" and "Am/pm" give "PM", while "am/PM" gives
        // "pm".
        out += rest.at(0).isUpper() ? word.toUpper() : word;
        i += 5;
        continue;
      }
      if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
        const QChar ch = QLatin1Char(pm ? 'p' : 'a');
        out += rest.at(0).isUpper() ? ch.toUpper() : ch;
        i += 3;
        continue;
      }
      if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
        out += pm ? loc.pmText() : loc.amText();
        i += 4;
        continue;
      }
    }
    // A run of the same letter (case-insensitive).
    qsizetype run = 1;
    while (i + run < n && format.at(i + run).toLower() == lc) ++run;
    switch (lc.unicode()) {
      // Only one 'c' is consumed at a time, so "cc" prints the date and time twice.
      case 'c':
        out += DateTimeToStr(t, loc);
        i += 1;
        continue;
      case 'd':
        if (run == 1) out += QString::number(date.day());
        else if (run == 2) out += Pad(date.day(), 2);
        else if (run == 3) out += loc.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        else if (run == 4) out += loc.dayName(date.dayOfWeek(), QLocale::LongFormat);
        else if (run == 5) out += ShortDateText(date, loc);
        else out += loc.toString(date, QLocale::LongFormat);
        // At most six letters are consumed. "ddddddd" gives the long date followed by the day
        // number from the leftover "d".
        i += qMin<qsizetype>(run, 6);
        lastToken = QLatin1Char('d');
        continue;
      case 'm':
        // lastToken survives separators and literal text, so the "mm" of "hh:mm" is minutes. "mmm"
        // after h is still a month name.
        if (lastToken == QLatin1Char('h') && run <= 2) {
          out += run == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
          i += run;
        } else {
          if (run == 1) out += QString::number(date.month());
          else if (run == 2) out += Pad(date.month(), 2);
          else if (run == 3) out += loc.monthName(date.month(), QLocale::ShortFormat);
          else out += loc.monthName(date.month(), QLocale::LongFormat);
          // A run past four consumes four letters. The leftover starts a new run, which reads as a
          // month again because lastToken is then 'm'.
          i += qMin<qsizetype>(run, 4);
        }
        lastToken = QLatin1Char('m');
        continue;
      case 'y':
        // The whole run is consumed, so "yyy" also prints four digits. Year 2024 gives "24" or
        // "2024", and year 5 gives "05" or "0005".
        out += run <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
        i += run;
        lastToken = QLatin1Char('y');
        continue;
      case 'h': {
        int h = time.hour();
        // On the 12-hour clock both 00:30 and 12:30 show hour 12.
        if (twelveHour) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += run == 1 ? QString::number(h) : Pad(h, 2);
        i += qMin<qsizetype>(run, 2);
        lastToken = QLatin1Char('h');
        continue;
      }
      case 'n':
        out += run == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
        i += qMin<qsizetype>(run, 2);
        lastToken = QLatin1Char('n');
        continue;
      case 's':
        out += run == 1 ? QString::number(time.second()) : Pad(time.second(), 2);
        i += qMin<qsizetype>(run, 2);
        lastToken = QLatin1Char('s');
        continue;
      case 'z':
        // "z" and "zz" are not padded, while "zzz" pads to three digits: 7 ms gives "7" or "007".
        out += run < 3 ? QString::number(time.msec()) : Pad(time.msec(), 3);
        i += qMin<qsizetype>(run, 3);
        lastToken = QLatin1Char('z');
        continue;
      case 't':
        out += run == 1 ? loc.toString(time, QLocale::ShortFormat) : LongTimeText(time, loc);
        i += qMin<qsizetype>(run, 2);
        lastToken = QLatin1Char('t');
        continue;
      case '/':
        // Each '/' or ':' looks its separator up afresh, outside the pattern cache.
        out += SeparatorOf(loc.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
        i += 1;
        continue;
      case ':':
        out += SeparatorOf(loc.timeFormat(QLocale::LongFormat), QLatin1Char(':'));
        i += 1;
        continue;
      default:
        // Any other character is copied one at a time, including letters with no meaning here.
        out += c;
        i += 1;
        continue;
    }
  }
  return out;
}
