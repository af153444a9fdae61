#include "shell64/ptvshell64/SupportedItems.h"

#include "platform/files.h"

namespace ptvshell {

const std::array<const char16_t*, 21> kSupportedExtensions = {
    u".bmp", u".jpg", u".jpeg", u".gif", u".png", u".tif", u".tiff", u".tga", u".psd", u".crw", u".cr2",
    u".nef", u".mrw", u".pef",  u".srf", u".dng", u".raf", u".orf", u".arw", u".sr2", u".mef"};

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
  for (const char16_t* e : kSupportedExtensions)
    if (ext == QStringView(e)) return true;
  return false;
}

}  // namespace ptvshell
