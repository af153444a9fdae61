#pragma once
// Text files of unknown encoding as lists of lines: the list files that the
// file-manager integration and the batch export write, and the profile files.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The encoding of a text, decided by its first bytes: FF FE UTF-16
// little-endian, FE FF UTF-16 big-endian, EF BB BF UTF-8 (the mark is
// dropped). Without a mark, NUL bytes tell UTF-16 apart: 8-bit text holds
// none, while UTF-16 text of mostly Latin letters and path signs has a NUL
// in every other byte, the high byte of each unit (odd positions for
// little-endian). Anything else is 8-bit text, which means UTF-8 here.
enum class TTextEncoding : std::uint8_t { Utf8, Utf16Le, Utf16Be };
// `bytes` is the start of the text (a few KiB decide); `markBytes` gets the
// length of the byte-order mark.
TTextEncoding DetectTextEncoding(const char* bytes, qsizetype size, int* markBytes = nullptr);

// The text of a file's bytes, in the encoding above. Bytes of 8-bit text
// that are no UTF-8 become the escapes of file names (platform/names.h), so
// a file named by them is still found. NUL characters at the very end are
// padding and dropped; a NUL anywhere else stays in the text, so a reader
// sees which line it spoils instead of losing the rest of the text. An odd
// last byte of UTF-16 text is ignored. `damaged` (when given) tells whether
// the text lost, escaped or holds anything odd: bytes that are no UTF-8, a
// NUL inside, an odd last byte.
QString DecodeUnicodeText(const QByteArray& bytes, bool* damaged = nullptr);

// Splits text into lines at CR LF (one break), CR, LF, vertical tab, form
// feed, U+2028 and U+2029. A break at the very end adds no empty line; an
// empty text gives no lines. Lines are not trimmed.
QStringList SplitUnicodeLines(const QString& text);

// The most a text file of ours may hold: lists of many thousand paths and
// profile files of thousands of sections stay far below it.
inline constexpr std::int64_t kMaxTextFileBytes = std::int64_t{32} << 20;
// The longest line kept whole; the rest of a longer one is dropped (and
// the text counts as damaged). No path or profile line comes near it.
inline constexpr qsizetype kMaxTextLineUnits = 65536;

enum class TTextRead : std::uint8_t {
  Read,
  CannotRead,  // missing, no regular file, no permission, an I/O error
  TooLarge,    // over the bound: nothing was read
};

// Reads a file as above, line by line in chunks, so neither the whole file
// nor its whole text is ever held beside its lines. A file over `maxBytes`
// (or one that grows past it while read) is refused whole. Folders, FIFOs
// and devices are refused, so a pipe never blocks a reader.
TTextRead ReadUnicodeTextLines(const QString& path, std::int64_t maxBytes, QStringList* lines,
                               bool* damaged = nullptr);

// Receives each line as it is read; `cut` tells that the line was longer
// than kMaxTextLineUnits and only its start is given. Answers false to have
// no further lines (the file is still read to its end, so its size and
// readability are judged as above).
using TTextLineSink = std::function<bool(QString&& line, bool cut)>;

// The same, handing each line on as it is read, so a reader that keeps
// only the lines it needs holds no more than those: a file of millions of
// empty lines costs nothing. Lines already handed on stay handed on when
// the file turns out too large or unreadable further on.
TTextRead ReadUnicodeTextLines(const QString& path, std::int64_t maxBytes, const TTextLineSink& sink,
                               bool* damaged = nullptr);

// The same within `maxBytes` (kMaxTextFileBytes unless given), for files whose every line counts (the
// profile files): a NUL ends the text there, and whatever follows it is
// left out (and the text is damaged). False when the file cannot be read or
// is over the bound.
bool ReadUnicodeLines(const QString& path, QStringList* lines, bool* damaged = nullptr,
                      std::int64_t maxBytes = kMaxTextFileBytes);
