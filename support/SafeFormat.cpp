/*
 * Formats text from a printf-like pattern and a QVariantList, and yields nothing when the pattern
 * is malformed or an argument is missing or of the wrong kind. Formatter walks the pattern once:
 * Run copies literal text and hands each '%' to Specifier, which parses the index, '-', width and
 * precision; Convert then fetches the argument through Arg and renders it by type letter. With
 * RecordKinds set, the same walk takes placeholders instead of real arguments and writes one kind
 * letter per argument number, which FormatsCompatible compares between two patterns.
 * SafeWideFormat falls back to the pattern itself when formatting fails.
 */
#include "support/SafeFormat.h"

#include "support/FloatText.h"

#include <QMetaType>

#include <cstdint>
#include <optional>

namespace {

// One integer argument with the width and signedness it was passed with, so
// that %u and %x can show a negative value as Delphi does (two's complement
// of the argument's own width).
struct IntArg {
  bool wide = false;      // 64-bit argument
  bool isUnsigned = false;
  // s holds signed arguments and u unsigned ones; only the one matching isUnsigned is set.
  qint64 s = 0;
  quint64 u = 0;
};

// Char and SChar count as small signed integers, not text; any other type, including bool and
// double, gives nothing.
std::optional<IntArg> AsInt(const QVariant& v) {
  IntArg a;
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
      a.s = v.toInt();
      return a;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
      a.isUnsigned = true;
      a.u = v.toUInt();
      return a;
    case QMetaType::LongLong:
    case QMetaType::Long:
      a.wide = true;
      a.s = v.toLongLong();
      return a;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
      a.wide = true;
      a.isUnsigned = true;
      a.u = v.toULongLong();
      return a;
    default:
      return std::nullopt;
  }
}

std::optional<double> AsFloat(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return v.toDouble();
    default:
      break;
  }
  // Integer arguments are accepted for float specifiers and converted to double, which can round
  // values above 2^53.
  if (auto i = AsInt(v)) return i->isUnsigned ? static_cast<double>(i->u) : static_cast<double>(i->s);
  return std::nullopt;
}

std::optional<QString> AsText(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::QString:
      return v.toString();
    case QMetaType::QByteArray:
      // Byte arrays are decoded as UTF-8.
      return QString::fromUtf8(v.toByteArray());
    case QMetaType::QChar:
      return QString(v.toChar());
    default:
      return std::nullopt;
  }
}

std::optional<quint64> AsPointer(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::VoidStar:
      return static_cast<quint64>(reinterpret_cast<quintptr>(v.value<void*>()));
    // A nullptr argument prints as address 0.
    case QMetaType::Nullptr:
      return 0;
    default:
      return std::nullopt;
  }
}

// The value as a 64-bit two's complement word of the argument's own width.
quint64 UnsignedBits(const IntArg& a) {
  if (a.isUnsigned) return a.u;
  if (a.wide) return static_cast<quint64>(a.s);
  // A 32-bit signed value keeps only its low 32 bits: -1 becomes 4294967295, or FFFFFFFF in hex.
  return static_cast<quint32>(static_cast<qint32>(a.s));
}

// A negative minDigits (no precision) adds nothing; "42" padded to 5 gives "00042".
QString ZeroPadDigits(QString digits, int minDigits) {
  if (digits.size() < minDigits) digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
  return digits;
}

class Formatter {
 public:
  Formatter(const QString& fmt, const QVariantList& args, const QLocale& loc)
      : fmt_(fmt), args_(args), loc_(loc) {}

  // Instead of formatting, notes which kind of argument each number takes.
  void RecordKinds(QString* kinds) { kinds_ = kinds; }

