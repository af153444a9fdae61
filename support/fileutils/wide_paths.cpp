/*
 * Pure text helpers on '/'-delimited paths. The extension helpers share ExtensionDot.
 * WideStringReplace searches a case-folded copy while cutting its pieces from the original text,
 * which works only because FoldKeepingLength keeps every character at its position.
 */
#include "support/fileutils/wide_paths.h"

QString LongPathName(const QString& path) {
  if (path.startsWith('.')) return path;
  // "C:\x" becomes "\\?\C:\x"; the leading "." test comes first, so ".\x" stays as it is.
  if (!path.startsWith(QLatin1String("\\\\"))) return QStringLiteral("\\\\?\\") + path;
  if (path.startsWith(QLatin1String("\\\\?"))) return path;
  // "\\srv\share" becomes "\\?\UNC\srv\share".
  return QStringLiteral("\\\\?\\UNC\\") + path.mid(2);
}

QString WideIncludeTrailingBackslash(const QString& path) {
  if (path.isEmpty() || path.endsWith('/')) return path;
  return path + '/';
}

QString WideExcludeTrailingPathDelimiter(const QString& path) {
  // size > 1 keeps "/" whole; "a//" loses only one slash.
  if (path.size() > 1 && path.endsWith('/')) return path.left(path.size() - 1);
  return path;
}

// With no '/', lastIndexOf gives -1 and the +1 makes the copy start at 0.
QString WideExtractFileName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

QString WideExtractFilePath(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {};
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

namespace {

// Position of the extension's dot, or -1.
qsizetype ExtensionDot(const QString& path) {
  const qsizetype dot = path.lastIndexOf('.');
  // A dot before the last slash belongs to a folder: in "/a.b/file" the dot at 2 lies before the
  // slash at 4, so the result is -1.
  if (dot < 0 || dot < path.lastIndexOf('/')) return -1;
  return dot;
}

// Case-folds code point by code point; simple folding keeps the length of
// each character, so positions in the copy are positions in the original.
QString FoldKeepingLength(const QString& s) {
  QString r = s;
  for (qsizetype i = 0; i < r.size(); ++i) {
    const QChar c = r[i];
    if (c.isHighSurrogate() && i + 1 < r.size() && r[i + 1].isLowSurrogate()) {
      const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, r[i + 1]));
      // A fold that would change the number of UTF-16 units is skipped and the character kept as
      // it is, so the length never changes.
      if (QChar::requiresSurrogates(folded)) {
        r[i] = QChar(QChar::highSurrogate(folded));
        r[i + 1] = QChar(QChar::lowSurrogate(folded));
      }
      ++i;
      continue;
    }
    const char32_t folded = QChar::toCaseFolded(char32_t(c.unicode()));
    if (!QChar::requiresSurrogates(folded)) r[i] = QChar(char16_t(folded));
  }
  return r;
}

}  // namespace

QString WideExtractFileExt(const QString& path) {
  const qsizetype dot = ExtensionDot(path);
  return dot < 0 ? QString() : path.mid(dot);
}

QString WideChangeFileExt(const QString& path, const QString& ext) {
  const qsizetype dot = ExtensionDot(path);
  return (dot < 0 ? path : path.left(dot)) + ext;
}

QString WideStringReplace(const QString& text, const QString& oldPattern, const QString& newPattern, unsigned flags) {
  if (oldPattern.isEmpty()) return text;
  const bool ignoreCase = flags & rfIgnoreCase;
  const QString searched = ignoreCase ? FoldKeepingLength(text) : text;
  const QString pattern = ignoreCase ? FoldKeepingLength(oldPattern) : oldPattern;
  QString result;
  qsizetype from = 0;
  while (from < text.size()) {
    // The search runs in the unchanged searched copy, so inserted text is never searched again.
    const qsizetype at = searched.indexOf(pattern, from);
    if (at < 0) break;
    // Pieces are cut from text, not searched, so characters outside matches keep their original
    // case.
    result += QStringView(text).mid(from, at - from);
    result += newPattern;
    from = at + pattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  result += QStringView(text).mid(from);
  return result;
}
