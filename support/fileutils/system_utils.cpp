/*
 * Formats byte counts with five unit words held in a mutex-guarded global. FormatByteSize copies
 * the list once through ByteSizeUnits, so each call uses one consistent set even if
 * SetByteSizeUnits runs at the same time.
 */
#include "support/fileutils/system_utils.h"

#include <QLocale>

#include <cmath>
#include <mutex>

namespace {

std::mutex g_unitsGuard;
QStringList g_units{QStringLiteral("b."), QStringLiteral("Kb."), QStringLiteral("Mb."), QStringLiteral("Gb."),
                    QStringLiteral("Tb.")};

}  // namespace

void SetByteSizeUnits(const QStringList& words) {
  if (words.size() != 5) return;
  std::lock_guard lock(g_unitsGuard);
  g_units = words;
}

QStringList ByteSizeUnits() {
  std::lock_guard lock(g_unitsGuard);
  return g_units;
}

QString FormatByteSize(int64_t bytes) {
  const QStringList units = ByteSizeUnits();
  // Negating in unsigned arithmetic handles INT64_MIN without overflow and gives 2^63.
  const uint64_t magnitude = bytes < 0 ? uint64_t(0) - uint64_t(bytes) : uint64_t(bytes);
  const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
  // Not padded: a count padded to four places read "821  byte".
  if (magnitude < 1024) return sign + QString::number(magnitude) + u' ' + units[0];

  double value = double(magnitude) / 1024.0;
  int unit = 1;
  // Division stops at unit 4, so terabytes can stay at or above 1024: 2048 TiB shows as "2048
  // Tb.".
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  // Three significant digits would turn 999.5 .. 999.99 into "1e+03".
  if (value < 999.5) return sign + QLocale().toString(value, 'g', 3) + ' ' + units[unit];
  // 999.7 gives 1000, and 1023.5 gives 1024.
  const double whole = std::nearbyint(value);  // default rounding: halves to even
  return sign + QString::number(uint64_t(whole)) + ' ' + units[unit];
}
