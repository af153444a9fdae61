#include "core/common/unicode_text.h"

#include "platform/files.h"
#include "platform/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// How much of the start decides a text without a mark.
constexpr qsizetype kSampleBytes = 4096;
constexpr std::size_t kChunkBytes = 64 * 1024;

bool IsBreak(char16_t c) {
  return c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x2028 || c == 0x2029;
}

QString FromUtf16(const char* p, qsizetype n, bool bigEndian) {
  QString s;
  s.resize(n / 2);
  for (qsizetype i = 0; i < n / 2; ++i) {
    const auto b0 = static_cast<uchar>(p[2 * i]), b1 = static_cast<uchar>(p[2 * i + 1]);
    s[i] = QChar(bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
  }
  return s;
}

// Gathers lines from code units as they come: UTF-16 units, or bytes of
// 8-bit text (whose U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9;
// the line is decoded only when whole, so no sequence is ever split).
template <typename Unit>
class LineGatherer {
 public:
  explicit LineGatherer(const TTextLineSink* sink) : sink_(sink) {}

  void Put(Unit u) {
    const auto c = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(u));
    if (afterCr_) {
      afterCr_ = false;
      if (c == u'\n') return;
    }
    if constexpr (sizeof(Unit) == 1) {
      if ((c == 0xA8 || c == 0xA9) && last2_ == Unit(0xE2) && last1_ == Unit(0x80)) {
        // In the line unless it ran over (then past what is kept of it).
        if (!over_) line_.resize(line_.size() - 2);
        End();
        return;
      }
      if (c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C) {
        afterCr_ = c == u'\r';
        End();
        return;
      }
    } else if (IsBreak(c)) {
      afterCr_ = c == u'\r';
      End();
      return;
    }
    // Two units of slack: a break's first bytes are either in the line or
    // beyond what is kept of it.
    if (qsizetype(line_.size()) < kMaxTextLineUnits + 2) {
      line_.push_back(u);
    } else {
      over_ = true;
      damaged_ = true;
    }
    last2_ = last1_;
    last1_ = u;
  }

  // The end of the text: NULs that pad it are dropped; a last line without
  // a break still counts.
  void Finish() {
    while (!line_.empty() && line_.back() == Unit(0)) line_.pop_back();
    if (!line_.empty()) End();
  }

  bool Damaged() const { return damaged_; }

 private:
  void End() {
    const bool cut = over_ || qsizetype(line_.size()) > kMaxTextLineUnits;
    if (cut) {
      line_.resize(std::size_t(kMaxTextLineUnits));
      damaged_ = true;
    }
    QString text;
    if constexpr (sizeof(Unit) == 1) {
      text = plat::NameFromSystem(QByteArray(line_.data(), qsizetype(line_.size())));
      if (plat::HoldsEscapedBytes(text)) damaged_ = true;
    } else {
      text = QString(reinterpret_cast<const QChar*>(line_.data()), qsizetype(line_.size()));
    }
    if (text.contains(QChar(u'\0'))) damaged_ = true;
    if (!stopped_ && !(*sink_)(std::move(text), cut)) stopped_ = true;
    line_.clear();
    over_ = false;
    last1_ = last2_ = Unit(0);
  }

  const TTextLineSink* sink_;
  bool stopped_ = false;
  std::basic_string<Unit> line_;
  bool afterCr_ = false;
  bool over_ = false;
  Unit last1_ = 0, last2_ = 0;  // the units put last, kept or not
  bool damaged_ = false;
};

}  // namespace

TTextEncoding DetectTextEncoding(const char* bytes, qsizetype size, int* markBytes) {
  const auto u = [&](qsizetype i) { return static_cast<uchar>(bytes[i]); };
  int mark = 0;
  TTextEncoding encoding = TTextEncoding::Utf8;
  if (size >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    encoding = TTextEncoding::Utf16Le;
    mark = 2;
  } else if (size >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    encoding = TTextEncoding::Utf16Be;
    mark = 2;
  } else if (size >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    mark = 3;
  } else {
    // Zeros that pad the end say nothing of the text.
    qsizetype n = std::min(size, kSampleBytes);
    if (n == size)
      while (n > 0 && u(n - 1) == 0) --n;
    qsizetype evenNul = 0, oddNul = 0;
    for (qsizetype i = 0; i + 1 < n; i += 2) {
      evenNul += u(i) == 0;
      oddNul += u(i + 1) == 0;
    }
    // Units such as U+4E00 have a zero low byte, so the other position
    // holds a few NULs too; it must be far behind.
    const qsizetype pairs = n / 2;
    if (oddNul * 4 >= pairs && evenNul * 3 < oddNul) encoding = TTextEncoding::Utf16Le;
    else if (evenNul * 4 >= pairs && oddNul * 3 < evenNul) encoding = TTextEncoding::Utf16Be;
  }
  if (markBytes) *markBytes = mark;
  return encoding;
}

