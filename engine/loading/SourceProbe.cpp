/*
 * Classifies a picture source before decoding and answers questions about its content from the
 * source that is already open. ProbeSource tries the image pack's test first, then the codec
 * layer's header read, then the file extension. The JPEG helpers walk the segments through a
 * SourceDevice over the source and read at most one payload.
 */
#include "engine/loading/SourceProbe.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/SourceDevice.h"
#include "ImageLoader/formats/PictureCount.h"
#include "ImageLoader/formats/PictureProbe.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/raw/PackSourceProbe.h"
#include "platform/files.h"
#include "platform/names.h"
#include "support/fileutils/wide_paths.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

TSourceFormat SourceFormatOf(TPictureFormat format) {
  // Formats not marked as written as original give sfUnknown before the switch is reached, so a
  // case below applies only when its row allows it.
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
  // An extension absent from the table gives no row, and so sfUnknown.
  const TFormatRow* row = FormatRowOfExtension(WideExtractFileExt(path).toLower());
  return row ? SourceFormatOf(row->Format) : sfUnknown;
}

TSourceInfo ProbeSource(TPictureSource& source) {
  TSourceInfo out;
  // Camera RAW files built on TIFF would pass the codec layer's probe as
  // TIFF pictures: the image pack's own test goes first.
  TPackSourceInfo pack;
  if (ProbePackSource(source, pack)) {
    out.Format = sfOther;
    out.CameraRaw = pack.Format == pack::TPackFormat::CameraRaw;
    out.Photoshop = pack.Format == pack::TPackFormat::Photoshop;
    // Negative sizes from the pack are clamped to 0, the value that marks a size as unknown.
    out.Width = std::max(pack.Width, 0);
    out.Height = std::max(pack.Height, 0);
    out.HalfWidth = std::max(pack.HalfWidth, 0);
    out.HalfHeight = std::max(pack.HalfHeight, 0);
    out.RawMemory = pack.RawMemory;
    out.Jpeg2000 = pack.Jpeg2000;
    return out;
  }
  codecs::ImageInfo info;
  const codecs::CodecResult r = codecs::ReadImageInfo(source, info);
  out.Format = SourceFormatOf(PictureFormatOfCodec(info.format));
  // The extension is consulted only when the content gives no batch format.
  if (out.Format == sfUnknown) out.Format = SourceFormatFromExtension(source.FileName());
  // A failed read or a zero dimension leaves both sizes at 0.
  if (r.Succeeded() && info.width > 0 && info.height > 0) {
    out.Width = info.width;
    out.Height = info.height;
  }
  return out;
}

bool SourceHoldsSeveralPictures(const TPictureSource& source, TSourceFormat format) {
  return source.IsOpen() && HoldsSeveralPictures(source, PictureFormatOf(format));
}

bool JpegCarriesMetadata(const TPictureSource& source) {
  if (!source.IsOpen()) return false;
  codecs::SourceDevice device(source);
  const TJpegLayout layout = WalkJpegSegments(device);
  return std::any_of(layout.Segments.cbegin(), layout.Segments.cend(),
                     [](const TJpegSegment& seg) { return seg.Marker == kJpegApp1; });
}

int64_t JpegCoefficientBytes(const TPictureSource& source) {
  if (!source.IsOpen()) return 0;
  codecs::SourceDevice device(source);
  const TJpegLayout layout = WalkJpegSegments(device);
  // SOF2, SOF6, SOF10, SOF14: the progressive frames.
  const auto frame = std::find_if(layout.Segments.cbegin(), layout.Segments.cend(), [](const TJpegSegment& seg) {
    return seg.Marker == 0xC2 || seg.Marker == 0xC6 || seg.Marker == 0xCA || seg.Marker == 0xCE;
  });
  if (frame == layout.Segments.cend()) return 0;
  QByteArray sof;
  // At most 18 payload bytes are read: precision, height, width and component count, then three
  // bytes for each of up to four components.
  if (!ReadJpegPayload(device, *frame, sof, 6 + 3 * 4)) return 0;
  const auto at = [&](int i) { return int(std::uint8_t(sof[i])); };
  if (sof.size() < 6) return 0;
  const int64_t height = (at(1) << 8) | at(2);
  const int64_t width = (at(3) << 8) | at(4);
  // Counts only the components whose bytes were actually read.
  const int components = std::min(at(5), int(sof.size() - 6) / 3);
  if (width <= 0 || height <= 0 || components <= 0) return 0;
  int maxH = 1, maxV = 1;
  for (int c = 0; c < components; ++c) {
    // The second byte of each component holds its horizontal sampling factor in the high nibble
    // and its vertical one in the low nibble.
    maxH = std::max(maxH, at(6 + 3 * c + 1) >> 4);
    maxV = std::max(maxV, at(6 + 3 * c + 1) & 15);
  }
  const auto up = [](int64_t n, int64_t k) { return (n + k - 1) / k * k; };
  int64_t bytes = 0;
  for (int c = 0; c < components; ++c) {
    const int h = std::max(at(6 + 3 * c + 1) >> 4, 1);
    const int v = std::max(at(6 + 3 * c + 1) & 15, 1);
    // Example: a 100x75 picture at 4:2:0 has maxH = maxV = 2. Y (2x2) gives 13 by 10 blocks,
    // rounded up to 14 by 10 = 140. Cb and Cr (1x1) give 7 by 5 = 35 each. That makes 210 blocks
    // of 128 bytes, 26880 bytes in all.
    const int64_t blocksWide = (width * h + 8 * maxH - 1) / (8 * maxH);
    const int64_t blocksHigh = (height * v + 8 * maxV - 1) / (8 * maxV);
    bytes += up(blocksWide, h) * up(blocksHigh, v) * 64 * 2;
  }
  return bytes;
}

bool NamesSpecialFile(const TPictureSource& source) {
  return source.Kind() == TPictureSource::TKind::Folder || source.Kind() == TPictureSource::TKind::Special;
}

bool NamesSpecialFile(const QString& path) {
  struct stat st {};
  // An empty path or a failed stat (nothing there, or no access) counts as no special file.
  if (path.isEmpty() || ::stat(plat::SystemName(path).constData(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}
