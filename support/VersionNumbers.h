#pragma once
// Version numbers as the system stores and compares them.
//
// A packed version is one 32-bit number: major in bits 24-31 (0-255), minor
// in 16-23 (0-255), release in 10-15 (0-63), build in 0-9 (0-1023). Its text
// form is the four parts in decimal joined by dots: "1.2.3.4".
#include <QString>

#include <cstdint>

using TPackedVersion = std::uint32_t;

// Reads up to four parts from a version text. A part ends at '.' or ',' or at
// the end of the text; other characters are skipped without ending a part
// ("1.2.3.4 Build 5" reads the last part as 45); an empty part is 0; a part
// above the 32-bit integer range counts as 0; each part keeps only its low
// bits ("300.1.70.2000" packs as 44.1.6.976).
TPackedVersion VersionStrToInt(const QString& s);

// "major.minor.release.build".
QString VersionIntToStr(TPackedVersion v);

// A packed version written as hexadecimal digits (the update control file's
// form): an unreadable text is 0.
TPackedVersion VersionHexToInt(const QString& hex);

// Compares two version texts group by group: runs of digits separated by any
// other character (blanks inside a group are dropped, a group holding a tab
// or above the 32-bit integer range counts as 0, a missing group is 0).
// Positive when a is the newer version, negative when b is, 0 when equal:
// "1.2" equals "1.2.0", "1.10" is newer than "1.9".
int CompareVersions(const QString& a, const QString& b);

// A tolerant text-to-number conversion for version texts: "1.5" -> 1.5,
// "1,5" -> 1.5, "1.2.3.4" -> 1.234, "2.10 Build 5" -> 2.105, "abc" -> 0.
// Text that yields no number, or one out of the double range, gives 0.
double StrToFloatLoose(const QString& s);
