#include "core/common/unicode_text.h"

#include "platform/files.h"
#include "platform/names.h"

#include <QFile>

namespace {

QString FromUtf16(const char* p, qsizetype n, bool bigEndian) {
  QString s;
  s.resize(n / 2);
  for (qsizetype i = 0; i < n / 2; ++i) {
    const auto b0 = static_cast<uchar>(p[2 * i]), b1 = static_cast<uchar>(p[2 * i + 1]);
    s[i] = QChar(bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
  }
  return s;
}

}  // namespace

QString DecodeUnicodeText(const QByteArray& bytes, bool* damaged) {
  const auto u = [&](qsizetype i) { return static_cast<uchar>(bytes[i]); };
  QString text;
  bool lossy = false;
  if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    text = FromUtf16(bytes.constData() + 2, bytes.size() - 2, false);
    lossy = bytes.size() % 2 != 0;
  } else if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    text = FromUtf16(bytes.constData() + 2, bytes.size() - 2, true);
    lossy = bytes.size() % 2 != 0;
  } else {
    // 8-bit text is UTF-8 here; bytes that are no UTF-8 are kept as the
    // escapes of file names (platform/names.h), so a listed name that is no
    // valid UTF-8 still names its file.
    const bool mark = bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF;
    text = plat::NameFromSystem(mark ? bytes.mid(3) : bytes);
    lossy = plat::HoldsEscapedBytes(text);
  }
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0) {
    // Zeros that pad the end are no damage; text after them is lost.
    for (qsizetype i = nul; i < text.size() && !lossy; ++i) lossy = text[i] != QChar(u'\0');
    text.truncate(nul);
  }
  if (damaged) *damaged = lossy;
  return text;
}

QStringList SplitUnicodeLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x2028 || c == 0x2029) {
      lines.append(text.mid(start, i - start));
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

bool ReadUnicodeLines(const QString& path, QStringList* lines, bool* damaged) {
  // Through the platform layer, which refuses folders, FIFOs and devices: a
  // FIFO named as a list file must not block the start-up.
  const int fd = plat::OpenFile(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
  if (fd == plat::kInvalidFile) return false;
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    plat::CloseFile(fd);
    return false;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  *lines = SplitUnicodeLines(DecodeUnicodeText(bytes, damaged));
  return true;
}
