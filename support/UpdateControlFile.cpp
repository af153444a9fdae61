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

QByteArray TrimmedLine(const QByteArray& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && IsSpaceOrControl(s.at(from))) ++from;
  while (to > from && IsSpaceOrControl(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

bool HoldsDigit(const QString& s) {
  for (QChar c : s)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
  return false;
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
    QString version;
    const qsizetype eq = line.indexOf('=');
    if (eq >= 0) {
      version = VersionIntToStr(VersionHexToInt(QString::fromUtf8(TrimmedLine(line.left(eq)))));
    } else {
      const qsizetype tab = line.indexOf('\t');
      version = QString::fromUtf8(TrimmedLine(tab >= 0 ? line.left(tab) : line));
    }
    return HoldsDigit(version) ? version : QString();
  }
  return {};
}

QString ControlFileReleaseLine(const QString& version, TDateTime when, const QLocale& locale) {
  return version + QLatin1Char('\t') + FormatDelphiDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), when, locale);
}

TControlFileWrite WriteControlFile(const QString& path, const QString& currentVersion, TDateTime now,
                                   const QLocale& locale) {
  TControlFileWrite result;
  QByteArray old;
  QFile in(path);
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
  if (CompareVersions(currentVersion, result.fileVersion) <= 0) {
    result.outcome = TControlFileWrite::NotModified;
    return result;
  }

  QByteArray bytes = ControlFileReleaseLine(currentVersion, now, locale).toUtf8() + "\r\n";
  for (const QByteArray& l : lines) bytes += l + "\r\n";

  const QString folder = QFileInfo(path).absolutePath();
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
