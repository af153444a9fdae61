#include "support/CodePages.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

// Code pages by primary language (the low 10 bits of the identifier).
std::uint32_t PrimaryCodePage(std::uint32_t primary) {
  switch (primary) {
    case 0x01: case 0x20: case 0x29:  // Arabic, Urdu, Farsi
      return 1256;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x44:
      // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian, Kazakh, Tatar
      return 1251;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24:
      // Czech, Hungarian, Polish, Romanian, Croatian/Serbian (Latin), Slovak, Albanian, Slovenian
      return 1250;
    case 0x08:
      return 1253;  // Greek
    case 0x0D:
      return 1255;  // Hebrew
    case 0x11:
      return 932;  // Japanese
    case 0x12:
      return 949;  // Korean
    case 0x1E:
      return 874;  // Thai
    case 0x1F: case 0x2C: case 0x43:
      return 1254;  // Turkish, Azeri (Latin), Uzbek (Latin)
    case 0x25: case 0x26: case 0x27:
      return 1257;  // Estonian, Latvian, Lithuanian
    case 0x2A:
      return 1258;  // Vietnamese
    case 0x03: case 0x06: case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10: case 0x13:
    case 0x14: case 0x16: case 0x1D: case 0x21: case 0x2D: case 0x30: case 0x36: case 0x38: case 0x3E: case 0x41:
    case 0x56:
      // Catalan, Danish, German, English, Spanish, Finnish, French, Icelandic, Italian, Dutch, Norwegian,
      // Portuguese, Swedish, Indonesian, Basque, Sutu, Afrikaans, Faeroese, Malay, Swahili, Galician
      return 1252;
    default:
      // Unicode-only languages and unknown identifiers: the system's code page.
      return kUtf8CodePage;
  }
}

QByteArray IconvName(std::uint32_t codePage) {
  switch (codePage) {
    case kUtf8CodePage: return QByteArrayLiteral("UTF-8");
    case 1361: return QByteArrayLiteral("JOHAB");
    case 20127: return QByteArrayLiteral("ASCII");
    case 28591: return QByteArrayLiteral("ISO-8859-1");
    default: return QByteArrayLiteral("CP") + QByteArray::number(codePage);
  }
}

class Converter {
 public:
  Converter(const QByteArray& to, const QByteArray& from) : cd_(iconv_open(to.constData(), from.constData())) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; `onInvalid` is called for each unconvertible
  // input unit (of `unit` bytes) and returns false to give up.
  template <typename OnInvalid>
  bool Run(const char* in, std::size_t inLeft, std::size_t unit, QByteArray* out, OnInvalid onInvalid) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buf(inLeft * 4 + 16);
    auto* src = const_cast<char*>(in);
    while (true) {
      char* dst = buf.data();
      std::size_t dstLeft = buf.size();
      const std::size_t r = iconv(cd_, inLeft ? &src : nullptr, &inLeft, &dst, &dstLeft);
      out->append(buf.data(), qsizetype(buf.size() - dstLeft));
      if (r != static_cast<std::size_t>(-1)) {
        if (inLeft == 0) {
          // Flush any shift state.
          dst = buf.data();
          dstLeft = buf.size();
          iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
          out->append(buf.data(), qsizetype(buf.size() - dstLeft));
          return true;
        }
        continue;
      }
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut short at the end): skip one unit.
      if (!onInvalid(out)) return false;
      const std::size_t skip = std::min(unit, inLeft);
      src += skip;
      inLeft -= skip;
      if (inLeft == 0) return true;
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::uint32_t LanguageCodePage(std::uint32_t langId) {
  const std::uint32_t id = langId & 0xFFFF;
  switch (id) {
    case 0x0404: case 0x0C04: case 0x1404: return 950;  // Chinese: Taiwan, Hong Kong, Macau
    case 0x0804: case 0x1004: return 936;               // Chinese: PRC, Singapore
    case 0x082C: case 0x0843: case 0x0C1A: return 1251; // Azeri, Uzbek, Serbian in Cyrillic
    default: return PrimaryCodePage(id & 0x3FF);
  }
}

bool CodePageSupported(std::uint32_t codePage) {
  if (codePage == kUtf8CodePage) return true;
  Converter c("UTF-16LE", IconvName(codePage));
  return c.Ok();
}

std::optional<QString> CodePageToWide(const QByteArray& bytes, std::uint32_t codePage) {
  if (codePage == kUtf8CodePage) return QString::fromUtf8(bytes);
  Converter c("UTF-16LE", IconvName(codePage));
  if (!c.Ok()) return std::nullopt;
  QByteArray out;
  c.Run(bytes.constData(), std::size_t(bytes.size()), 1, &out, [](QByteArray* o) {
    o->append("\xFD\xFF", 2);  // U+FFFD little-endian
    return true;
  });
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()), out.size() / 2);
}

std::optional<QByteArray> WideToCodePage(const QString& text, std::uint32_t codePage, bool strict) {
  if (codePage == kUtf8CodePage) {
    // Unpaired surrogates cannot be written in UTF-8.
    bool clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
      else if (c.isSurrogate()) clean = false;
    }
    if (!clean && strict) return std::nullopt;
    return text.toUtf8();
  }
  Converter c(IconvName(codePage), "UTF-16LE");
  if (!c.Ok()) return std::nullopt;
  QByteArray out;
  const bool ok = c.Run(reinterpret_cast<const char*>(text.utf16()), std::size_t(text.size()) * 2, 2, &out,
                        [strict](QByteArray* o) {
                          if (strict) return false;
                          o->append('?');
                          return true;
                        });
  if (!ok) return std::nullopt;
  return out;
}

QString EncodeHexHint(const QString& text) {
  if (text.isEmpty()) return {};
  QString out = QStringLiteral("HEX:");
  static const char digits[] = "0123456789ABCDEF";
  for (QChar c : text) {
    const char16_t u = c.unicode();
    for (const unsigned b : {unsigned(u & 0xFF), unsigned(u >> 8)}) {
      out += QLatin1Char(digits[b >> 4]);
      out += QLatin1Char(digits[b & 15]);
    }
  }
  return out;
}
