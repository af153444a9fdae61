/*
 * Turns the readable pack source into a TPackSource and renders flag descriptions into BMP images.
 * ParsePackSource reads line by line: "key: value" lines before the first section fill the header,
 * and inside a section caption, hint and line texts are collected, each of which the next "=>"
 * line may translate. Faults are collected as messages and parsing goes on, so one run reports
 * every bad line. Entries then turns each section into one pack entry whose texts all carry the
 * translated bit.
 */
#include "support/PackSource.h"

#include <QRegularExpression>

namespace {

// The flag image size, used both for the canton geometry and for every BMP header field below.
constexpr int kFlagWidth = 38;
constexpr int kFlagHeight = 26;

// Example: "a\sb\\" gives "a b\". A backslash at the very end, or an unknown escape such as "\x",
// rejects the whole text.
std::optional<QString> Unescape(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != u'\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i].unicode()) {
      case '\\': out += u'\\'; break;
      case 'n': out += u'\n'; break;
      case 't': out += u'\t'; break;
      case 's': out += u' '; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Exactly six hex digits and no prefix: "DD0000" gives 0xDD0000, with the first pair in bits 16 to
// 23.
std::optional<std::uint32_t> Rgb(const QString& s) {
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
  if (!hex.match(s).hasMatch()) return std::nullopt;
  return s.toUInt(nullptr, 16);
}

// Appends the lowest byte first, as the BMP header fields need.
void PutLe(QByteArray& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

const TPackSourceSection* TPackSource::Find(const QString& path) const {
  for (const TPackSourceSection& s : Sections)
    if (s.Path.compare(path, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

QList<TPackEntry> TPackSource::Entries() const {
  QList<TPackEntry> entries;
  for (const TPackSourceSection& s : Sections) {
    TPackEntry e;
    e.Path = s.Path;
    // k counts the kinds of text present; a section with a caption and lines but no hint gives
    // Type kPackIdNameBase + 2.
    int k = 0;
    if (s.Caption) {
      ++k;
      e.CaptionId = kPackIdCaption | kPackTranslatedBit;
      e.Caption = s.Caption->Text();
    }
    if (s.Hint) {
      ++k;
      e.HintId = kPackIdHint | kPackShowHintBit | kPackTranslatedBit;
      e.Hint = s.Hint->Text();
    }
    if (!s.Lines.isEmpty()) {
      ++k;
      e.StringsId = kPackIdStrings | kPackTranslatedBit;
      for (const TPackSourceText& t : s.Lines) e.Strings << t.Text();
    }
    e.Type = kPackIdNameBase + k;
    entries << e;
  }
  return entries;
}

bool ParsePackSource(const QString& text, TPackSource* source, QStringList* errors) {
  *source = TPackSource();
  source->Header.Revision = kPackRevision;
  errors->clear();
  const QStringList lines = text.split(u'\n');
  TPackSourceSection* section = nullptr;
  TPackSourceText* last = nullptr;  // the text a "=>" line may translate
  bool haveLanguage = false;
  auto fail = [&](int n, const QString& what) { *errors << QStringLiteral("line %1: %2").arg(n).arg(what); };

  for (int i = 0; i < lines.size(); ++i) {
    const int n = i + 1;
    QString line = lines[i];
    // Drops the carriage return of CRLF line ends before trimming.
    if (line.endsWith(u'\r')) line.chop(1);
    const QString trimmed = line.trimmed();
    // Blank and comment lines are skipped before last is cleared, so they may stand between a text
    // and its "=>".
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;

    if (trimmed.startsWith(QStringLiteral("=>"))) {
      // A second "=>" for the same text fails, because last is cleared after the first one.
      if (!last || last->HasTranslation) {
        fail(n, QStringLiteral("\"=>\" without a text to translate"));
        continue;
      }
      QString rest = trimmed.mid(2);
      // Only one space after "=>" is dropped: "=>  x" keeps a leading space.
      if (rest.startsWith(u' ')) rest.remove(0, 1);
      const auto t = Unescape(rest);
      if (!t) fail(n, QStringLiteral("a bad escape"));
      else {
        last->Translation = *t;
        last->HasTranslation = true;
      }
      last = nullptr;
      continue;
    }
    // Any other line ends the chance to translate the previous text.
    last = nullptr;

    if (trimmed.startsWith(u'[')) {
      // "[]" is too short; "[a]" is the shortest accepted section.
      if (!trimmed.endsWith(u']') || trimmed.size() < 3) {
        fail(n, QStringLiteral("a section is written [window] or [window.component]"));
        section = nullptr;
        continue;
      }
      // Blanks inside the brackets are dropped: "[ frmMain.lb ]" gives "frmMain.lb".
      const QString path = trimmed.mid(1, trimmed.size() - 2).trimmed();
      if (source->Find(path)) {
        fail(n, QStringLiteral("the section [%1] comes twice").arg(path));
        section = nullptr;
        continue;
      }
      source->Sections.push_back({path, n, std::nullopt, std::nullopt, {}});
      section = &source->Sections.back();
      continue;
    }

    if (!section) {
      const qsizetype colon = trimmed.indexOf(u':');
      // No colon (-1) and a leading colon (0, an empty key) are both refused.
      if (colon <= 0) {
        fail(n, QStringLiteral("expected \"key: value\" or a [section]"));
        continue;
      }
      // The key is lower-cased, so "Language:" and "language:" are the same key.
      const QString key = trimmed.left(colon).trimmed().toLower();
      const QString raw = trimmed.mid(colon + 1).trimmed();
      const auto value = Unescape(raw);
      if (!value) {
        fail(n, QStringLiteral("a bad escape"));
        continue;
      }
      TPackHeader& h = source->Header;
      bool ok = true;
      if (key == u"language") {
        // Base 0 follows C rules: "0x0407" reads as hex and "1031" as decimal; 0 and values above
        // 0xFFFF are refused.
        const uint id = value->toUInt(&ok, 0);
        ok = ok && id > 0 && id <= 0xFFFF;
        h.LangID = std::uint16_t(id);
        // Only the last language line counts; a bad one after a good one still leaves the source
        // without a language.
        haveLanguage = ok;
      } else if (key == u"variant") {
        const uint v = value->toUInt(&ok, 0);
        ok = ok && v <= 0xFFFF;
        source->Variant = std::uint16_t(v);
      } else if (key == u"name") {
        h.DisplayName = *value;
      } else if (key == u"native") {
        h.NativeName = *value;
      } else if (key == u"detail") {
        h.DisplayDetail = *value;
      } else if (key == u"note") {
        h.Notes << *value;
      } else if (key == u"flag") {
        const auto bmp = FlagBitmap(*value);
        ok = bmp.has_value();
        if (bmp) h.Flag = *bmp;
      } else if (key == u"font") {
        h.FontName = *value;
      } else if (key == u"charset") {
        const uint c = value->toUInt(&ok, 0);
        ok = ok && c <= 255;
        h.Charset = std::uint8_t(c);
      } else if (key == u"min-font-size") {
        h.MinFontSize = value->toInt(&ok, 0);
        ok = ok && h.MinFontSize > 0 && h.MinFontSize < 100;
      } else {
        fail(n, QStringLiteral("unknown key \"%1\"").arg(key));
        // An unknown key reports once and skips the "does not read" message below.
        continue;
      }
      if (!ok) fail(n, QStringLiteral("the value of \"%1\" does not read").arg(key));
      continue;
    }

    const qsizetype space = trimmed.indexOf(u' ');
    const QString keyword = space < 0 ? trimmed : trimmed.left(space);
    // Example: "caption Profile:" gives keyword "caption" and text "Profile:". The text is
    // trimmed, so spaces at its ends must be written as \s.
    QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    const auto english = Unescape(rest);
    if (!english) {
      fail(n, QStringLiteral("a bad escape"));
      continue;
    }
    TPackSourceText t{*english, {}, false};
    if (keyword == u"caption") {
      // A second caption is reported, and the later text replaces the earlier one.
      if (section->Caption) fail(n, QStringLiteral("a second caption"));
      section->Caption = t;
      last = &*section->Caption;
    } else if (keyword == u"hint") {
      if (section->Hint) fail(n, QStringLiteral("a second hint"));
      section->Hint = t;
      last = &*section->Hint;
    } else if (keyword == u"line") {
      section->Lines.push_back(t);
      last = &section->Lines.back();
    } else {
      fail(n, QStringLiteral("expected caption, hint, line or \"=>\", not \"%1\"").arg(keyword));
    }
  }
  if (!haveLanguage) *errors << QStringLiteral("the source names no language (\"language: 0x....\")");
  // True only when no line faulted and a language was named.
  return errors->isEmpty();
}

std::optional<QByteArray> FlagBitmap(const QString& description) {
  const QStringList words = description.split(u' ', Qt::SkipEmptyParts);
  if (words.size() < 2) return std::nullopt;
  const bool horizontal = words[0] == u"horizontal";
  if (!horizontal && words[0] != u"vertical") return std::nullopt;
  QList<std::uint32_t> stripes;
  std::optional<std::uint32_t> canton;
  for (qsizetype i = 1; i < words.size(); ++i) {
    if (words[i] == u"canton") {
      // "canton" must be the second-to-last word: "horizontal FFFFFF 0000FF canton 3C3B6E" has two
      // stripes and a canton.
      if (i + 2 != words.size()) return std::nullopt;
      canton = Rgb(words[i + 1]);
      if (!canton) return std::nullopt;
      break;
    }
    const auto c = Rgb(words[i]);
    if (!c) return std::nullopt;
    stripes << *c;
  }
  if (stripes.isEmpty()) return std::nullopt;

  auto colorAt = [&](int x, int y) {
    // With 38 x 26 the canton covers x below 76/5 = 15 and y below 194/13 = 14.
    if (canton && x < kFlagWidth * 2 / 5 && y < (kFlagHeight * 7 + 12) / 13) return *canton;
    const int along = horizontal ? y : x;
    const int extent = horizontal ? kFlagHeight : kFlagWidth;
    // Example: three horizontal stripes over 26 rows. y = 8 gives 24/26 = 0, y = 9 gives 27/26 =
    // 1, and y = 18 gives 54/26 = 2; qMin keeps the index in range.
    return stripes[qMin<qsizetype>(stripes.size() - 1, qsizetype(along) * stripes.size() / extent)];
  };
  // BMP rows are padded to 4 bytes: (114 + 3) / 4 * 4 = 116, so each row ends with 2 zero bytes.
  const int rowBytes = (kFlagWidth * 3 + 3) / 4 * 4;
  const int pixelBytes = rowBytes * kFlagHeight;
  QByteArray bmp("BM");
  // File size 14 + 40 + 116 * 26 = 3070 bytes, then the reserved field and the pixel offset 54.
  PutLe(bmp, 14 + 40 + pixelBytes, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 14 + 40, 4);
  // The 40-byte info header: size, width and height.
  PutLe(bmp, 40, 4);
  PutLe(bmp, kFlagWidth, 4);
  PutLe(bmp, kFlagHeight, 4);  // positive: rows bottom-up
  // One plane, 24 bits per pixel, no compression, then the pixel data size.
  PutLe(bmp, 1, 2);
  PutLe(bmp, 24, 2);
  PutLe(bmp, 0, 4);
  PutLe(bmp, pixelBytes, 4);
  // Horizontal and vertical resolution fields, then no palette and no important colours.
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 0, 4);
  // Rows go from the bottom up, matching the positive height in the header.
  for (int y = kFlagHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kFlagWidth; ++x) {
      const std::uint32_t c = colorAt(x, y);
      // Pixels are stored blue, green, red, so the bytes of 0xRRGGBB are written lowest first.
      bmp.append(char(c & 0xFF)).append(char((c >> 8) & 0xFF)).append(char((c >> 16) & 0xFF));
    }
    bmp.append(QByteArray(rowBytes - kFlagWidth * 3, '\0'));
  }
  return bmp;
}
