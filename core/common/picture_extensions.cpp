/*
 * Reads the shared group table kGroups and builds lists of the extensions and MIME types of the
 * groups marked Read. Each list is built once, on first use, and later calls return the same list.
 */
#include "core/common/picture_extensions.h"

using picture_extensions_data::kGroups;

std::span<const TExtensionGroupInfo> ExtensionGroups() { return kGroups; }

const QStringList& ReadPictureExtensions() {
  static const QStringList list = [] {
    QStringList out;
    for (const TExtensionGroupInfo& g : kGroups)
      if (g.Read)
        for (const char* e : g.Extensions) out << QString::fromLatin1(e);
    return out;
  }();
  return list;
}

const QStringList& ReadPictureMimeTypes() {
  static const QStringList list = [] {
    QStringList out;
    for (const TExtensionGroupInfo& g : kGroups)
      if (g.Read)
        for (const char* m : g.MimeTypes)
          if (!out.contains(QLatin1String(m))) out << QString::fromLatin1(m);
    return out;
  }();
  return list;
}

bool IsReadPictureExtension(QStringView lowerExtension) {
  for (const QString& e : ReadPictureExtensions())
    if (lowerExtension == e) return true;
  return false;
}
