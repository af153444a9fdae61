#pragma once
// The 8-bit code pages of language packs, converted through iconv.
//
// A pack holds its texts as 8-bit bytes in the ANSI code page of its
// language (Windows code page numbers: 1252 Western, 1250 Central European,
// 1251 Cyrillic, 932 Japanese, ...). Languages that Windows writes in
// Unicode only, and language identifiers it does not know, use the
// system's code page, which is UTF-8 here (65001).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr std::uint32_t kUtf8CodePage = 65001;

// The ANSI code page of a Windows language identifier (its low 16 bits).
std::uint32_t LanguageCodePage(std::uint32_t langId);

// Whether texts in this code page can be converted here.
bool CodePageSupported(std::uint32_t codePage);

// The whole text converted to UTF-16. A byte sequence the code page does not
// define becomes U+FFFD, one per byte, as the system's conversion replaces
// it. Nothing when the code page cannot be converted at all.
std::optional<QString> CodePageToWide(const QByteArray& bytes, std::uint32_t codePage);

// The text in the code page. Characters the code page lacks become '?'
// unless `strict`, when they make the result nothing (so a tool writing a
// pack can refuse a text that would not read back). Nothing when the code
// page cannot be converted at all.
std::optional<QByteArray> WideToCodePage(const QString& text, std::uint32_t codePage, bool strict = false);

// "HEX:" followed by the UTF-16LE bytes of the text as pairs of upper-case
// hexadecimal digits ("A" -> "HEX:4100"); empty for an empty text.
QString EncodeHexHint(const QString& text);