  std::optional<QString> Run() {
    QString out;
    out.reserve(fmt_.size() + 16);
    const qsizetype n = fmt_.size();
    qsizetype i = 0;
    while (i < n) {
      // Text between specifiers is copied unchanged; a '%' that does not start a valid specifier
      // makes the whole result nothing.
      const qsizetype pct = fmt_.indexOf(QLatin1Char('%'), i);
      if (pct < 0) {
        out += QStringView(fmt_).mid(i);
        break;
      }
      out += QStringView(fmt_).mid(i, pct - i);
      pos_ = pct + 1;
      auto field = Specifier();
      if (!field) return std::nullopt;
      out += *field;
      i = pos_;
    }
    return out;
  }

 private:
  bool AtEnd() const { return pos_ >= fmt_.size(); }
  QChar Cur() const { return fmt_.at(pos_); }

  // Reads digits or '*' into *value; leaves *value at -1 when there are none.
  bool ReadNumber(int* value) {
    *value = -1;
    if (AtEnd()) return false;
    if (Cur() == QLatin1Char('*')) {
      ++pos_;
      const QVariant* arg = Arg('i');
      if (!arg) return false;
      auto i = AsInt(*arg);
      if (!i) return false;
      // Values are clamped just above kMaxFormatField, so a huge '*' width is refused by the limit
      // check in Specifier instead of overflowing int.
      const qint64 v = i->isUnsigned ? static_cast<qint64>(qMin<quint64>(i->u, kMaxFormatField + 1ULL)) : i->s;
      // A negative '*' width means left alignment, as in C.
      if (v < 0) {
        starNegative_ = true;
        *value = static_cast<int>(qMin<qint64>(-v, kMaxFormatField + 1LL));
      } else {
        *value = static_cast<int>(qMin<qint64>(v, kMaxFormatField + 1LL));
      }
      return true;
    }
    qint64 v = -1;
    while (!AtEnd() && Cur() >= QLatin1Char('0') && Cur() <= QLatin1Char('9')) {
      if (v < 0) v = 0;
      // Clamping at 2^31 inside the loop stops overflow on long digit runs; the value is then
      // capped at INT32_MAX.
      v = qMin<qint64>(v * 10 + (Cur().unicode() - '0'), 1LL << 31);
      ++pos_;
    }
    if (v >= 0) *value = static_cast<int>(qMin<qint64>(v, INT32_MAX));
    // Returns false when the digits run to the end of the pattern, since a type letter must still
    // follow.
    return !AtEnd();
  }

  // The argument for a '*' or a type letter: at the explicit index when one
  // was given (which then moves on), else the next in turn.
  const QVariant* NextArg() {
    qsizetype k;
    // An explicit index moves on within the specifier and sets where later plain specifiers
    // continue: "%1:*d" takes argument 1 as width and 2 as value, and a following "%d" takes 3.
    if (index_ >= 0) {
      k = index_;
      ++index_;
    } else {
      k = argPos_;
    }
    argPos_ = k + 1;
    if (k < 0 || k >= args_.size()) return nullptr;
    return &args_.at(k);
  }

  // The argument for a specifier of this kind ('i' integer, 's' text, 'f'
  // float, 'p' pointer). While recording kinds: a stand-in of that kind, or
  // nothing when the number is taken as another kind too.
  const QVariant* Arg(char kind) {
    // Recording follows the same index rules as NextArg but never reads args_.
    if (!kinds_) return NextArg();
    const qsizetype k = index_ >= 0 ? index_++ : argPos_;
    argPos_ = k + 1;
    // Numbers beyond kMaxRecordedArgs are refused, so a huge index cannot grow the kinds text
    // without bound.
    if (k < 0 || k >= kMaxRecordedArgs) return nullptr;
    if (kinds_->size() <= k) kinds_->resize(k + 1, QLatin1Char('-'));
    QChar& slot = (*kinds_)[k];
    // '-' marks an unused number; one number used as two kinds ends the run, so such a pattern
    // gets no kind list.
    if (slot != QLatin1Char('-') && slot != QLatin1Char(kind)) return nullptr;
    slot = QLatin1Char(kind);
    static const QVariant anInt(0), aText{QString()}, aFloat(0.0), aPointer{QVariant::fromValue<void*>(nullptr)};
    switch (kind) {
      case 'i': return &anInt;
      case 's': return &aText;
      case 'f': return &aFloat;
      default: return &aPointer;
    }
  }

