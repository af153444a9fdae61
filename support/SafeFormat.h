#pragma once
// The one formatter for every text that may come from a language pack.
//
// Translated texts are data, not code: they are never handed to printf. They
// go through SafeWideFormat, a checked formatter with the Delphi Format
// syntax that the language packs were written against:
//
//   %[index:][-][width][.precision]type        %% is a literal '%'
//
//   d  signed integer; precision = minimum digits ("%.3d" of 5 -> "005")
//   u  unsigned integer; a negative 32-bit int shows as its 32-bit
//      unsigned value (-1 -> 4294967295), a negative 64-bit one as 64-bit
//   x  hexadecimal, upper-case digits; precision = minimum digits
//      ("%.4x" of 1036 -> "040C"); negative numbers as for u
//   s  text; precision = maximum characters ("%.3s" of "abcdef" -> "abc")
//   f  fixed, precision = decimals (default 2)
//   n  like f, with the locale's thousands separators
//   e  scientific "d.ddd...E+ddd", precision = significant digits (def. 15)
//   g  general: the shortest of fixed and scientific, precision =
//      significant digits (default 15), trailing zeros removed
//      ("%.3g" of 1.5 -> "1.5", of 123.456 -> "123")
//   m  money, the locale's currency form; precision = decimals
//   p  pointer, as upper-case hexadecimal of the pointer's width
//
// "index:" picks the argument by its 0-based number; specifiers after it
// continue with the next argument ("%1:s %0:s %s" takes 1, 0, 1). width
// pads with blanks on the left, or on the right after '-'. width, precision
// and index may be '*', taking an integer argument. Type letters are
// accepted in either case. Floats use the decimal point of the locale given
// (default: QLocale(), the program's default locale); ties round away from
// zero.
//
// Arguments are QVariants:
//   d u x   int, uint, qint64/long, quint64/ulong, short, ushort, char types
//   s       QString, QByteArray (UTF-8), QChar, const char* (becomes QString)
//   f n e g m   double, float, and every integer type above
//   p       void* (QVariant::fromValue(ptr))
//
// Failure: a missing argument, an argument of the wrong kind (a text for
// %d, a float for %d, a number for %s, a bool for anything), an unknown
// type letter, a lone '%' at the end, or a width or precision above
// kMaxFormatField: the result is the format text itself, unchanged. Nothing
// is read outside the argument list and nothing throws, so a faulty
// translation shows its raw text instead of garbage or a crash.
//
// Thread-safe: pure function of its inputs (and of the default locale when
// no locale is passed).
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Widths and precisions above this are refused (the format comes back
// unchanged), so a hostile "%999999999d" cannot allocate gigabytes.
inline constexpr int kMaxFormatField = 1024;

// The arguments a format takes, by argument number: 'i' an integer (d, u, x
// and every '*'), 's' a text, 'f' a float (e, f, g, n, m), 'p' a pointer,
// '-' a number no specifier takes ("%1:s" -> "-s"). Nothing when the format
// is not valid, takes one number as two kinds, or numbers an argument at or
// above kMaxRecordedArgs.
inline constexpr int kMaxRecordedArgs = 64;
std::optional<QString> FormatArgumentKinds(const QString& format);

// Whether a translation of `original` may stand in for it: when the original
// is a valid format with a '%', the translation must be one that takes the
// same arguments (it may place them elsewhere, with "n:" indexes); a text
// without '%', or one that is no valid format, is shown as it is, so any
// text may translate it.
bool FormatsCompatible(const QString& original, const QString& translated);

// Formats; on any error returns `format` unchanged.
QString SafeWideFormat(const QString& format, const QVariantList& args);
QString SafeWideFormat(const QString& format, const QVariantList& args, const QLocale& locale);

// Same, but tells whether the format matched its arguments. On false, the
// result is `format` unchanged.
QString SafeWideFormat(const QString& format, const QVariantList& args, const QLocale& locale,
                       bool* ok);
