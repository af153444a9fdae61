/*
 * Extension tests for the loaders; only a to z are upper-cased, so other letters compare as they
 * stand.
 */
#include "ImageLoader/loaders/FileExt.h"

#include "support/fileutils/wide_paths.h"

QString UpperAsciiExtension(const QString& fileName) {
  QString ext = WideExtractFileExt(fileName);
  for (QChar& c : ext)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return ext;
}

bool HasExtension(const QString& fileName, std::initializer_list<const char*> extensions) {
  const QString ext = UpperAsciiExtension(fileName);
  // Without this, an empty entry would match a name with no extension.
  if (ext.isEmpty()) return false;
  for (const char* e : extensions)
    if (ext == QLatin1String(e)) return true;
  return false;
}
