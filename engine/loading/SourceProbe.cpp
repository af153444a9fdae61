#include "engine/loading/SourceProbe.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/formats/PictureCount.h"
#include "ImageLoader/formats/PictureProbe.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/raw/PackSourceProbe.h"
#include "support/fileutils/wide_paths.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

TSourceFormat SourceFormatOf(TPictureFormat format) {
  if (!FormatRow(format).WrittenAsOriginal) return sfUnknown;
  switch (format) {
    case TPictureFormat::Bmp: return sfBmp;
    case TPictureFormat::Jpeg: return sfJpeg;
    case TPictureFormat::Gif: return sfGif;
    case TPictureFormat::Png: return sfPng;
    case TPictureFormat::Tiff: return sfTiff;
    default: return sfUnknown;
  }
}

TPictureFormat PictureFormatOf(TSourceFormat format) {
  switch (format) {
    case sfBmp: return TPictureFormat::Bmp;
    case sfJpeg: return TPictureFormat::Jpeg;
    case sfGif: return TPictureFormat::Gif;
    case sfPng: return TPictureFormat::Png;
    case sfTiff: return TPictureFormat::Tiff;
    default: return TPictureFormat::Unknown;
  }
}

TSourceFormat SourceFormatFromExtension(const QString& path) {
  const TFormatRow* row = FormatRowOfExtension(WideExtractFileExt(path).toLower());
  return row ? SourceFormatOf(row->Format) : sfUnknown;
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
  const codecs::CodecResult r = codecs::ReadImageInfoFile(QFile::encodeName(path).toStdString(), info);
  out.Format = SourceFormatOf(PictureFormatOfCodec(info.format));
  if (out.Format == sfUnknown) out.Format = SourceFormatFromExtension(path);
  if (r.Succeeded() && info.width > 0 && info.height > 0) {
    out.Width = info.width;
    out.Height = info.height;
  }
  return out;
}

bool SourceHoldsSeveralPictures(const QString& path, TSourceFormat format) {
  codecs::FileSource source;
  if (!source.Open(QFile::encodeName(path).toStdString())) return false;
  return HoldsSeveralPictures(source, PictureFormatOf(format));
}

bool JpegCarriesMetadata(const QString& path) {
  if (NamesSpecialFile(path)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const TJpegLayout layout = WalkJpegSegments(file);
  return std::any_of(layout.Segments.cbegin(), layout.Segments.cend(),
                     [](const TJpegSegment& seg) { return seg.Marker == kJpegApp1; });
}

bool NamesSpecialFile(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}