  std::optional<QString> Specifier() {
    if (AtEnd()) return std::nullopt;  // lone '%' at the end
    if (Cur() == QLatin1Char('%')) {
      ++pos_;
      return QStringLiteral("%");
    }
    // The index and the negative-star flag are reset for each specifier.
    index_ = -1;
    starNegative_ = false;
    int value = -1;
    // Index: "n:" (a bare ':' means index 0).
    if (Cur() == QLatin1Char(':')) {
      value = 0;
    } else if (!ReadNumber(&value)) {
      return std::nullopt;
    }
    if (!AtEnd() && Cur() == QLatin1Char(':')) {
      if (value < 0) return std::nullopt;
      index_ = value;
      value = -1;
      ++pos_;
    }
    bool left = false;
    if (!AtEnd() && Cur() == QLatin1Char('-')) {
      left = true;
      ++pos_;
    }
    // Without an index, the number already read is the width; otherwise the width is read after
    // the '-'.
    int width = value;
    if (width < 0 && !ReadNumber(&width)) return std::nullopt;
    // A negative '*' width also forces left alignment.
    if (starNegative_) left = true;
    int prec = -1;
    if (!AtEnd() && Cur() == QLatin1Char('.')) {
      ++pos_;
      starNegative_ = false;
      // A '.' followed by no digits gives precision 0.
      if (!ReadNumber(&prec)) return std::nullopt;
      if (starNegative_) prec = -1;  // a negative '*' precision counts as none
      else if (prec < 0) prec = 0;
    }
    if (AtEnd()) return std::nullopt;
    // Oversized widths and precisions are refused rather than padded.
    if (width > kMaxFormatField || prec > kMaxFormatField) return std::nullopt;
    // Type letters are case-insensitive.
    const QChar type = Cur().toUpper();
    ++pos_;

    auto text = Convert(type, prec);
    if (!text) return std::nullopt;
    // The width only pads with spaces and never truncates.
    if (width > text->size()) {
      const QString pad(width - text->size(), QLatin1Char(' '));
      return left ? *text + pad : pad + *text;
    }
    return text;
  }

