#pragma once
// EXIF date texts ("2009:07:14 18:30:05") and date-time values (double: days
// since 30 December 1899, the fraction being the time of day).
#include <QByteArray>
#include <QByteArrayView>

// The first date in Text of the form YYYY:MM:DD HH:NN:SS (the date's
// separators may also be "-"; any white-space character between date and
// time), found anywhere in the text. 0 when there is none, when all six
// numbers are 0 (the "unknown date" of cameras) or when they do not make a
// valid date and time (month 13, day 32, hour 24, year 0 ...).
double ParseExifDate(QByteArrayView Text);

// The same search, answering the six numbers (year, month, day, hour,
// minute, second) of a date that ParseExifDate would accept.
bool SplitExifDate(QByteArrayView Text, int (&Fields)[6]);

// The EXIF date-time text "YYYY:MM:DD HH:NN:SS", zero-padded, as the EXIF
// DateTime tags hold it (without its terminating zero byte).
QByteArray FormatExifDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);

// The date-time value of a date and time, as the system's date arithmetic
// counts it (before 1899-12-30 the whole days count backwards and the time
// of day forwards). 0 for an invalid date or time.
double EncodeExifDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);
