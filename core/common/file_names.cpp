#include "core/common/file_names.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <QStringList>

#include <climits>
#include <cstdlib>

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
  const QString joined = text.startsWith(u'/') ? text : (base.isEmpty() ? plat::CurrentFolder() : base) + u'/' + text;
  const QStringList levels = joined.split(u'/', Qt::SkipEmptyParts);
  qsizetype lastDot = -1;
  for (qsizetype i = 0; i < levels.size(); ++i)
    if (levels[i] == u"." || levels[i] == u"..") lastDot = i;
  if (lastDot < 0) return u'/' + levels.join(u'/');
  // ".." leaves the folder a link leads to, not the link's own folder, and
  // needs the level before it to exist: the system resolves the path up to
  // its last dot level. What it cannot resolve stays as written, so every
  // later look-up fails as the system fails it.
  char buf[PATH_MAX];
  if (!::realpath(plat::SystemName(u'/' + levels.mid(0, lastDot + 1).join(u'/')).constData(), buf))
    return u'/' + levels.join(u'/');
  const QString head = plat::NameFromSystem(buf);
  const QStringList rest = levels.mid(lastDot + 1);
  if (rest.isEmpty()) return head;
  return (head.endsWith(u'/') ? head : head + u'/') + rest.join(u'/');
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