  std::optional<QString> Convert(QChar type, int prec) {
    const QVariant* arg = nullptr;
    switch (type.unicode()) {
      case 'D': {
        if (!(arg = Arg('i'))) return std::nullopt;
        auto a = AsInt(*arg);
        if (!a) return std::nullopt;
        if (a->isUnsigned) return ZeroPadDigits(QString::number(a->u), prec);
        const bool neg = a->s < 0;
        // The magnitude is taken as unsigned, so the most negative 64-bit value negates without
        // overflow; zeros go after the sign, so -5 with precision 3 gives -005.
        const quint64 mag = neg ? 0 - static_cast<quint64>(a->s) : static_cast<quint64>(a->s);
        QString digits = ZeroPadDigits(QString::number(mag), prec);
        return neg ? QLatin1Char('-') + digits : digits;
      }
      case 'U': {
        if (!(arg = Arg('i'))) return std::nullopt;
        auto a = AsInt(*arg);
        if (!a) return std::nullopt;
        // Signed arguments show the two's complement bits of their own width.
        return ZeroPadDigits(QString::number(UnsignedBits(*a)), prec);
      }
      case 'X': {
        if (!(arg = Arg('i'))) return std::nullopt;
        auto a = AsInt(*arg);
        if (!a) return std::nullopt;
        return ZeroPadDigits(QString::number(UnsignedBits(*a), 16).toUpper(), prec);
      }
      case 'S': {
        if (!(arg = Arg('s'))) return std::nullopt;
        auto s = AsText(*arg);
        if (!s) return std::nullopt;
        if (prec >= 0 && s->size() > prec) {
          qsizetype cut = prec;
          // Never leave half of a surrogate pair behind.
          if (cut > 0 && s->at(cut - 1).isHighSurrogate()) --cut;
          s->truncate(cut);
        }
        return s;
      }
      case 'P': {
        if (!(arg = Arg('p'))) return std::nullopt;
        auto p = AsPointer(*arg);
        if (!p) return std::nullopt;
        // Pointers are padded to two hex digits per byte of a pointer.
        return ZeroPadDigits(QString::number(*p, 16).toUpper(), static_cast<int>(sizeof(void*) * 2));
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        if (!(arg = Arg('f'))) return std::nullopt;
        auto v = AsFloat(*arg);
        if (!v) return std::nullopt;
        switch (type.unicode()) {
          // Without a precision, E and G use 15 significant digits, and F and N use 2 decimals.
          case 'E': return FloatToText(*v, FloatFormat::Exponent, prec < 0 ? 15 : prec, 3, loc_);
          case 'F': return FloatToText(*v, FloatFormat::Fixed, 0, prec < 0 ? 2 : prec, loc_);
          case 'G': return FloatToText(*v, FloatFormat::General, prec < 0 ? 15 : prec, 3, loc_);
          case 'N': return FloatToText(*v, FloatFormat::Number, 0, prec < 0 ? 2 : prec, loc_);
          // M uses the locale's currency format, where a precision of -1 selects the locale's
          // default decimals.
          default: return loc_.toCurrencyString(*v, QString(), prec);
        }
      }
      default:
        return std::nullopt;
    }
  }

  // Held by reference, so a Formatter must not outlive the pattern, arguments and locale it was
  // built with.
  const QString& fmt_;
  const QVariantList& args_;
  const QLocale& loc_;
  qsizetype pos_ = 0;
  // The argument for a specifier without an index; every fetch moves it.
  qsizetype argPos_ = 0;
  // The explicit index of the current specifier, -1 when there is none; it advances after each use
  // within that specifier.
  qsizetype index_ = -1;
  // Set by a negative '*' value; Specifier reads it after the width and after the precision.
  bool starNegative_ = false;
  // When non-null, Arg records kinds instead of reading arguments.
  QString* kinds_ = nullptr;
};

}  // namespace

// Runs with no arguments in the C locale; "%d %s" gives "is", and a malformed pattern or a number
// used as two kinds gives nothing.
std::optional<QString> FormatArgumentKinds(const QString& format) {
  QString kinds;
  const QVariantList none;
  const QLocale c = QLocale::c();
  Formatter f(format, none, c);
  f.RecordKinds(&kinds);
  if (!f.Run()) return std::nullopt;
  return kinds;
}

bool FormatsCompatible(const QString& original, const QString& translated) {
  // Texts without a specifier are shown as they are.
  if (!original.contains(QLatin1Char('%'))) return true;
  const auto want = FormatArgumentKinds(original);
  // An original that cannot be parsed imposes nothing, so any translation is accepted.
  if (!want) return true;
  const auto got = FormatArgumentKinds(translated);
  // Every argument number must keep its kind: "%1:s %0:d" gives "is", as "%d %s" does, so the two
  // pass.
  return got && *got == *want;
}

QString SafeWideFormat(const QString& format, const QVariantList& args, const QLocale& locale, bool* ok) {
  auto r = Formatter(format, args, locale).Run();
  if (ok) *ok = r.has_value();
  // On failure the unformatted pattern is returned, so the text is still shown.
  return r ? *r : format;
}

QString SafeWideFormat(const QString& format, const QVariantList& args, const QLocale& locale) {
  return SafeWideFormat(format, args, locale, nullptr);
}

QString SafeWideFormat(const QString& format, const QVariantList& args) {
  // Uses the default QLocale.
  return SafeWideFormat(format, args, QLocale(), nullptr);
}
