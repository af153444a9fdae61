#include "engine/loading/SourceProbe.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/raw/PackSourceProbe.h"
#include "platform/files.h"
#include "platform/names.h"
#include "support/fileutils/wide_paths.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

TSourceFormat SourceFormatFromExtension(const QString& path) {
  const QString ext = WideExtractFileExt(path).toLower();
  if (ext == u".bmp") return sfBmp;
  if (ext == u".jpg" || ext == u".jpeg" || ext == u".jpe" || ext == u".jfif") return sfJpeg;
  if (ext == u".gif") return sfGif;
  if (ext == u".png") return sfPng;
  if (ext == u".tif" || ext == u".tiff") return sfTiff;
  return sfUnknown;
}

TSourceInfo ProbeSource(const QString& path) {
  TSourceInfo out;
  // Camera RAW files built on TIFF would pass the codec layer's probe as
  // TIFF pictures: the image pack's own test goes first.
  TPackSourceInfo pack;
  if (ProbePackSource(path, pack)) {
    out.Format = sfOther;
    out.Width = std::max(pack.Width, 0);
    out.Height = std::max(pack.Height, 0);
    return out;
  }
  codecs::ImageInfo info;
  const codecs::CodecResult r = codecs::ReadImageInfoFile(plat::SystemName(path).toStdString(), info);
  switch (info.format) {
    case codecs::ImageFormat::Bmp: out.Format = sfBmp; break;
    case codecs::ImageFormat::Jpeg: out.Format = sfJpeg; break;
    case codecs::ImageFormat::Gif: out.Format = sfGif; break;
    case codecs::ImageFormat::Png: out.Format = sfPng; break;
    case codecs::ImageFormat::Tiff: out.Format = sfTiff; break;
    default: out.Format = SourceFormatFromExtension(path); break;
  }
  if (r.Succeeded() && info.width > 0 && info.height > 0) {
    out.Width = info.width;
    out.Height = info.height;
  }
  return out;
}

bool JpegCarriesMetadata(const QString& path) {
  if (NamesSpecialFile(path)) return false;
  const int fd = plat::OpenFile(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
  if (fd == plat::kInvalidFile) return false;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    plat::CloseFile(fd);
    return false;
  }
  const TJpegLayout layout = WalkJpegSegments(file);
  return std::any_of(layout.Segments.cbegin(), layout.Segments.cend(),
                     [](const TJpegSegment& seg) { return seg.Marker == kJpegApp1; });
}

bool NamesSpecialFile(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(plat::SystemName(path).constData(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}
