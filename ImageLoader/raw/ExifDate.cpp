/*
 * Finds, checks, formats and encodes EXIF date-times. SplitExifDate runs one PCRE2 pattern over
 * the text and reads its six digit groups. It accepts them only when EncodeExifDateTime finds a
 * valid, non-zero date-time. ParseExifDate is that search followed by the encoding, and
 * FormatExifDateTime writes six numbers back as text.
 */
#include "ImageLoader/raw/ExifDate.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Compiled once; a compiled pattern may be shared by threads, match data may not.
pcre2_code* DatePattern() {
  // A local static is initialised once even with several threads; a pattern that fails to compile
  // leaves it null, which SplitExifDate treats as no match.
  static pcre2_code* const code = [] {
    static const char kPattern[] = R"((\d{4})[:-](\d{2})[:-](\d{2})\s(\d{2})[:](\d{2})[:](\d{2}))";
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                         nullptr);
  }();
  return code;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

}  // namespace

double EncodeExifDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  // Years are limited to the four digits the text form holds.
  if (Year < 1 || Year > 9999) return 0;
  const QDate date(Year, Month, Day);
  if (!date.isValid() || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59) return 0;
  // Whole days from 1899-12-30: 1900-01-01 is 2, and 2009-07-14 18:00 is 40008.75.
  const double days = double(QDate(1899, 12, 30).daysTo(date));
  const double time = (Hour * 3600 + Minute * 60 + Second) / 86400.0;
  // Before the epoch the fraction is subtracted: 1899-12-29 12:00 is −1.5, not −0.5.
  return days < 0 ? days - time : days + time;
}

bool SplitExifDate(QByteArrayView Text, int (&v)[6]) {
  pcre2_code* code = DatePattern();
  if (!code || Text.isEmpty()) return false;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!match) return false;
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(Text.data()), PCRE2_SIZE(Text.size()), 0, 0,
                             match.get(), nullptr);
  // The whole match and exactly six groups.
  if (rc != 7) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
  for (int g = 1; g <= 6; ++g) {
    int n = 0;
    // Without a UTF flag \d matches only ASCII digits, so subtracting '0' yields each digit; at
    // most four digits keep n small.
    for (PCRE2_SIZE i = ov[2 * g]; i < ov[2 * g + 1]; ++i) n = n * 10 + (Text[qsizetype(i)] - '0');
    v[g - 1] = n;
  }
  if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0) return false;
  // A date-time that encodes to exactly 0, 1899-12-30 00:00:00, is also rejected.
  return EncodeExifDateTime(v[0], v[1], v[2], v[3], v[4], v[5]) != 0;
}

double ParseExifDate(QByteArrayView Text) {
  int v[6];
  if (!SplitExifDate(Text, v)) return 0;
  return EncodeExifDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

QByteArray FormatExifDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", Year, Month, Day, Hour, Minute,
                              Second);
  // snprintf answers the length it would have written; the clamp keeps the text within the array
  // should large values widen the usual 19 characters.
  return QByteArray(text, n < 0 ? 0 : std::min<int>(n, int(sizeof text) - 1));
}
