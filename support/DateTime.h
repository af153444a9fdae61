#pragma once
// Points in time as the log and the estimator keep them, and their text.
//
// TDateTime is a double: whole days since 30 December 1899, local time, the
// fraction being the time of day. It keeps the arithmetic of the estimator
// and the event comparers exact to the rules they were written for
// (thresholds as fractions of a day, differences truncated to milliseconds).
#include <QDateTime>
#include <QLocale>
#include <QString>

using TDateTime = double;

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kSecondsPerDay = 86400.0;

// The current local time.
TDateTime NowDateTime();

TDateTime ToDateTime(const QDateTime& local);
// Millisecond precision; a negative value counts its whole days backwards
// and its fraction forwards, as the day count convention has it.
QDateTime FromDateTime(TDateTime t);

// The locale's date and time forms that the formats below call by name:
// short and long date, short time, and the long time without a time zone.
QString ShortDateText(const QDate& d, const QLocale& loc);
QString LongTimeText(const QTime& t, const QLocale& loc);

// Delphi date-time format: d dd ddd dddd ddddd (short date) dddddd (long
// date), m mm mmm mmmm (minutes right after an h specifier), yy yyyy, h hh,
// n nn, s ss, z zzz, t (short time), tt (long time), c (short date and long
// time; no time at midnight), am/pm a/p ampm (12-hour clock), '/' and ':'
// (the locale's separators), "..." and '...' literal text. Letters are
// case-insensitive; anything else is copied.
QString FormatDelphiDateTime(const QString& format, TDateTime t, const QLocale& loc = QLocale());

// Short date, a blank and the long time; the time is left out when the time
// of day is exactly midnight.
QString DateTimeToStr(TDateTime t, const QLocale& loc = QLocale());
