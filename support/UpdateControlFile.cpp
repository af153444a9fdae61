/*
 * Reads and rewrites the update control file as raw bytes. SplitControlFileLines breaks the bytes
 * into lines. ControlFileVersion reads the version from the first non-empty line only.
 * WriteControlFile uses both to decide whether the file already names the current version or a
 * newer one. If it does not, it prepends the line from ControlFileReleaseLine and replaces the
 * file through the platform layer.
 */
#include "support/UpdateControlFile.h"

#include "support/VersionNumbers.h"

#include "platform/file_replace.h"
#include "platform/files.h"

#include <QDir>

#include <cerrno>
#include <QFile>
#include <QFileInfo>

namespace {

// Blanks and control characters, as the file's lines are trimmed.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Strips every byte up to 0x20 from both ends: "\t 2.0 \r" becomes "2.0".
QByteArray TrimmedLine(const QByteArray& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && IsSpaceOrControl(s.at(from))) ++from;
  while (to > from && IsSpaceOrControl(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

// Digits in groups parted by single dots ("2.0.1.6"): a version and
// nothing else.
bool IsVersionText(const QByteArray& s) {
  if (s.isEmpty() || s.front() == '.' || s.back() == '.' || s.contains("..")) return false;
  for (char c : s)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

// One to eight hexadecimal digits: a packed version of 32 bits.
bool IsPackedVersionText(const QByteArray& s) {
  // At most eight digits keep the value within 32 bits, so VersionHexToInt never refuses it for
  // range.
  if (s.isEmpty() || s.size() > 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

QList<QByteArray> SplitControlFileLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes.at(i);
    if (c == '\r' || c == '\n') {
      lines.append(bytes.mid(start, i - start));
      if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(bytes.mid(start));
  return lines;
}

QString ControlFileVersion(const QList<QByteArray>& lines) {
  for (const QByteArray& raw : lines) {
    const QByteArray line = TrimmedLine(raw);
    if (line.isEmpty()) continue;
    // Only this line counts, and only when it is plainly a control file's:
    // an error page served as a success, or any other text, names no
    // version, however many digits it holds.
    const qsizetype eq = line.indexOf('=');
    if (eq >= 0) {
      const QByteArray packed = TrimmedLine(line.left(eq));
      if (IsPackedVersionText(packed)) return VersionIntToStr(VersionHexToInt(QString::fromLatin1(packed)));
    }
    // When the packed form does not hold, the version is the text before the first tab, or the
    // whole line.
    const qsizetype tab = line.indexOf('\t');
    const QByteArray version = TrimmedLine(tab >= 0 ? line.left(tab) : line);
    // The first non-empty line decides either way; later lines are never examined.
    return IsVersionText(version) ? QString::fromLatin1(version) : QString();
  }
  return {};
}

QString ControlFileReleaseLine(const QString& version, TDateTime when, const QLocale& locale) {
  return version + QLatin1Char('\t') + FormatDelphiDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), when, locale);
}

TControlFileWrite WriteControlFile(const QString& path, const QString& currentVersion, TDateTime now,
                                   const QLocale& locale) {
  // The outcome starts as Failed, so every early return below reports failure with its error.
  TControlFileWrite result;
  QByteArray old;
  QFile in(path);
  // A missing file reads as no lines and an empty version.
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      result.error = in.errorString();
      return result;
    }
    old = in.readAll();
    if (in.error() != QFileDevice::NoError) {
      result.error = in.errorString();
      return result;
    }
    in.close();
  }
  const QList<QByteArray> lines = SplitControlFileLines(old);
  result.fileVersion = ControlFileVersion(lines);
  // Against an empty file version, any current version with a non-zero group compares greater and
  // is written; "0.0" compares equal and is not.
  if (CompareVersions(currentVersion, result.fileVersion) <= 0) {
    result.outcome = TControlFileWrite::NotModified;
    return result;
  }

  // The new line comes first, then each old line's bytes unchanged, each followed by CR LF, so
  // LF-only breaks become CR LF.
  QByteArray bytes = ControlFileReleaseLine(currentVersion, now, locale).toUtf8() + "\r\n";
  for (const QByteArray& l : lines) bytes += l + "\r\n";

  const QString folder = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    result.error = QStringLiteral("The folder \"%1\" cannot be created.").arg(folder);
    return result;
  }
  if (!plat::ReplaceFileContents(path, bytes)) {
    result.error = plat::ErrorText(errno);
    return result;
  }
  result.outcome = TControlFileWrite::Written;
  return result;
}
