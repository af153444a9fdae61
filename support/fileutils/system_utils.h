#pragma once
// Small system services: the text of a byte count for the user, and whether
// the system is of the old Windows 9x family (never, here).
#include <QString>
#include <QStringList>

#include <cstdint>

// Always false: kept so code shaped for both system families reads the same.
inline constexpr bool IsWin9x = false;

// The text of a byte count:
// - below 1024: the count, a blank, the bytes word ("512 b.");
// - else the count in the largest unit up to terabytes (dividing by 1024)
//   that leaves it below 1024 (terabytes are never divided further):
//   below 999.5 with three significant digits and the user's decimal
//   separator ("1.5 Kb."), from 999.5 on as a whole number, halves rounded
//   to the even neighbour ("1000 Kb.", "1024 Kb.").
// A negative count gets a minus sign before the text of its size.
// Thread-safe.
QString FormatByteSize(int64_t bytes);

// The five unit words, in order bytes, kilobytes, megabytes, gigabytes,
// terabytes. Initially "b.", "Kb.", "Mb.", "Gb.", "Tb."; the main window puts
// its translated words here. A list of another length is ignored.
void SetByteSizeUnits(const QStringList& words);
QStringList ByteSizeUnits();
