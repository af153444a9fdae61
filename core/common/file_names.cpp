#include "core/common/file_names.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <QDir>

QString ExtractFileBaseName(const QString& path) {
  const QString name = WideExtractFileName(path);
  const qsizetype dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.left(dot);
}

int64_t GetFileSize64(const QString& path) {
  plat::FindData d;
  if (path.isEmpty() || !plat::QueryFile(path, &d)) return 0;
  return d.size;
}

QString GetProgramFolder() { return plat::ProgramFolder(); }

bool IsRelativeDestination(const QString& text) { return text.size() >= 3 && text.startsWith(QLatin1String("./")); }

int LastPos(const QString& sub, const QString& text) {
  if (sub.isEmpty()) return 0;
  return int(text.lastIndexOf(sub) + 1);
}

QString MakeFilterEntry(const QString& description, const QString& mask) {
  return QStringLiteral("%1 (%2)|%3").arg(description, mask, mask);
}

namespace {

// A whole number of 0 or more (digits only), or -1.
int64_t WholeNumber(const QString& text) {
  if (text.isEmpty() || text.size() > 18) return -1;
  for (QChar c : text)
    if (c < '0' || c > '9') return -1;
  return text.toLongLong();
}

}  // namespace

QString MakeUniqueName(const QString& path) {
  const QString folder = WideIncludeTrailingBackslash(WideExtractFilePath(path));
  const QString base = ExtractFileBaseName(path);
  const QString ext = WideExtractFileExt(path);

  QString prefix = base + ' ';
  int64_t n = 2;
  const int a = LastPos(QStringLiteral("("), base);
  const int b = LastPos(QStringLiteral(")"), base);
  if (a > 0 && a + 1 < b) {
    const int64_t k = WholeNumber(base.mid(a, b - a - 1));
    if (k >= 0) {
      prefix = base.left(a - 1);
      n = k + 1 < 2 ? 2 : k + 1;
    }
  }
  QString candidate;
  for (;; ++n) {
    candidate = QStringLiteral("%1(%2)%3").arg(prefix).arg(n).arg(ext);
    if (!WideFileExists(folder + candidate)) break;
  }
  return folder + candidate;
}

QString AbsolutePath(const QString& text, const QString& base) {
  if (text.isEmpty()) return text;
  if (text.startsWith(u'/')) return QDir::cleanPath(text);
  const QString from = base.isEmpty() ? plat::CurrentFolder() : base;
  return QDir::cleanPath(from + u'/' + text);
}

QString DeepestCommonFolder(const QStringList& files) {
  if (files.isEmpty()) return {};
  // Levels of the folder part of each entry; the common prefix shrinks.
  auto levels = [](const QString& file) {
    return WideExtractFilePath(file).split(u'/', Qt::SkipEmptyParts);
  };
  QStringList common = levels(files.first());
  for (qsizetype i = 1; i < files.size() && !common.isEmpty(); ++i) {
    const QStringList other = levels(files[i]);
    qsizetype n = 0;
    while (n < common.size() && n < other.size() && common[n] == other[n]) ++n;
    common.resize(n);
  }
  return u'/' + common.join(u'/');
}
