#include "shell64/ptvshell64/SupportedItems.h"

#include "core/common/picture_extensions.h"
#include "platform/files.h"

namespace ptvshell {

QString GetExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot < 0 ? QString() : path.mid(dot);
}

bool IsSupportedItem(const QString& path) {
  plat::FindData fd;
  if (plat::QueryFile(path, &fd) && fd.IsDirectory()) return true;
  QString ext = GetExtension(path);
  // Only A-Z: the list holds nothing else, and a locale's case rules must not
  // make an odd letter match.
  for (QChar& c : ext)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return IsReadPictureExtension(ext);
}

}  // namespace ptvshell