QString DecodeUnicodeText(const QByteArray& bytes, bool* damaged) {
  int mark = 0;
  const TTextEncoding encoding = DetectTextEncoding(bytes.constData(), bytes.size(), &mark);
  QString text;
  bool lossy = false;
  if (encoding == TTextEncoding::Utf8) {
    // Bytes that are no UTF-8 are kept as the escapes of file names
    // (platform/names.h), so a listed name that is no valid UTF-8 still
    // names its file.
    text = plat::NameFromSystem(bytes.mid(mark));
    lossy = plat::HoldsEscapedBytes(text);
  } else {
    text = FromUtf16(bytes.constData() + mark, bytes.size() - mark, encoding == TTextEncoding::Utf16Be);
    lossy = (bytes.size() - mark) % 2 != 0;
  }
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == QChar(u'\0')) --end;
  text.truncate(end);
  if (text.contains(QChar(u'\0'))) lossy = true;
  if (damaged) *damaged = lossy;
  return text;
}

QStringList SplitUnicodeLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (IsBreak(c)) {
      lines.append(text.mid(start, i - start));
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

TTextRead ReadUnicodeTextLines(const QString& path, std::int64_t maxBytes, QStringList* lines, bool* damaged) {
  lines->clear();
  const TTextLineSink sink = [lines](QString&& line, bool) {
    lines->append(std::move(line));
    return true;
  };
  const TTextRead read = ReadUnicodeTextLines(path, maxBytes, sink, damaged);
  if (read != TTextRead::Read) lines->clear();
  return read;
}

TTextRead ReadUnicodeTextLines(const QString& path, std::int64_t maxBytes, const TTextLineSink& sink,
                               bool* damaged) {
  if (damaged) *damaged = false;
  // Through the platform layer, which refuses folders, FIFOs and devices: a
  // FIFO named as a list file must not block the start-up.
  const int fd = plat::OpenFile(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
  if (fd == plat::kInvalidFile) return TTextRead::CannotRead;
  struct Closer {
    int fd;
    ~Closer() { plat::CloseFile(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return TTextRead::CannotRead;
  if (std::int64_t(st.st_size) > maxBytes) return TTextRead::TooLarge;

  LineGatherer<char> bytes8(&sink);
  LineGatherer<char16_t> units16(&sink);
  std::vector<char> chunk(kChunkBytes);
  std::int64_t total = 0;
  bool decided = false;
  TTextEncoding encoding = TTextEncoding::Utf8;
  int carry = -1;  // the first byte of a UTF-16 unit cut by the chunk's end
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TTextRead::CannotRead;
    if (n == 0) break;
    total += n;
    if (total > maxBytes) return TTextRead::TooLarge;
    qsizetype at = 0;
    if (!decided) {
      // A regular file gives a full first chunk unless it is shorter.
      int mark = 0;
      encoding = DetectTextEncoding(chunk.data(), n, &mark);
      at = mark;
      decided = true;
    }
    if (encoding == TTextEncoding::Utf8) {
      for (qsizetype i = at; i < n; ++i) bytes8.Put(chunk[std::size_t(i)]);
      continue;
    }
    const bool big = encoding == TTextEncoding::Utf16Be;
    for (qsizetype i = at; i < n; ++i) {
      const auto b = static_cast<uchar>(chunk[std::size_t(i)]);
      if (carry < 0) {
        carry = b;
        continue;
      }
      units16.Put(big ? char16_t(carry << 8 | b) : char16_t(b << 8 | carry));
      carry = -1;
    }
  }
  bytes8.Finish();
  units16.Finish();
  if (damaged) *damaged = bytes8.Damaged() || units16.Damaged() || carry >= 0;
  return TTextRead::Read;
}

bool ReadUnicodeLines(const QString& path, QStringList* lines, bool* damaged, std::int64_t maxBytes) {
  if (ReadUnicodeTextLines(path, maxBytes, lines, damaged) != TTextRead::Read) return false;
  for (qsizetype i = 0; i < lines->size(); ++i) {
    const qsizetype nul = lines->at(i).indexOf(QChar(u'\0'));
    if (nul < 0) continue;
    (*lines)[i].truncate(nul);
    lines->erase(lines->begin() + i + (nul > 0 ? 1 : 0), lines->end());
    break;
  }
  return true;
}
