/*
 * Reads and writes whole text files as lists of lines, with no state shared between the two
 * directions. WriteUtf16LeLines builds the complete UTF-16LE image in memory. It refuses an
 * existing path that is not a regular file, then hands the bytes to the platform layer's
 * whole-file replacement. ReadTextLines opens the file through the platform layer and wraps the
 * descriptor in a QFile. It then picks the encoding from the byte-order mark and splits on CR LF,
 * CR or LF.
 */
#include "support/TextLines.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/names.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool WriteUtf16LeLines(const QString& path, const QStringList& lines, QString* error) {
  QByteArray bytes;
  qsizetype units = 0;
  // Each line is reserved two extra units for a CR LF, one pair more than written, since the last
  // line gets no break.
  for (const QString& l : lines) units += l.size() + 2;
  bytes.reserve(2 + units * 2);
  bytes.append('\xFF');
  bytes.append('\xFE');
  auto put = [&bytes](const QString& s) {
    for (QChar c : s) {
      const char16_t u = c.unicode();
      // Low byte first: 'A' (0x0041) becomes 41 00; a surrogate pair goes out as its two units.
      bytes.append(static_cast<char>(u & 0xFF));
      bytes.append(static_cast<char>(u >> 8));
    }
  };
  static const QString kCrLf = QStringLiteral("\r\n");
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // The separator goes before every line but the first, so the file ends without a break.
    if (i > 0) put(kCrLf);
    put(lines.at(i));
  }

  // Only a regular file is replaced: a FIFO or a device at the path is no
  // log of ours (a link leads to the file it names).
  struct stat st {};
  // A failed stat (no file yet) is not an error; only an existing non-regular object is refused.
  if (::stat(plat::SystemName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = QStringLiteral("%1 is not a regular file").arg(path);
    return false;
  }
  if (!plat::ReplaceFileContents(path, bytes)) {
    if (error) *error = plat::ErrorText(errno);
    return false;
  }
  return true;
}

bool ReadTextLines(const QString& path, QStringList* lines, QString* error) {
  // Through the platform layer: without blocking, and only a regular file
  // (a FIFO at a log's path must not hang the program).
  const int fd = plat::OpenFile(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
  if (fd == plat::kInvalidFile) {
    if (error) *error = plat::LastErrorText();
    return false;
  }
  QFile f;
  // With AutoCloseHandle the QFile owns fd and closes it when destroyed; on a failed open it does
  // not, hence the explicit CloseFile.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (error) *error = f.errorString();
    plat::CloseFile(fd);
    return false;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = f.errorString();
    return false;
  }
  QString text;
  auto fromUtf16 = [&bytes](qsizetype start, bool little) {
    // An odd trailing byte is dropped: seven bytes with the mark give (7 - 2) / 2 = 2 units.
    const qsizetype n = (bytes.size() - start) / 2;
    QString s(n, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + start);
    for (qsizetype i = 0; i < n; ++i) {
      const unsigned lo = p[2 * i + (little ? 0 : 1)];
      const unsigned hi = p[2 * i + (little ? 1 : 0)];
      s[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return s;
  };
  if (bytes.startsWith("\xFF\xFE")) text = fromUtf16(2, true);
  else if (bytes.startsWith("\xFE\xFF")) text = fromUtf16(2, false);
  else if (bytes.startsWith("\xEF\xBB\xBF")) text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  else text = QString::fromUtf8(bytes);

  // The caller's list is cleared only once reading succeeded, so on failure it keeps its contents.
  lines->clear();
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines->append(text.mid(start, i - start));
      // CR LF counts as one break, while a lone CR or LF is one each: "a\r\rb" gives "a", "", "b".
      if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) lines->append(text.mid(start));
  return true;
}
